// Archives of names that the name indexes' former hashes could not tell apart (one slot of the RAR
// index, one 64-bit hash of std::hash for the ZIP source and the Assets index), in every format:
// each member is listed once and read by its own name and by a folded spelling of it, through the
// global sources and through embers::Assets, and the name rules hold among them as among any
// names: the first member of a name wins, the exact spelling wins, else the first in byte order.
#include "tools/colliding-names/CollidingNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "embers/Assets.h"
#include "resources/FileData.h"
#include "resources/FileSystem.h"
#include "resources/RarFileSystem.h"
#include "resources/ZipFileSystem.h"
#include "support/TestFiles.h"
#include "tools/colliding-names/NameArchives.h"

namespace {

// Enough to fill one run of the RAR index's slots many times over at its table size for them.
constexpr size_t collidingCount = 20000;

struct Format {
    const char* name;
    NameArchiveFormat format;
    const char* extension;
};

const Format formats[] = {{"rar2", NameArchiveFormat::rar2, ".rar"},
                          {"rar5", NameArchiveFormat::rar5, ".rar"},
                          {"zip", NameArchiveFormat::zip, ".zip"}};

bool isZip(const Format& format) {
    return format.format == NameArchiveFormat::zip;
}

std::vector<std::string> collidingNames(const Format& format, size_t count) {
    return isZip(format) ? zipIndexNames(count, NameKind::colliding)
                         : rarIndexNames(count, NameKind::colliding);
}

std::string mapped(std::string name, const std::function<char(char)>& map) {
    std::transform(name.begin(), name.end(), name.begin(), map);
    return name;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same name in other ASCII case, with "\" between its folders: every index must take it for
// the name itself.
std::string otherSpelling(const std::string& name, const Format& format) {
    return mapped(name, [&format](char c) {
        return c == '/' ? '\\' : isZip(format) ? upper(c) : lower(c);
    });
}

std::string written(const TempDir& dir, const Format& format,
                    const std::vector<NamedMember>& members) {
    std::string path = dir.file(std::string("names-") + format.name + format.extension);
    EXPECT_TRUE(writeNameArchive(format.format, members, path));
    return path;
}

std::unique_ptr<FileSystem> globalSource(const Format& format, const std::string& path) {
    if (isZip(format)) {
        return std::make_unique<ZipFileSystem>(path);
    }
    return std::make_unique<RarFileSystem>(path);
}

size_t entryCount(const FileSystem& source, const Format& format) {
    return isZip(format) ? static_cast<const ZipFileSystem&>(source).entries.size()
                         : static_cast<const RarFileSystem&>(source).entries.size();
}

// The member's bytes as text, or "(null)" when the source gives none.
std::string globalRead(FileSystem& source, const std::string& name) {
    const std::unique_ptr<FileData> file(source.getFile(name));
    return file ? std::string(reinterpret_cast<const char*>(file->data),
                              static_cast<size_t>(file->getLength()))
                : "(null)";
}

std::string assetsRead(const embers::Assets& assets, const std::string& name) {
    const embers::Result<embers::Bytes> bytes = assets.read(name);
    return bytes ? textOf(*bytes) : failureOf(bytes);
}

std::set<std::string> listedFiles(const embers::Assets& assets) {
    std::set<std::string> files;
    const embers::Result<void> walked = assets.walk("", [&files](const embers::EntryInfo& entry) {
        if (entry.kind == embers::EntryKind::file) {
            files.insert(entry.name);
        }
        return true;
    });
    EXPECT_TRUE(walked.ok()) << failureOf(walked);
    return files;
}

}  // namespace

// A check on the fixture itself: names that did not collide would leave the tests below nothing to
// show.
TEST(CollidingNames, TheNamesCollideUnderTheFormerHashesAndAreDistinctFolded) {
    const std::vector<std::string> rarNames = rarIndexNames(collidingCount, NameKind::colliding);
    const std::vector<std::string> zipNames = zipIndexNames(collidingCount, NameKind::colliding);
    ASSERT_EQ(rarNames.size(), collidingCount);
    ASSERT_EQ(zipNames.size(), collidingCount);
    const uint32_t mask = (uint32_t{1} << collidingRarBits) - 1;
    const std::hash<std::string> standard;
    std::set<std::string> rarFolded;
    std::set<std::string> zipFolded;
    for (size_t i = 0; i < collidingCount; ++i) {
        ASSERT_EQ(formerRarNameHash(rarNames[i]) & mask, formerRarNameHash(rarNames[0]) & mask)
            << rarNames[i];
        ASSERT_EQ(standard(zipNames[i]), standard(zipNames[0])) << zipNames[i];
        rarFolded.insert(mapped(rarNames[i], upper));
        zipFolded.insert(mapped(zipNames[i], lower));
        // The ZIP source lowers its keys and Assets folds its names: to hash alike there too, the
        // names must be their own lowered form.
        ASSERT_EQ(mapped(zipNames[i], lower), zipNames[i]);
    }
    EXPECT_EQ(rarFolded.size(), collidingCount);
    EXPECT_EQ(zipFolded.size(), collidingCount);
    // Plain names of the same shape spread over the slots as any names do.
    std::set<uint32_t> plainSlots;
    for (const std::string& name : rarIndexNames(collidingCount, NameKind::plain)) {
        plainSlots.insert(formerRarNameHash(name) & mask);
    }
    EXPECT_GT(plainSlots.size(), collidingCount * 9 / 10);
}

TEST(CollidingNames, EveryMemberIsListedAndReadByItsNameAndByAFoldedSpelling) {
    TempDir dir;
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        std::vector<std::string> names = collidingNames(format, collidingCount + 1);
        // One more name that collides with the rest, left out of the archive.
        const std::string missing = names.back();
        names.pop_back();
        const std::string path = written(dir, format, membersHoldingTheirNames(names));

        const std::unique_ptr<FileSystem> source = globalSource(format, path);
        ASSERT_TRUE(source->isOk());
        EXPECT_EQ(entryCount(*source, format), names.size());
        embers::Assets assets;
        ASSERT_TRUE(assets.mount(path).ok());
        EXPECT_EQ(listedFiles(assets), std::set<std::string>(names.begin(), names.end()));
        for (const std::string& name : names) {
            const std::string other = otherSpelling(name, format);
            ASSERT_EQ(globalRead(*source, name), name + "\n");
            ASSERT_EQ(globalRead(*source, other), name + "\n") << other;
            ASSERT_EQ(assetsRead(assets, name), name + "\n");
            ASSERT_EQ(assetsRead(assets, other), name + "\n") << other;
        }
        EXPECT_EQ(globalRead(*source, missing), "(null)");
        EXPECT_EQ(failureOf(assets.read(missing)).rfind("not found", 0), 0U);
    }
}

// Later members named like earlier ones, among the colliding names: the RAR archives hold some
// names twice and in other case, the ZIP (where libzip writes each spelling once) in other case.
TEST(CollidingNames, TheFirstMemberOfANameWinsAndAssetsPrefersTheExactSpelling) {
    TempDir dir;
    constexpr size_t every = 97;
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::vector<std::string> names = collidingNames(format, collidingCount);
        std::vector<NamedMember> members = membersHoldingTheirNames(names);
        // RAR names start "Data/Sub", ZIP names "data/sub": the respelling is all lower case for
        // RAR and all upper case for ZIP, so it sorts after the original for RAR, before it for
        // ZIP.
        const auto respelt = [&format](const std::string& name) {
            return mapped(name, isZip(format) ? upper : lower);
        };
        for (size_t i = 0; i < names.size(); i += every) {
            if (!isZip(format)) {
                members.push_back({names[i], "twice\n"});
            }
            members.push_back({respelt(names[i]), "respelt\n"});
        }
        const std::string path = written(dir, format, members);
        const std::unique_ptr<FileSystem> source = globalSource(format, path);
        ASSERT_TRUE(source->isOk());
        embers::Assets assets;
        ASSERT_TRUE(assets.mount(path).ok());
        // One name however many members have it.
        EXPECT_EQ(listedFiles(assets).size(), names.size());
        for (size_t i = 0; i < names.size(); i += every) {
            const std::string& name = names[i];
            const std::string original = name + "\n";
            // Spelt as neither member: the first in byte order.
            std::string neither = isZip(format) ? name : mapped(name, upper);
            neither[0] = upper(neither[0]);
            EXPECT_EQ(globalRead(*source, name), original);
            EXPECT_EQ(globalRead(*source, respelt(name)), original);
            EXPECT_EQ(globalRead(*source, neither), original);
            EXPECT_EQ(assetsRead(assets, name), original);
            EXPECT_EQ(assetsRead(assets, respelt(name)), "respelt\n");
            EXPECT_EQ(assetsRead(assets, neither),
                      std::min(name, respelt(name)) == name ? original : "respelt\n");
        }
    }
}

// Every spelling of one name but one, each a member of its own: thousands of names that fold
// alike, each found by its exact spelling, the missing one by the first in byte order.
TEST(CollidingNames, ThousandsOfSpellingsOfOneName) {
    TempDir dir;
    const std::string letters = "abcdefghijkl";
    std::vector<std::string> spellings;
    for (unsigned pattern = 1; pattern < 1u << letters.size(); ++pattern) {
        std::string name = letters;
        for (size_t i = 0; i < letters.size(); ++i) {
            if ((pattern >> i & 1) != 0) {
                name[i] = upper(name[i]);
            }
        }
        spellings.push_back("pack/" + name + ".txt");
    }
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = written(dir, format, membersHoldingTheirNames(spellings));
        embers::Assets assets;
        ASSERT_TRUE(assets.mount(path).ok());
        const embers::Result<std::vector<embers::EntryInfo>> listed = assets.list("pack");
        ASSERT_TRUE(listed.ok()) << failureOf(listed);
        EXPECT_EQ(namesOf(*listed), std::vector<std::string>{"pack/ABCDEFGHIJKL.txt"});
        for (const std::string& spelling : spellings) {
            ASSERT_EQ(assetsRead(assets, spelling), spelling + "\n");
        }
        EXPECT_EQ(assetsRead(assets, "pack/abcdefghijkl.txt"), "pack/ABCDEFGHIJKL.txt\n");
    }
}

// A name of many folders, and members in its deepest folder and in one halfway up: every folder
// is listed once, before what it holds, and each member is read.
TEST(CollidingNames, DeepFoldersAreEachListedOnce) {
    TempDir dir;
    std::string deep;
    std::vector<std::string> folders;
    // Within the 1023 bytes a ZIP name may have.
    for (int level = 0; level < 200; ++level) {
        deep += (level == 0 ? "" : "/") + std::string("f") + std::to_string(level);
        folders.push_back(deep);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back(deep + "/m" + std::to_string(i) + ".txt");
        names.push_back(folders[100] + "/h" + std::to_string(i) + ".txt");
    }
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = written(dir, format, membersHoldingTheirNames(names));
        embers::Assets assets;
        ASSERT_TRUE(assets.mount(path).ok());
        std::vector<std::string> listedFolders;
        size_t files = 0;
        ASSERT_TRUE(assets
                        .walk("",
                              [&](const embers::EntryInfo& entry) {
                                  if (entry.kind == embers::EntryKind::directory) {
                                      listedFolders.push_back(entry.name);
                                  } else {
                                      ++files;
                                  }
                                  return true;
                              })
                        .ok());
        EXPECT_EQ(listedFolders, folders);
        EXPECT_EQ(files, names.size());
        for (const std::string& name : names) {
            ASSERT_EQ(assetsRead(assets, name), name + "\n");
        }
    }
}
