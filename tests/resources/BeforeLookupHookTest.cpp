// The hook is one per process; CTest runs every test in its own process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/FileData.h"
#include "resources/FileSystem.h"
#include "resources/Resources.h"
#include "support/TestFiles.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

int lookupsSeen = 0;
// What the hook sees of the lookup it starts: the source list is consulted only after it.
bool sourcesAskedBeforeHook = false;
int sourceRequests = 0;

void countLookup() {
    lookupsSeen++;
    sourcesAskedBeforeHook = sourceRequests > 0;
}

class CountingSource : public FileSystem {
  public:
    bool isOk() const override { return true; }
    FileData* getFile(const std::string&) override {
        sourceRequests++;
        return nullptr;
    }
};

class NeverUsedLoader : public TextureLoader {
  public:
    Texture* load(FileData*) override { return nullptr; }
};

}  // namespace

// Every lookup runs the hook first, whether the name is on disk, nowhere, or not given at all.
TEST(BeforeLookupHook, RunsFirstInEveryLookup) {
    TempDir dir;
    writeFileText(dir.file("here.txt"), "here");
    ASSERT_TRUE(addFileSystem(new CountingSource));
    setBeforeLookupHook(countLookup);

    std::unique_ptr<FileData> onDisk(loadResource(dir.file("here.txt").c_str()));
    EXPECT_NE(onDisk, nullptr);
    EXPECT_EQ(lookupsSeen, 1);
    EXPECT_EQ(loadResource(dir.file("nowhere.txt").c_str()), nullptr);
    EXPECT_EQ(lookupsSeen, 2);
    EXPECT_FALSE(sourcesAskedBeforeHook);
    EXPECT_EQ(sourceRequests, 1);
    EXPECT_EQ(loadResource(nullptr), nullptr);
    EXPECT_EQ(lookupsSeen, 3);

    setBeforeLookupHook(nullptr);
    EXPECT_EQ(loadResource(dir.file("nowhere.txt").c_str()), nullptr);
    EXPECT_EQ(lookupsSeen, 3);
}

// The registry puts its built-in registration there before main: with the hook replaced, a
// lookup no longer takes the built-in extensions, so an application's loader gets one.
TEST(BeforeLookupHook, IsWhereTheRegistryRegistersItsBuiltinLoaders) {
    TempDir dir;
    setBeforeLookupHook(countLookup);
    EXPECT_EQ(loadResource(dir.file("nothing.bmp").c_str()), nullptr);
    NeverUsedLoader early;
    EXPECT_TRUE(registerTextureLoader("bmp", &early));

    setBeforeLookupHook(registerBuiltinTextureLoaders);
    EXPECT_EQ(loadResource(dir.file("nothing.tga").c_str()), nullptr);
    NeverUsedLoader late;
    EXPECT_FALSE(registerTextureLoader("tga", &late));
}
