// ZIP sources over archives already in memory: the same members as from disk, archives found by
// the lookup inside other archives, refusals and the reasons every failure leaves. Archives are
// made by real archivers and members compared with unzip. The source list is per process and
// CTest runs each test in its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZipTestArchives.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "support/TestFiles.h"

namespace {

std::string textOf(const FileData& file) {
    return std::string(reinterpret_cast<const char*>(file.data), file.getLength());
}

FileData* fileDataOf(const std::vector<uint8_t>& bytes) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return new FileData(buffer, static_cast<int>(bytes.size()));
}

// Info-ZIP's deflated and stored members, a directory entry, an empty member and a comment.
void makeMixedArchive(const TempDir& dir) {
    runPython(dir, R"(
import os, random
random.seed(21)
os.makedirs('tex/sub', exist_ok=True)
open('tex/noise.bin', 'wb').write(bytes(random.getrandbits(8) for _ in range(20000)))
open('tex/sub/Lines.TXT', 'wb').write(b'a line of text\r\n' * 4000)
open('tex/empty', 'wb').close()
)");
    runIn(dir,
          "zip -q -r mixed.zip tex && zip -q -0 mixed.zip tex/noise.bin && "
          "echo 'comment' | zip -q -z mixed.zip");
}

// Adds a source with its announcement captured; gives whether it was accepted.
bool addQuietly(const char* name, FileData* archive, std::string* announced = nullptr) {
    testing::internal::CaptureStdout();
    const bool accepted = addZipSource(name, archive);
    const std::string line = testing::internal::GetCapturedStdout();
    if (announced != nullptr) {
        *announced = line;
    }
    return accepted;
}

}  // namespace

// An archive handed over as a FileData serves every member with exactly the bytes the same archive
// gives from disk and unzip extracts; the directory entry and the empty member included.
TEST(ZipMemorySource, SameBytesAsFromDisk) {
    TempDir dir;
    makeMixedArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    const std::string archive = dir.file("mixed.zip");
    testing::internal::CaptureStdout();
    ZipFileSystem fromDisk(archive);
    testing::internal::GetCapturedStdout();
    std::string announced;
    ASSERT_TRUE(addQuietly("assets.zip", fileDataOf(readFileBytes(archive)), &announced));
    EXPECT_EQ(announced, "Added zip source: assets.zip\n");

    const std::vector<std::string> names = unzipNames(archive);
    ASSERT_EQ(names.size(), fromDisk.entries.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<FileData> memory(loadResource(name.c_str()));
        std::unique_ptr<FileData> disk(fromDisk.getFile(name));
        ASSERT_NE(memory, nullptr) << getLastError();
        ASSERT_NE(disk, nullptr) << getLastError();
        EXPECT_EQ(textOf(*memory), textOf(*disk));
        EXPECT_EQ(textOf(*memory), unzipBytes(archive, name));
        EXPECT_EQ(memory->data[memory->getLength()], 0) << "no terminating zero after the member";
        EXPECT_TRUE(memory->fileName.empty());
    }
    std::unique_ptr<FileData> directory(loadResource("TEX\\SUB\\"));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->getLength(), 0);
}

// Archives inside an archive are found by the lookup and registered from the bytes it gave: a
// member three archives deep reads as unzip gives it.
TEST(ZipMemorySource, ArchivesFoundByTheLookupServeTheirMembers) {
    TempDir dir;
    makeMixedArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    runIn(dir,
          "mkdir -p packs && cp mixed.zip packs/inner.zip && zip -q -r middle.zip packs && "
          "mkdir -p outer && zip -q outer/outer.zip middle.zip");
    ASSERT_FALSE(HasFatalFailure());
    const std::string inner = dir.file("mixed.zip");

    // outer.zip (on disk) holds middle.zip, which holds packs/inner.zip.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addZipSource(dir.file("outer/outer.zip").c_str()));
    testing::internal::GetCapturedStdout();
    for (const char* nested : {"middle.zip", "packs/inner.zip"}) {
        SCOPED_TRACE(nested);
        FileData* found = loadResource(nested);
        ASSERT_NE(found, nullptr) << getLastError();
        ASSERT_TRUE(addQuietly(nested, found));
    }
    for (const std::string& name : unzipNames(inner)) {
        SCOPED_TRACE(name);
        std::unique_ptr<FileData> member(loadResource(name.c_str()));
        ASSERT_NE(member, nullptr) << getLastError();
        EXPECT_EQ(textOf(*member), unzipBytes(inner, name));
    }
}

// A folder source ends every search that reaches it, so an archive a folder gives is read through
// its own source: the same members as unzip gives.
TEST(ZipMemorySource, ArchiveFromAFolderServesItsMembers) {
    TempDir dir;
    makeMixedArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    runIn(dir, "mkdir -p packs && cp mixed.zip packs/inner.zip");
    ASSERT_TRUE(addFolderSource(dir.file("packs").c_str()));
    FileData* found = loadResource("inner.zip");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->isOk());
    testing::internal::CaptureStdout();
    ZipFileSystem zip("inner.zip", memorySource(found));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(zip.isOk());
    const std::string archive = dir.file("mixed.zip");
    for (const std::string& name : unzipNames(archive)) {
        SCOPED_TRACE(name);
        std::unique_ptr<FileData> member(zip.getFile(name));
        ASSERT_NE(member, nullptr) << getLastError();
        EXPECT_EQ(textOf(*member), unzipBytes(archive, name));
    }
}

// A memory archive is refused exactly as a file would be, and the FileData it was handed is freed
// either way (the leak sanitizer build checks that). A broken directory is announced, as from disk;
// nothing that holds no bytes is.
TEST(ZipMemorySource, RefusedArchivesAreFreedWithTheirReason) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('good.zip', 'w') as z:
    z.writestr('member.txt', b'member')
)");
    std::vector<uint8_t> broken = readFileBytes(dir.file("good.zip"));
    put32(broken, centralHeaderOf(broken, "member.txt"), 0x12345678);
    struct Case {
        const char* what;
        FileData* archive;
        bool accepted;
        const char* announced;
        const char* reason;
    };
    const Case cases[] = {
        {"a sound archive", fileDataOf(readFileBytes(dir.file("good.zip"))), true,
         "Added zip source: x.zip\n", nullptr},
        {"a broken directory", fileDataOf(broken), false, "Added zip source: x.zip\n",
         "x.zip: the central directory is broken at entry 0"},
        {"a FileData that is not ok", new FileData(dir.file("absent.zip").c_str()), false, "",
         "x.zip: cannot be opened"},
        {"a FileData whose read failed", new FileData(static_cast<uint8_t*>(std::malloc(4)), -1),
         false, "", "x.zip: cannot be opened"},
        {"no FileData", nullptr, false, "", "x.zip: cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLastError("%s", "untouched");
        std::string announced;
        EXPECT_EQ(addQuietly("x.zip", c.archive, &announced), c.accepted);
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(std::string(getLastError()).find(c.reason != nullptr ? c.reason : "untouched"),
                  0u)
            << getLastError();
    }
}

// Each way a ZIP lookup fails says so, naming the archive and the member; a success leaves the
// last reason alone.
TEST(ZipMemorySource, EveryFailureLeavesItsReason) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('r.zip', 'w') as z:
    z.writestr('data.bin', b'some data ' * 100, zipfile.ZIP_DEFLATED)
    z.writestr('stored.txt', b'stored')
    z.writestr('packed.bz', b'bzip2 data ' * 100, zipfile.ZIP_BZIP2)
)");
    std::vector<uint8_t> bytes = readFileBytes(dir.file("r.zip"));
    const size_t header = centralHeaderOf(bytes, "data.bin");
    put32(bytes, header + 16, get32(bytes, header + 16) ^ 0x100);
    testing::internal::CaptureStdout();
    ZipFileSystem zip("r.zip", memorySource(bytes));
    testing::internal::GetCapturedStdout();
    struct Case {
        const char* request;
        const char* reason;
    };
    const Case cases[] = {
        {"Data.bin", "r.zip: Data.bin fails its CRC check"},
        {"missing.txt", "r.zip: no member named missing.txt"},
        {"packed.bz", "r.zip: packed.bz uses a compression method other than stored and deflate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(zip.getFile(c.request), nullptr);
        EXPECT_STREQ(getLastError(), c.reason);
    }
    std::unique_ptr<FileData> stored(zip.getFile("stored.txt"));
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(getLastError(), cases[2].reason) << "a success changed the reason";

    ZipFileSystem absent(dir.file("absent.zip"));
    EXPECT_FALSE(absent.isOk());
    EXPECT_EQ(getLastError(), dir.file("absent.zip") + ": cannot be opened");
}
