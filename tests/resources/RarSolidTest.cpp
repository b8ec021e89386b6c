// Solid archives: a member that continues the stream of those before it is extracted by decoding
// them first, in any order of requests, and only when every one of them can be decoded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RarFixtures.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "support/TestFiles.h"

namespace {

// Three members packed by the 2.0 method in one solid stream (by the project's test writer, then
// checked by lsar): second.txt is mostly matches into first.txt.
const std::vector<uint8_t> solidArchive = {
    0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0x3B, 0xD0, 0x73, 0x08, 0x00, 0x0D, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x13, 0x89, 0x74, 0x80, 0x80, 0x29, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x70,
    0x03, 0x00, 0x00, 0x02, 0xBC, 0x7D, 0x25, 0xBB, 0x00, 0x60, 0x21, 0x58, 0x14, 0x33, 0x09, 0x00,
    0x20, 0x00, 0x00, 0x00, 0x66, 0x69, 0x72, 0x73, 0x74, 0x2E, 0x74, 0x78, 0x74, 0x54, 0xC1, 0x50,
    0x90, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x09, 0x2B, 0xF5, 0xAE, 0xD0, 0xDA, 0x15, 0xC2, 0xF5, 0x7D,
    0x02, 0x00, 0xF0, 0x8E, 0x3B, 0x48, 0xAD, 0x9D, 0x61, 0xF1, 0x83, 0x63, 0xFF, 0x48, 0x1C, 0xB8,
    0xA6, 0xB1, 0xE1, 0x50, 0x1E, 0x2A, 0x63, 0xC1, 0x48, 0xCE, 0x1A, 0x64, 0xF1, 0x6A, 0x8E, 0xCB,
    0xD1, 0xBF, 0xEE, 0xF7, 0xC2, 0x00, 0x00, 0x00, 0x8D, 0xD5, 0x74, 0x90, 0x80, 0x2A, 0x00, 0x28,
    0x00, 0x00, 0x00, 0xD6, 0x01, 0x00, 0x00, 0x02, 0x41, 0x8F, 0x1B, 0x00, 0x00, 0x60, 0x21, 0x58,
    0x14, 0x33, 0x0A, 0x00, 0x20, 0x00, 0x00, 0x00, 0x73, 0x65, 0x63, 0x6F, 0x6E, 0x64, 0x2E, 0x74,
    0x78, 0x74, 0xC8, 0x48, 0x86, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x4B, 0x0A, 0x9E, 0x99,
    0xDC, 0x28, 0x47, 0xFE, 0x15, 0x01, 0x36, 0x98, 0xC4, 0x0C, 0xD3, 0xC3, 0xCE, 0x58, 0xF0, 0x34,
    0x1D, 0x03, 0x8E, 0x40, 0x0B, 0xFF, 0xBC, 0x30, 0x00, 0x00, 0xE3, 0xA0, 0x74, 0x90, 0x80, 0x29,
    0x00, 0x1F, 0x00, 0x00, 0x00, 0x58, 0x02, 0x00, 0x00, 0x02, 0x2F, 0x1B, 0xE4, 0x0D, 0x00, 0x60,
    0x21, 0x58, 0x14, 0x33, 0x09, 0x00, 0x20, 0x00, 0x00, 0x00, 0x74, 0x68, 0x69, 0x72, 0x64, 0x2E,
    0x74, 0x78, 0x74, 0x41, 0x98, 0x11, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x35, 0xB6, 0x07,
    0xFA, 0x18, 0x10, 0x07, 0x42, 0x28, 0x92, 0xF1, 0x56, 0x57, 0xCE, 0xF1, 0x47, 0x7F, 0xA6, 0x60,
    0x00, 0x00, 0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00,
};
// Where second.txt's header starts, and where the first file header's flags are.
constexpr size_t secondMemberOffset = 120;
constexpr size_t firstHeaderOffset = 20;

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const std::string first = repeated("the quick brown fox jumps over the lazy dog ", 20);
const std::string second = repeated("the lazy dog sleeps; the quick brown fox jumps ", 10);
const std::string third = repeated("abcabcabcabd", 50);

std::string extract(RarFileSystem& rar, const char* name) {
    std::unique_ptr<FileData> file(rar.getFile(name));
    return file ? std::string(reinterpret_cast<const char*>(file->data),
                              static_cast<size_t>(file->length))
                : "(null)";
}

// A directory's file header as the fixtures write it, without the flag that continues a stream.
std::vector<uint8_t> directoryHeader() {
    FixtureMember directory = storedMember("folder", "");
    directory.flags = 0xE0;
    RarFixture fixture;
    fixture.member(directory);
    const size_t markerAndMain = 20;
    return std::vector<uint8_t>(fixture.bytes().begin() + markerAndMain, fixture.bytes().end());
}

}  // namespace

TEST(RarSolid, MembersComeOutInAnyOrder) {
    TempDir dir;
    writeFileBytes(dir.file("solid.rar"), solidArchive);
    ASSERT_EQ(runCommand("lsar -t " + dir.file("solid.rar") + " >/dev/null 2>&1").status, 0);
    RarFileSystem rar(dir.file("solid.rar"));
    ASSERT_TRUE(rar.isOk());
    EXPECT_EQ(extract(rar, "third.txt"), third);
    EXPECT_EQ(extract(rar, "second.txt"), second);
    EXPECT_EQ(extract(rar, "first.txt"), first);
    EXPECT_EQ(extract(rar, "second.txt"), second);
}

// A directory between two members takes no part in the stream, whatever its flags.
TEST(RarSolid, DirectoriesDoNotBreakTheStream) {
    TempDir dir;
    std::vector<uint8_t> bytes = solidArchive;
    const std::vector<uint8_t> directory = directoryHeader();
    bytes.insert(bytes.begin() + secondMemberOffset, directory.begin(), directory.end());
    writeFileBytes(dir.file("with-folder.rar"), bytes);
    RarFileSystem rar(dir.file("with-folder.rar"));
    ASSERT_EQ(rar.entries.size(), 4u);
    EXPECT_EQ(rar.entries[1].name, "folder");
    EXPECT_EQ(extract(rar, "second.txt"), second);
    EXPECT_EQ(extract(rar, "third.txt"), third);
}

// When the stream's first member cannot be decoded, neither can those that continue it; a lie in
// the flags does not make a continuing member start afresh.
TEST(RarSolid, AMemberNeedsEveryOneBeforeIt) {
    TempDir dir;
    struct Case {
        const char* what;
        size_t offset;
        uint8_t flip;
    };
    const Case cases[] = {
        // The encrypted flag in the first header's flags (its header CRC is corrected below).
        {"first member encrypted", firstHeaderOffset + 3, 0x04},
        // A byte of first.txt's packed data.
        {"first member corrupt", firstHeaderOffset + 41 + 20, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = solidArchive;
        bytes[c.offset] ^= c.flip;
        const std::vector<uint8_t> header(bytes.begin() + firstHeaderOffset + 2,
                                          bytes.begin() + firstHeaderOffset + 41);
        const uint32_t crc = crc32Of(header);
        bytes[firstHeaderOffset] = static_cast<uint8_t>(crc);
        bytes[firstHeaderOffset + 1] = static_cast<uint8_t>(crc >> 8);
        writeFileBytes(dir.file("broken.rar"), bytes);
        RarFileSystem rar(dir.file("broken.rar"));
        ASSERT_EQ(rar.entries.size(), 3u);
        EXPECT_EQ(extract(rar, "first.txt"), "(null)");
        EXPECT_EQ(extract(rar, "second.txt"), "(null)");
    }
}
