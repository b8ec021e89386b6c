// Archives are made at test time by real archivers; every member read through the lookup must equal
// what unzip extracts. The source list is per process and CTest runs each test in its own.
#include "resources/ZipFileSystem.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZipTestArchives.h"
#include "resources/FileData.h"
#include "resources/Resources.h"
#include "support/TestFiles.h"

namespace {

std::string textOf(const FileData& file) {
    return std::string(reinterpret_cast<const char*>(file.data), file.getLength());
}

std::string lowered(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// Every member unzip lists, read through addZipSource and loadResource, equals unzip's bytes; where
// names differ only in case, those of the earliest of them.
void expectAllMembersMatchUnzip(const std::string& archive) {
    testing::internal::CaptureStdout();
    bool added = addZipSource(archive.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Added zip source: " + archive + "\n");
    ASSERT_TRUE(added);
    std::vector<std::string> names = unzipNames(archive);
    ASSERT_FALSE(names.empty());
    std::map<std::string, std::string> earliest;
    for (const std::string& name : names) {
        earliest.emplace(lowered(name), name);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<FileData> file(loadResource(name.c_str()));
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->isOk());
        EXPECT_EQ(textOf(*file), unzipBytes(archive, earliest[lowered(name)]));
        EXPECT_EQ(file->data[file->getLength()], 0) << "no terminating zero after the member";
    }
}

// A small tree of text (compresses), noise (does not) and an empty file.
void makeTree(const TempDir& dir) {
    runPython(dir, R"(
import os, random
random.seed(7)
os.makedirs('textures/sub', exist_ok=True)
os.makedirs('docs', exist_ok=True)
open('textures/wall.bmp', 'wb').write(bytes(random.getrandbits(8) for _ in range(7000)))
open('textures/sub/Floor.TGA', 'wb').write(b'floor tile ' * 3000)
open('docs/readme.txt', 'w').write('read me\n' * 500)
open('docs/empty.txt', 'w').close()
)");
}

std::unique_ptr<ZipFileSystem> openQuietly(const std::string& archive) {
    testing::internal::CaptureStdout();
    auto zip = std::make_unique<ZipFileSystem>(archive);
    testing::internal::GetCapturedStdout();
    return zip;
}

// good.zip of one member, and broken.zip: the same with its central header's signature spoiled, so
// it opens but its directory is refused.
void makeGoodAndBrokenArchives(const TempDir& dir) {
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('good.zip', 'w') as z:
    z.writestr('member.txt', b'member')
)");
    std::vector<uint8_t> bytes = readFileBytes(dir.file("good.zip"));
    put32(bytes, centralHeaderOf(bytes, "member.txt"), 0x12345678);
    writeFileBytes(dir.file("broken.zip"), bytes);
}

}  // namespace

TEST(ZipFileSystem, InfoZipArchiveMatchesUnzip) {
    TempDir dir;
    makeTree(dir);
    // Deflated members with directories and extra fields, stored ones added with -0, a comment.
    runIn(dir,
          "zip -q -r a.zip textures docs/readme.txt && zip -q -0 a.zip docs/empty.txt "
          "textures/wall.bmp && echo 'an archive comment' | zip -q -z a.zip");
    expectAllMembersMatchUnzip(dir.file("a.zip"));

    std::unique_ptr<FileData> wall(loadResource("Textures\\Wall.BMP"));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(textOf(*wall), unzipBytes(dir.file("a.zip"), "textures/wall.bmp"));
}

TEST(ZipFileSystem, PythonZipfileArchiveMatchesUnzip) {
    TempDir dir;
    runPython(dir, R"(
import zipfile, random
random.seed(3)
with zipfile.ZipFile('p.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for name, data in [('Case.txt', b'first'), ('case.txt', b'second'), ('empty.bin', b''),
                       ('noise.bin', bytes(random.getrandbits(8) for _ in range(100000))),
                       ('text/lines.txt', b'line\r\n' * 20000)]:
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.comment = ('comment for ' + name).encode()
        z.writestr(info, data)
    z.writestr(zipfile.ZipInfo('stored.txt'), b'kept as is')
    z.comment = b'c' * 100
)");
    expectAllMembersMatchUnzip(dir.file("p.zip"));

    // Names differing only in case: the earlier one answers every spelling.
    for (const char* request : {"case.txt", "CASE.TXT", "Case.txt", "cAsE.txt"}) {
        std::unique_ptr<FileData> file(loadResource(request));
        ASSERT_NE(file, nullptr) << request;
        EXPECT_EQ(textOf(*file), "first") << request;
    }
    std::unique_ptr<FileData> empty(loadResource("empty.bin"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isOk());
    EXPECT_EQ(empty->getLength(), 0);
}

TEST(ZipFileSystem, BsdtarArchiveMatchesUnzip) {
    TempDir dir;
    makeTree(dir);
    runIn(dir, "bsdtar --format zip -cf b.zip textures docs");
    expectAllMembersMatchUnzip(dir.file("b.zip"));
}

TEST(ZipFileSystem, DataDescriptorArchivesMatchUnzip) {
    TempDir dir;
    makeTree(dir);
    // Info-ZIP forced to descriptors, and Python writing to a pipe it cannot seek back into.
    runIn(dir, "zip -q -fd -r d.zip textures docs");
    runPython(dir, R"(
import subprocess, zipfile
with open('s.zip', 'wb') as out:
    cat = subprocess.Popen(['cat'], stdin=subprocess.PIPE, stdout=out)
    with zipfile.ZipFile(cat.stdin, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in ['textures/wall.bmp', 'textures/sub/Floor.TGA', 'docs/readme.txt']:
            with open(name, 'rb') as f, z.open(name, 'w') as member:
                member.write(f.read())
    cat.stdin.close()
    cat.wait()
)");
    for (const char* archive : {"d.zip", "s.zip"}) {
        SCOPED_TRACE(archive);
        auto zip = openQuietly(dir.file(archive));
        ASSERT_FALSE(zip->entries.empty());
        for (const ZipEntry& entry : zip->entries) {
            if (entry.name.back() != '/') {
                EXPECT_NE(entry.header[8] & 0x08, 0) << entry.name << " has no data descriptor";
            }
        }
        expectAllMembersMatchUnzip(dir.file(archive));
    }
}

TEST(ZipFileSystem, BackslashInStoredNameIsNeverFound) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('k.zip', 'w') as z:
    z.writestr('dir\\inside.txt', b'hidden')
    z.writestr('dir/other.txt', b'visible')
)");
    auto zip = openQuietly(dir.file("k.zip"));
    ASSERT_EQ(zip->entries.size(), 2u);
    EXPECT_EQ(zip->entries[0].name, "dir\\inside.txt");
    for (const char* request : {"dir\\inside.txt", "dir/inside.txt", "DIR\\INSIDE.TXT"}) {
        EXPECT_EQ(zip->getFile(request), nullptr) << request;
    }
    std::unique_ptr<FileData> other(zip->getFile("dir\\other.txt"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(textOf(*other), "visible");
}

TEST(ZipFileSystem, DirectoryEntryNeedsTheTrailingSlash) {
    TempDir dir;
    makeTree(dir);
    runIn(dir, "zip -q -r a.zip textures");
    auto zip = openQuietly(dir.file("a.zip"));
    EXPECT_EQ(zip->getFile("textures"), nullptr);
    for (const char* request : {"textures/", "TEXTURES\\", "textures/sub/"}) {
        std::unique_ptr<FileData> entry(zip->getFile(request));
        ASSERT_NE(entry, nullptr) << request;
        EXPECT_TRUE(entry->isOk());
        EXPECT_EQ(entry->getLength(), 0);
    }
}

TEST(ZipFileSystem, ListsEveryEntryWithExtraFieldsAndComments) {
    TempDir dir;
    makeTree(dir);
    runIn(dir, "zip -q -r a.zip textures docs");
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('a.zip', 'a') as z:
    for info in z.infolist():
        info.comment = b'member comment ' + info.filename.encode()
    z.comment = b'archive comment'
)");
    auto zip = openQuietly(dir.file("a.zip"));
    EXPECT_TRUE(zip->isOk());
    std::vector<std::string> names;
    for (const ZipEntry& entry : zip->entries) {
        names.push_back(entry.name);
    }
    std::vector<std::string> expected = unzipNames(dir.file("a.zip"));
    for (std::string& name : expected) {
        name = lowered(name);
    }
    EXPECT_EQ(names, expected);
}

TEST(ZipFileSystem, ArchivesWithoutMembers) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
zipfile.ZipFile('empty.zip', 'w').close()
with zipfile.ZipFile('commented.zip', 'w') as z:
    z.comment = b'x' * 65535
)");
    writeFileText(dir.file("not-a-zip.txt"), std::string(5000, 'z'));
    writeFileText(dir.file("zero-bytes.zip"), "");
    ASSERT_EQ(readFileBytes(dir.file("empty.zip")).size(), 22u);
    for (const char* name : {"empty.zip", "commented.zip", "not-a-zip.txt", "zero-bytes.zip"}) {
        SCOPED_TRACE(name);
        auto zip = openQuietly(dir.file(name));
        EXPECT_TRUE(zip->isOk());
        EXPECT_TRUE(zip->entries.empty());
        EXPECT_EQ(zip->getFile("anything"), nullptr);
    }
}

// The line is printed for every archive that could be opened, also when its directory then proves
// broken and the source is refused.
TEST(ZipFileSystem, AnnouncesEveryArchiveItOpens) {
    TempDir dir;
    makeGoodAndBrokenArchives(dir);
    writeFileText(dir.file("no-end-record.zip"), std::string(3000, 'z'));
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c :
         {Case{"good.zip", true}, Case{"broken.zip", false}, Case{"no-end-record.zip", true}}) {
        SCOPED_TRACE(c.name);
        std::string archive = dir.file(c.name);
        testing::internal::CaptureStdout();
        bool accepted = addZipSource(archive.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Added zip source: " + archive + "\n");
        EXPECT_EQ(accepted, c.accepted);
    }
}

size_t openDescriptors() {
    size_t count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    // The listing's own descriptor was among them.
    return count - 1;
}

// A source keeps its archive open while it serves; destroying it, or refusing it for a broken
// directory, lets go of the archive again.
TEST(ZipFileSystem, SourcesCloseTheirArchiveWhenDestroyed) {
    TempDir dir;
    makeGoodAndBrokenArchives(dir);
    const size_t before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        auto zip = openQuietly(dir.file("good.zip"));
        std::unique_ptr<FileData> member(zip->getFile("member.txt"));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(openDescriptors(), before + 1);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(addZipSource(dir.file("broken.zip").c_str()));
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ZipFileSystem, MissingArchiveIsRefusedSilently) {
    TempDir dir;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(addZipSource(dir.file("absent.zip").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ZipFileSystem, DiskWinsOverTheArchive) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('a.zip', 'w') as z:
    z.writestr('both.txt', b'from archive')
    z.writestr('only.txt', b'archive only')
)");
    writeFileText(dir.file("both.txt"), "from disk");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addZipSource("a.zip"));
    testing::internal::GetCapturedStdout();
    std::unique_ptr<FileData> both(loadResource("both.txt"));
    std::unique_ptr<FileData> only(loadResource("only.txt"));
    ASSERT_NE(both, nullptr);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(textOf(*both), "from disk");
    EXPECT_EQ(textOf(*only), "archive only");
}

// Members an archiver made that this source does not support: encrypted, bzip2, ZIP64.
TEST(ZipFileSystem, UnsupportedMembersGiveNull) {
    TempDir dir;
    makeTree(dir);
    runIn(dir,
          "zip -q -P secret enc.zip docs/readme.txt && zip -q -Z bzip2 bz.zip "
          "docs/readme.txt");
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('z64.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    with open('docs/readme.txt', 'rb') as f, z.open('docs/readme.txt', 'w', force_zip64=True) as m:
        m.write(f.read())
)");
    // Python only marks the local header for a small member; the central sizes are what we read.
    std::vector<uint8_t> zip64 = readFileBytes(dir.file("z64.zip"));
    size_t header = centralHeaderOf(zip64, "docs/readme.txt");
    put32(zip64, header + 20, 0xFFFFFFFF);
    put32(zip64, header + 24, 0xFFFFFFFF);
    writeFileBytes(dir.file("z64.zip"), zip64);

    for (const char* archive : {"enc.zip", "bz.zip", "z64.zip"}) {
        SCOPED_TRACE(archive);
        auto zip = openQuietly(dir.file(archive));
        ASSERT_TRUE(zip->isOk());
        ASSERT_EQ(zip->entries.size(), 1u);
        EXPECT_EQ(zip->getFile("docs/readme.txt"), nullptr);
    }
}

// The end record as far from the end as a comment can put it, and a comment holding a false end
// record signature too short to be one.
TEST(ZipFileSystem, EndRecordFoundBehindTheLongestComment) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('long.zip', 'w') as z:
    z.writestr('member.txt', b'behind a long comment')
    z.comment = b'y' * 65535
with zipfile.ZipFile('tricky.zip', 'w') as z:
    z.writestr('member.txt', b'behind a tricky comment')
    z.comment = b'PK\x05\x06' + b'z' * 10
)");
    for (const char* name : {"long.zip", "tricky.zip"}) {
        SCOPED_TRACE(name);
        auto zip = openQuietly(dir.file(name));
        ASSERT_TRUE(zip->isOk());
        ASSERT_EQ(zip->entries.size(), 1u);
        std::unique_ptr<FileData> file(zip->getFile("member.txt"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(textOf(*file), unzipBytes(dir.file(name), "member.txt"));
    }
}

// Past 65535 members the archivers put a ZIP64 end record between the directory and the end
// record; the directory ends there, and every member is still served. The directory is far
// larger than one read of it, so entries also straddle the reads.
TEST(ZipFileSystem, MoreMembersThanTheEndRecordCounts) {
    TempDir dir;
    runPython(dir, R"(
import zipfile
with zipfile.ZipFile('many.zip', 'w') as z:
    for i in range(70000):
        z.writestr('dir%02d/Member%05d.txt' % (i % 40, i), 'member %d\n' % i)
)");
    ASSERT_FALSE(HasFatalFailure());
    std::string archive = dir.file("many.zip");
    std::vector<uint8_t> bytes = readFileBytes(archive);
    // The ZIP64 end record (56 bytes) and its locator (20) stand before the end record.
    ASSERT_EQ(get32(bytes, bytes.size() - 22 - 20 - 56), 0x06064B50u) << "no ZIP64 end record";
    auto zip = openQuietly(archive);
    ASSERT_TRUE(zip->isOk());
    std::vector<std::string> expected = unzipNames(archive);
    ASSERT_EQ(zip->entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(zip->entries[i].name, lowered(expected[i])) << "entry " << i;
    }
    for (size_t i : {size_t{0}, size_t{1234}, size_t{65535}, size_t{65536}, expected.size() - 1}) {
        SCOPED_TRACE(expected[i]);
        std::unique_ptr<FileData> file(zip->getFile(expected[i]));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(textOf(*file), unzipBytes(archive, expected[i]));
    }
}
