// The source list is one per process and has no removal; CTest runs every test in its own process,
// so each test starts with no sources.
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "resources/FileSystem.h"
#include "resources/Folder.h"
#include "support/TestFiles.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// A source that answers a fixed set of names with fixed text and remembers what it was asked.
class RecordingSource : public FileSystem {
  public:
    // Passing false for succeeds makes isOk() report failure, which is how a test gets
    // addFileSystem to refuse the source.
    RecordingSource(std::vector<std::string> memberNames, std::string contents,
                    bool succeeds = true)
        : names(std::move(memberNames)), text(std::move(contents)), ok(succeeds) {}
    // Reports through the flag because the object itself can't be inspected once it is gone. The
    // flag has to outlive the source.
    ~RecordingSource() override {
        if (destroyed != nullptr) {
            *destroyed = true;
        }
    }

    bool isOk() const override { return ok; }
    // The name is recorded before the search, so misses show up in asked as well. Matching is
    // exact: case and slash direction both count, which lets a test notice a name altered on its
    // way here.
    FileData* getFile(const std::string& name) override {
        asked.push_back(name);
        for (const std::string& known : names) {
            if (known == name) {
                auto* buffer = static_cast<uint8_t*>(std::malloc(text.size() + 1));
                std::memcpy(buffer, text.data(), text.size());
                return new FileData(buffer, static_cast<int>(text.size()));
            }
        }
        return nullptr;
    }

    // Every name passed to getFile, in call order, whether or not it was answered.
    std::vector<std::string> asked;
    // Borrowed, not owned; while null, destruction goes unreported.
    bool* destroyed = nullptr;

  private:
    std::vector<std::string> names;
    std::string text;
    bool ok;
};

std::string textOf(const FileData& file) {
    return std::string(reinterpret_cast<const char*>(file.data), file.getLength());
}

}  // namespace

TEST(Resources, NothingAnywhereGivesNull) {
    TempDir dir;
    EXPECT_EQ(loadResource(dir.file("nothing.txt").c_str()), nullptr);
    EXPECT_EQ(loadResource(nullptr), nullptr);
}

class NeverUsedLoader : public TextureLoader {
  public:
    Texture* load(FileData*) override { return nullptr; }
};

// The first lookup of the process, even of a name nobody has, registers the built-in loaders: the
// extension of a built-in one is taken by then.
TEST(Resources, FirstLookupRegistersTheBuiltinLoaders) {
    TempDir dir;
    EXPECT_EQ(loadResource(dir.file("nothing.bmp").c_str()), nullptr);
    NeverUsedLoader late;
    EXPECT_FALSE(registerTextureLoader("bmp", &late));
}

TEST(Resources, DiskWinsOverSources) {
    TempDir dir;
    writeFileText(dir.file("shared.txt"), "from disk");
    // The source knows the very path that is on disk, so it could have answered. The raw pointer
    // is kept after the source is handed over only to read asked.
    auto* source = new RecordingSource({dir.file("shared.txt")}, "from source");
    ASSERT_TRUE(addFileSystem(source));

    std::unique_ptr<FileData> file(loadResource(dir.file("shared.txt").c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(textOf(*file), "from disk");
    EXPECT_TRUE(source->asked.empty());
}

// A path that exists but can't be read as a file gives an object that is not ok, rather than null.
// Null would mean not found and let the search go on to the source.
TEST(Resources, DirectoryOnDiskIsNotOkAndNoSourceIsAsked) {
    TempDir dir;
    auto* source = new RecordingSource({dir.path()}, "from source");
    ASSERT_TRUE(addFileSystem(source));

    std::unique_ptr<FileData> file(loadResource(dir.path().c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isOk());
    EXPECT_TRUE(source->asked.empty());
}

// The names are relative and the disk is tried first, so the working directory must not hold files
// called like this.
TEST(Resources, SourcesAreAskedInOrderWithTheNameUnchanged) {
    auto* first = new RecordingSource({"b.txt"}, "first");
    auto* second = new RecordingSource({"a\\B.txt", "b.txt"}, "second");
    auto* third = new RecordingSource({"a\\B.txt"}, "third");
    ASSERT_TRUE(addFileSystem(first));
    ASSERT_TRUE(addFileSystem(second));
    ASSERT_TRUE(addFileSystem(third));

    std::unique_ptr<FileData> fromSecond(loadResource("a\\B.txt"));
    ASSERT_NE(fromSecond, nullptr);
    EXPECT_EQ(textOf(*fromSecond), "second");
    // Comparing the whole list also proves that each source was asked just once.
    EXPECT_EQ(first->asked, std::vector<std::string>{"a\\B.txt"});
    EXPECT_EQ(second->asked, std::vector<std::string>{"a\\B.txt"});
    EXPECT_TRUE(third->asked.empty());

    // Both first and second know this name; the one added earlier answers.
    std::unique_ptr<FileData> fromFirst(loadResource("b.txt"));
    ASSERT_NE(fromFirst, nullptr);
    EXPECT_EQ(textOf(*fromFirst), "first");

    EXPECT_EQ(loadResource("c.txt"), nullptr);
    // The two earlier lookups ended before reaching third, so the miss is the only name it has
    // seen.
    EXPECT_EQ(third->asked, std::vector<std::string>{"c.txt"});
}

TEST(Resources, RefusedSourcesAreDestroyed) {
    bool destroyed = false;
    auto* broken = new RecordingSource({"x"}, "never", false);
    broken->destroyed = &destroyed;
    EXPECT_FALSE(addFileSystem(broken));
    // A refused source is already deleted here, so only the local flag may be read, not broken.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(addFileSystem(nullptr));
    // The refused source knows "x", so null shows that it did not stay in the list.
    EXPECT_EQ(loadResource("x"), nullptr);
}

TEST(Resources, FolderServesFilesUnderItsDirectory) {
    TempDir dir;
    ASSERT_EQ(runCommand("mkdir -p " + dir.file("data/tex")).status, 0);
    writeFileText(dir.file("data/tex/a.bmp"), "bitmap");
    ASSERT_TRUE(addFolderSource(dir.file("data").c_str()));

    std::unique_ptr<FileData> file(loadResource("tex/a.bmp"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->isOk());
    EXPECT_EQ(textOf(*file), "bitmap");
    // The file is found through the real path, but fileName carries backslashes throughout:
    // "/t/data/tex/a.bmp" is reported as "\t\data\tex\a.bmp".
    std::string expectedName = dir.file("data/tex/a.bmp");
    for (char& c : expectedName) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(file->fileName, expectedName);
}

// The first folder lacks the file but still returns an object that is not ok. Being non-null, it
// stops the search before the second folder, which has the file, so a source added after a folder
// is not reached.
TEST(Resources, FolderEndsTheSearch) {
    TempDir dir;
    ASSERT_EQ(runCommand("mkdir -p " + dir.file("one") + " " + dir.file("two")).status, 0);
    writeFileText(dir.file("two/only-in-two.txt"), "two");
    EXPECT_TRUE(addFolderSource(dir.file("one").c_str()));
    EXPECT_TRUE(addFolderSource(dir.file("two").c_str()));
    // Adding a folder does not depend on the directory existing.
    EXPECT_TRUE(addFolderSource(dir.file("does-not-exist").c_str()));
    auto* after = new RecordingSource({"only-in-two.txt"}, "after");
    ASSERT_TRUE(addFileSystem(after));

    std::unique_ptr<FileData> file(loadResource("only-in-two.txt"));
    ASSERT_NE(file, nullptr) << "a Folder answers every name";
    EXPECT_FALSE(file->isOk());
    EXPECT_TRUE(after->asked.empty());
}

TEST(Resources, FolderNeverGivesNull) {
    Folder folder("/no/such/directory");
    EXPECT_TRUE(folder.isOk());
    std::unique_ptr<FileData> file(folder.getFile("x.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isOk());
    EXPECT_EQ(file->fileName, "\\no\\such\\directory\\x.txt");
}

TEST(Resources, FileExists) {
    TempDir dir;
    // An empty file is enough, since existence must not depend on size.
    writeFileText(dir.file("here.txt"), "");
    std::string backslashed = dir.file("here.txt");
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_TRUE(fileExists(dir.file("here.txt").c_str()));
    EXPECT_TRUE(fileExists(backslashed.c_str()));
    // Directories count as existing too.
    EXPECT_TRUE(fileExists(dir.path().c_str()));
    EXPECT_FALSE(fileExists(dir.file("gone.txt").c_str()));
    EXPECT_FALSE(fileExists(""));
}
