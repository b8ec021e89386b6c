// Archives whose headers lie or whose bytes are cut short: every one fails cleanly, and whatever a
// damaged archive still gives is exactly the member's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZipTestArchives.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/ZipFileSystem.h"
#include "support/TestFiles.h"

namespace {

std::unique_ptr<ZipFileSystem> openQuietly(const std::string& archive) {
    testing::internal::CaptureStdout();
    auto zip = std::make_unique<ZipFileSystem>(archive);
    testing::internal::GetCapturedStdout();
    return zip;
}

std::string textOf(const FileData& file) {
    return std::string(reinterpret_cast<const char*>(file.data), file.getLength());
}

uint32_t declaredSize(const ZipEntry& entry) {
    return get32(std::vector<uint8_t>(entry.header, entry.header + sizeof entry.header), 24);
}

const char* const makeArchive = R"(
import zipfile, random
random.seed(11)
with zipfile.ZipFile('a.zip', 'w') as z:
    z.writestr('deflated.txt', b'deflate me please ' * 800, zipfile.ZIP_DEFLATED)
    z.writestr('stored.bin', bytes(random.getrandbits(8) for _ in range(3000)))
    z.writestr('noise.bin', bytes(random.getrandbits(8) for _ in range(9000)), zipfile.ZIP_DEFLATED)
)";

struct Archive {
    TempDir dir;
    std::vector<uint8_t> bytes;
    std::vector<std::string> names{"deflated.txt", "stored.bin", "noise.bin"};
    std::vector<std::string> expected;

    Archive() {
        runPython(dir, makeArchive);
        bytes = readFileBytes(dir.file("a.zip"));
        for (const std::string& name : names) {
            expected.push_back(unzipBytes(dir.file("a.zip"), name));
        }
    }

    // Writes a modified copy and opens it.
    std::unique_ptr<ZipFileSystem> open(const std::vector<uint8_t>& modified) const {
        writeFileBytes(dir.file("m.zip"), modified);
        return openQuietly(dir.file("m.zip"));
    }

    // The modified copy called m.zip, from memory.
    std::unique_ptr<ZipFileSystem> openInMemory(const std::vector<uint8_t>& modified) const {
        setLogSink(nullptr);
        auto zip = std::make_unique<ZipFileSystem>("m.zip", memorySource(modified));
        setLogSink(defaultLogSink);
        return zip;
    }

    // The modified copy as a file and from memory: both must behave alike.
    std::vector<std::unique_ptr<ZipFileSystem>> openBoth(
        const std::vector<uint8_t>& modified) const {
        std::vector<std::unique_ptr<ZipFileSystem>> both;
        both.push_back(open(modified));
        both.push_back(openInMemory(modified));
        return both;
    }
};

std::string sourceKind(const std::unique_ptr<ZipFileSystem>& zip) {
    return zip->fileName == "m.zip" ? "from memory" : "from a file";
}

// The last reason names the archive and the member and says what was wrong.
void expectReason(const std::string& member, const char* keyWords) {
    const std::string reason = getLastError();
    EXPECT_NE(reason.find("m.zip: " + member + " "), std::string::npos) << reason;
    EXPECT_NE(reason.find(keyWords), std::string::npos) << reason;
}

// Where the data of the member of that stored name begins, behind its local header.
size_t localDataOf(const std::vector<uint8_t>& archive, const std::string& name) {
    for (size_t i = 0; i + 30 + name.size() <= archive.size(); ++i) {
        if (get32(archive, i) == 0x04034B50 &&
            (archive[i + 26] | archive[i + 27] << 8) == static_cast<int>(name.size()) &&
            std::memcmp(archive.data() + i + 30, name.data(), name.size()) == 0) {
            return i + 30 + name.size() + (archive[i + 28] | archive[i + 29] << 8);
        }
    }
    ADD_FAILURE() << "no local header for " << name;
    return 0;
}

}  // namespace

// Damage no header notices: a changed byte of stored data, or of the literal bytes of a deflate
// stored block, still reads and inflates cleanly to the declared size, and a changed CRC field
// changes nothing else. Only the member's CRC-32 tells; each gives null, while the undamaged
// archive gives every member.
TEST(ZipHostileInput, MemberNotMatchingItsCrcGivesNull) {
    TempDir dir;
    runPython(dir, R"(
import zipfile, random
random.seed(13)
with zipfile.ZipFile('c.zip', 'w') as z:
    z.writestr('stored.bin', bytes(random.getrandbits(8) for _ in range(3000)))
    z.writestr('level0.bin', bytes(random.getrandbits(8) for _ in range(3000)),
               zipfile.ZIP_DEFLATED, compresslevel=0)
    z.writestr('deflated.txt', b'deflate me please ' * 800, zipfile.ZIP_DEFLATED)
)");
    const std::vector<uint8_t> bytes = readFileBytes(dir.file("c.zip"));
    struct Case {
        const char* what;
        const char* member;
        bool crcField;  // else a byte of the member's data, past any deflate block header
    };
    const Case cases[] = {
        {"stored data", "stored.bin", false},
        {"literal bytes of a deflate stored block", "level0.bin", false},
        {"CRC field of the directory entry", "deflated.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> modified = bytes;
        if (c.crcField) {
            size_t header = centralHeaderOf(modified, c.member);
            put32(modified, header + 16, get32(modified, header + 16) ^ 0x00010000);
        } else {
            modified[localDataOf(modified, c.member) + 100] ^= 0x20;
        }
        writeFileBytes(dir.file("m.zip"), modified);
        auto zip = openQuietly(dir.file("m.zip"));
        ASSERT_TRUE(zip->isOk());
        EXPECT_EQ(zip->getFile(c.member), nullptr);
        EXPECT_EQ(getLastError(), dir.file("m.zip") + ": " + c.member + " fails its CRC check");
        ZipFileSystem inMemory("m.zip", memorySource(modified));
        EXPECT_EQ(inMemory.getFile(c.member), nullptr);
        EXPECT_EQ(getLastError(), std::string("m.zip: ") + c.member + " fails its CRC check");

        auto sound = openQuietly(dir.file("c.zip"));
        std::unique_ptr<FileData> file(sound->getFile(c.member));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(textOf(*file), unzipBytes(dir.file("c.zip"), c.member));
    }
}

TEST(ZipHostileInput, LyingMemberHeadersGiveNull) {
    Archive archive;
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* what;
        const char* member;
        size_t field;  // offset within the central header
        uint32_t value;
        const char* reason;
    };
    const uint32_t fileSize = static_cast<uint32_t>(archive.bytes.size());
    const Case cases[] = {
        {"inflate gives fewer bytes than declared", "deflated.txt", 24, 800 * 18 + 1,
         "fewer bytes than it declares"},
        {"inflate gives more bytes than declared", "deflated.txt", 24, 800 * 18 - 1,
         "more bytes than it declares"},
        {"deflate data cut short", "deflated.txt", 20, 40, "damaged deflate data"},
        {"stored data shorter than declared", "stored.bin", 24, 3001, "packed size"},
        {"stored data longer than declared", "stored.bin", 24, 2999, "packed size"},
        {"data runs past the file", "stored.bin", 20, fileSize, "packed size"},
        {"compressed size past the file", "noise.bin", 20, 0xFFFFFFF0, "truncated"},
        {"size beyond the signed 32-bit length", "deflated.txt", 24, 0x80000000, "too large"},
        {"declared size no deflate data can back", "deflated.txt", 24, 0x7FFFFFFF,
         "more bytes than its packed data can hold"},
        {"local header offset past the file", "stored.bin", 42, fileSize + 100, "local header"},
        {"local header offset into the last bytes", "stored.bin", 42, fileSize - 10,
         "local header"},
        {"local header offset at no local header", "stored.bin", 42, 1, "local header"},
        {"unknown method", "stored.bin", 10, 99, "compression method"},
        {"encrypted flag", "deflated.txt", 8, 0x0001, "encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> modified = archive.bytes;
        size_t header = centralHeaderOf(modified, c.member);
        if (c.field == 10 || c.field == 8) {
            put16(modified, header + c.field, static_cast<uint16_t>(c.value));
        } else {
            put32(modified, header + c.field, c.value);
        }
        for (const auto& zip : archive.openBoth(modified)) {
            SCOPED_TRACE(sourceKind(zip));
            ASSERT_TRUE(zip->isOk());
            EXPECT_EQ(zip->getFile(c.member), nullptr);
            expectReason(c.member, c.reason);
        }
    }
}

TEST(ZipHostileInput, BrokenDirectoryIsNotOk) {
    Archive archive;
    ASSERT_FALSE(HasFatalFailure());
    size_t endRecord = archive.bytes.size() - 22;
    ASSERT_EQ(get32(archive.bytes, endRecord), 0x06054B50u);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        bool wide;
        const char* reason;
    };
    size_t second = centralHeaderOf(archive.bytes, "stored.bin");
    const Case cases[] = {
        {"directory offset past the file", endRecord + 16, 0x7FFFFFF0, true,
         "central directory lies beyond the end"},
        {"directory offset zip64 marker", endRecord + 16, 0xFFFFFFFF, true,
         "central directory lies beyond the end"},
        {"directory offset at member data", endRecord + 16, 40, true,
         "central directory is broken at entry 0"},
        {"second header signature damaged", second, 0x02014B51, true,
         "central directory is broken at entry 1"},
        {"name of 1024 bytes", second + 28, 1024, false, "central directory is broken at entry 1"},
        {"name of 65535 bytes", second + 28, 65535, false,
         "central directory is broken at entry 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> modified = archive.bytes;
        if (c.wide) {
            put32(modified, c.offset, c.value);
        } else {
            put16(modified, c.offset, static_cast<uint16_t>(c.value));
        }
        for (bool inMemory : {false, true}) {
            auto zip = inMemory ? archive.openInMemory(modified) : archive.open(modified);
            const std::string reason = getLastError();
            SCOPED_TRACE(sourceKind(zip));
            EXPECT_FALSE(zip->isOk());
            EXPECT_EQ(reason.find(zip->fileName + ": "), 0u) << reason;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

// Every prefix of a real archive: the source never reads past what is there and never hands out
// bytes that differ from the member's.
TEST(ZipHostileInput, EveryTruncationFailsCleanly) {
    Archive archive;
    ASSERT_FALSE(HasFatalFailure());
    for (size_t length = 0; length < archive.bytes.size(); length += 7) {
        std::vector<uint8_t> cut(archive.bytes.begin(), archive.bytes.begin() + length);
        for (const auto& zip : archive.openBoth(cut)) {
            for (size_t i = 0; i < archive.names.size(); ++i) {
                std::unique_ptr<FileData> file(zip->getFile(archive.names[i]));
                if (file != nullptr) {
                    EXPECT_EQ(textOf(*file), archive.expected[i])
                        << "cut at " << length << " " << sourceKind(zip);
                }
            }
        }
    }
}

// Every byte of the directory and end record forced to 0x00 and to 0xFF in turn: no crash, and a
// member still given out has exactly the length its entry declares.
TEST(ZipHostileInput, DamagedDirectoryBytesFailCleanly) {
    Archive archive;
    ASSERT_FALSE(HasFatalFailure());
    size_t directory = centralHeaderOf(archive.bytes, "deflated.txt");
    for (size_t offset = directory; offset < archive.bytes.size(); ++offset) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::vector<uint8_t> modified = archive.bytes;
            modified[offset] = value;
            for (const auto& zip : archive.openBoth(modified)) {
                for (const ZipEntry& entry : zip->entries) {
                    std::unique_ptr<FileData> file(zip->getFile(entry.name));
                    if (file != nullptr) {
                        EXPECT_EQ(static_cast<uint32_t>(file->getLength()), declaredSize(entry))
                            << "byte " << offset << " = " << int{value} << " " << sourceKind(zip);
                    }
                }
            }
        }
    }
}

// A few bytes anywhere in the archive (local headers, member data, directory) replaced at random,
// many times over from a fixed seed: no crash, any member given out has its declared length, and
// one still listed under its own name has exactly its bytes (the CRC-32 refuses damaged data).
TEST(ZipHostileInput, RandomDamageFailsCleanly) {
    Archive archive;
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> offsetOf(0, archive.bytes.size() - 1);
    std::uniform_int_distribution<int> byteOf(0, 255);
    std::uniform_int_distribution<int> damageCount(1, 8);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> modified = archive.bytes;
        for (int damage = damageCount(random); damage > 0; --damage) {
            modified[offsetOf(random)] = static_cast<uint8_t>(byteOf(random));
        }
        for (const auto& zip : archive.openBoth(modified)) {
            SCOPED_TRACE(sourceKind(zip));
            for (const ZipEntry& entry : zip->entries) {
                std::unique_ptr<FileData> file(zip->getFile(entry.name));
                if (file == nullptr) {
                    continue;
                }
                EXPECT_EQ(static_cast<uint32_t>(file->getLength()), declaredSize(entry))
                    << "round " << round;
                for (size_t i = 0; i < archive.names.size(); ++i) {
                    if (entry.name == archive.names[i]) {
                        EXPECT_EQ(textOf(*file), archive.expected[i]) << "round " << round;
                    }
                }
            }
        }
    }
}
