/*
 * Checks how FileData loads a file or adopts a buffer, and how its read position then moves over
 * the bytes. Tests of loading go through real files in a temporary folder, while those of reading
 * and seeking mostly use fromBytes, which needs no disk. The position stays between zero and the
 * number of bytes held, and reading at the end gives -1, or false for getString. Counts and
 * offsets near the limits of int are included because simple additions on them would overflow.
 */
#include "resources/FileData.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

// A FileData over a malloc'ed copy of the text, as archive sources build theirs.
std::unique_ptr<FileData> fromBytes(const std::string& bytes) {
    // The extra byte keeps the request above zero, as malloc(0) may return null and an empty text
    // still needs a buffer. It is not part of the length passed on below.
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): FileData counts its bytes
    std::memcpy(buffer, bytes.data(), bytes.size());
    return std::make_unique<FileData>(buffer, static_cast<int>(bytes.size()));
}

// The state of a file that could not be loaded: length 0 rather than -1, no pointer even for
// offset 0, and both ways of reading report the end.
void expectNotOk(FileData& file) {
    EXPECT_FALSE(file.isOk());
    EXPECT_EQ(file.getLength(), 0);
    EXPECT_TRUE(file.isEmpty());
    uint8_t byte;
    EXPECT_EQ(file.read(&byte, 1), -1);
    EXPECT_EQ(file.getByte(), -1);
    EXPECT_EQ(file.pointerAt(0), nullptr);
}

// A file of the given size that occupies no disk space.
bool makeSparseFile(const std::string& path, int64_t size) {
    // O_TRUNC lets one path be reused for several sizes. ftruncate then extends the file without
    // writing any data.
    int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool made = handle >= 0 && ftruncate(handle, static_cast<off_t>(size)) == 0;
    if (handle >= 0) {
        close(handle);
    }
    return made;
}

}  // namespace

TEST(FileData, ReadsWholeFileAndKeepsBackslashName) {
    TempDir dir;
    ASSERT_EQ(runCommand("mkdir -p " + dir.file("textures")).status, 0);
    std::vector<uint8_t> bytes;
    bytes.reserve(3000);
    for (int i = 0; i < 3000; ++i) {
        // Since 7 is odd, the values run through all 256 bytes before they repeat, so zeros and
        // line ends are among them and any text handling would show.
        bytes.push_back(static_cast<uint8_t>(i * 7));
    }
    writeFileBytes(dir.file("textures/wall.bmp"), bytes);

    FileData file(dir.file("textures/wall.bmp").c_str());
    ASSERT_TRUE(file.isOk());
    ASSERT_EQ(file.getLength(), 3000);
    EXPECT_EQ(std::vector<uint8_t>(file.pointerAt(0), file.pointerAt(0) + 3000), bytes);
    std::string expectedName = dir.file("textures/wall.bmp");
    for (char& c : expectedName) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(file.fileName, expectedName);
    EXPECT_EQ(file.fileName.find('/'), std::string::npos);
}

TEST(FileData, BackslashNameOpensTheFile) {
    TempDir dir;
    writeFileText(dir.file("a.txt"), "hello");
    std::string name = dir.file("a.txt");
    // The separators of the temporary folder are turned round as well, so on Linux the name leads
    // nowhere unless it is converted back before opening.
    for (char& c : name) {
        c = c == '/' ? '\\' : c;
    }
    FileData file(name.c_str());
    ASSERT_TRUE(file.isOk());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.pointerAt(0)), 5), "hello");
}

TEST(FileData, EmptyFileIsOkAndEmpty) {
    TempDir dir;
    writeFileText(dir.file("empty"), "");
    FileData file(dir.file("empty").c_str());
    // Only isOk tells an empty file from one that could not be opened; length, isEmpty and getByte
    // answer the same for both.
    EXPECT_TRUE(file.isOk());
    EXPECT_EQ(file.getLength(), 0);
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(file.getByte(), -1);
}

TEST(FileData, UnopenableNamesAreNotOk) {
    TempDir dir;
    // A missing file, a directory and an empty name. The directory matters because Linux lets one
    // be opened for reading, so a successful open does not prove there is a file.
    for (const std::string& name : {dir.file("missing"), dir.path(), std::string()}) {
        SCOPED_TRACE(name);
        FileData file(name.c_str());
        expectNotOk(file);
    }
}

// Sizes the signed 32-bit length cannot hold: the smallest one, and one that would wrap to 5.
TEST(FileData, FileTooLargeForTheLengthIsNotOk) {
    TempDir dir;
    // 2^31 is 2147483648, one more than the largest int. 2^32 + 5 cut to its low 32 bits is 5, so
    // a check made after narrowing would accept it.
    for (int64_t size : {int64_t{1} << 31, (int64_t{1} << 32) + 5}) {
        SCOPED_TRACE(size);
        std::string path = dir.file("sparse");
        if (!makeSparseFile(path, size)) {
            GTEST_SKIP() << "the temporary file system cannot hold a sparse file of " << size;
        }
        FileData file(path.c_str());
        expectNotOk(file);
    }
}

// Files under /sys report a size of a page and hold far less: what was read is what counts.
TEST(FileData, ShortReadCountsOnlyBytesRead) {
    const char* name = "/sys/devices/system/cpu/online";
    std::vector<uint8_t> expected = readFileBytes(name);
    if (expected.empty()) {
        GTEST_SKIP() << name << " is not readable here";
    }
    FileData file(name);
    ASSERT_TRUE(file.isOk());
    EXPECT_EQ(file.getLength(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(file.pointerAt(0), file.pointerAt(0) + file.getLength()),
              expected);
}

TEST(FileData, BufferConstructorTakesOverTheBuffer) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(4));
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): FileData counts its bytes
    std::memcpy(buffer, "abcd", 4);
    auto file = std::make_unique<FileData>(buffer, 4);
    // The same address shows that the buffer is adopted and not copied, so the caller must not
    // free it afterwards.
    EXPECT_EQ(file->data, buffer);
    EXPECT_EQ(file->pointerAt(0), buffer);
    EXPECT_TRUE(file->fileName.empty());
    EXPECT_EQ(file->pos, 0);
    // Releasing the buffer is checked by the leak sanitizer build.
}

// At the end the result is -1 even for a count of 0; before it, a zero or negative count gives 0
// and moves nothing. From position 5 with count 0x7fffffff one byte is left, so the result is 1;
// adding the two numbers would overflow.
TEST(FileData, ReadCutsCountsAtTheEnd) {
    struct Case {
        int start;
        int count;
        int result;
        int posAfter;
    };
    // Over the six bytes "abcdef".
    const Case cases[] = {
        {2, 10, 4, 6}, {2, 4, 4, 6},  {0, 3, 3, 3},          {3, 0, 0, 3},          {6, 1, -1, 6},
        {6, 0, -1, 6}, {1, -5, 0, 1}, {0, 0x7fffffff, 6, 6}, {5, 0x7fffffff, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        auto file = fromBytes("abcdef");
        file->seek(c.start);
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(file->read(out, c.count), c.result);
        EXPECT_EQ(file->pos, c.posAfter);
        // A result of -1 means nothing was copied, so the marker is then expected at index 0.
        int copied = c.result > 0 ? c.result : 0;
        EXPECT_EQ(std::string(out, copied), std::string("abcdef").substr(c.start, copied));
        EXPECT_EQ(out[copied], '#') << "wrote past the copied bytes";
    }
}

TEST(FileData, ReadOfFourLeftThenEnd) {
    auto file = fromBytes("0123456789");
    file->seek(6);
    char out[10];
    EXPECT_EQ(file->read(out, 10), 4);
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_EQ(file->read(out, 10), -1);
}

// Both calls return the new position, held between 0 and 10. Seeking to 0x7fffffff stops at 10,
// and skipping -3 from there gives 7. Skipping 0x7fffffff from 9 must give 10, although the plain
// sum does not fit an int.
TEST(FileData, SeekAndSkipClamp) {
    struct Case {
        int seekTo;
        int skipBy;
        int afterSeek;
        int afterSkip;
    };
    // Over ten bytes.
    const Case cases[] = {
        {-5, 0, 0, 0},
        {20, 0, 10, 10},
        {4, -1000, 4, 0},
        {10, -1000, 10, 0},
        {4, 3, 4, 7},
        {4, 1000, 4, 10},
        {9, 0x7fffffff, 9, 10},
        {1, -0x7fffffff - 1, 1, 0},
        {0x7fffffff, -3, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seek " << c.seekTo << " skip " << c.skipBy);
        auto file = fromBytes("0123456789");
        EXPECT_EQ(file->seek(c.seekTo), c.afterSeek);
        EXPECT_EQ(file->skip(c.skipBy), c.afterSkip);
        EXPECT_EQ(file->pos, c.afterSkip);
    }
}

TEST(FileData, PointerAtStaysInsideTheBytes) {
    auto file = fromBytes("abc");
    EXPECT_EQ(file->pointerAt(0), file->data);
    EXPECT_EQ(file->pointerAt(2), file->data + 2);
    EXPECT_EQ(file->pointerAt(3), nullptr);
    EXPECT_EQ(file->pointerAt(-1), nullptr);
    file->seek(3);
    // Without an argument the current position is used, and at the end that gives the address just
    // past the last byte, where pointerAt(3) gives null. It may be compared but not read through.
    EXPECT_EQ(file->pointerAt(), file->data + 3);
}

TEST(FileData, GetByteGivesFullByteRange) {
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // one character.
    auto file = fromBytes(std::string("\xff\x00\x80", 3));
    // Bytes come back unsigned: 0xff as a signed char would be -1 and look like the end.
    EXPECT_EQ(file->getByte(), 255);
    EXPECT_EQ(file->getByte(), 0);
    EXPECT_EQ(file->getByte(), 128);
    EXPECT_EQ(file->getByte(), -1);
    EXPECT_EQ(file->pos, 3);
}

// A terminator closes a piece, so "x,,y," gives "x", "" and "y" with no empty piece after the last
// comma, while an unterminated rest still counts. With '\r' as terminator one following '\n' is
// swallowed too: "ab\r\r\ncd" gives "ab", "" and "cd". With '\n' a '\r' before it stays in the
// piece.
TEST(FileData, GetStringSplitsLines) {
    struct Case {
        std::string bytes;
        char terminator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"ab\ncd", '\n', {"ab", "cd"}},
        {"ab\r\ncd", '\r', {"ab", "cd"}},
        {"ab\r\r\ncd", '\r', {"ab", "", "cd"}},
        {"\n", '\n', {""}},
        {"ab\r\ncd", '\n', {"ab\r", "cd"}},
        {"x,,y,", ',', {"x", "", "y"}},
        {std::string("a\0b", 3), '\n', {std::string("a\0b", 3)}},
        {"", '\n', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes \"" << c.bytes << "\"");
        auto file = fromBytes(c.bytes);
        std::vector<std::string> pieces;
        std::string piece = "untouched";
        while (file->getString(piece, c.terminator)) {
            pieces.push_back(piece);
        }
        EXPECT_EQ(pieces, c.pieces);
        // The call that returns false leaves its argument alone, so the last piece is still there,
        // or the starting text if there was none.
        EXPECT_EQ(piece, c.pieces.empty() ? "untouched" : c.pieces.back()) << "false changed s";
        EXPECT_EQ(file->pos, file->getLength());
    }
}

// The state a failed single read leaves: bytes held, length -1. It counts as ok but has nothing.
TEST(FileData, NegativeLengthReportsTheEnd) {
    auto file = std::make_unique<FileData>(static_cast<uint8_t*>(std::malloc(8)), -1);
    EXPECT_TRUE(file->isOk());
    EXPECT_TRUE(file->isEmpty());
    // The length is handed out as it is, so code that sizes a copy by it has to ask isEmpty first;
    // isOk does not rule this state out.
    EXPECT_EQ(file->getLength(), -1);
    EXPECT_EQ(file->pointerAt(0), nullptr);
    uint8_t byte;
    EXPECT_EQ(file->read(&byte, 1), -1);
    EXPECT_EQ(file->getByte(), -1);
    std::string s;
    EXPECT_FALSE(file->getString(s, '\n'));
    // The upper limit is taken as 0 here, not as the length of -1, so the position never turns
    // negative.
    EXPECT_EQ(file->seek(5), 0);
    EXPECT_EQ(file->skip(5), 0);
}
