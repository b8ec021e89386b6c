// The block readers' buffered source over a file: every read gives what the file itself gives,
// a read outside fails as the file's does, and reads close together cost one read of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/rar/BufferedSource.h"
#include "support/TestFiles.h"

namespace {

// Counts the reads it passes on to the source beneath.
class CountingSource : public ByteSource {
  public:
    explicit CountingSource(const ByteSource& underlying)
        : ByteSource(underlying.size()), source(underlying) {}

    bool readAt(int64_t offset, void* dest, size_t count) const override {
        ++reads;
        return source.readAt(offset, dest, count);
    }
    int64_t readUpTo(int64_t offset, void* dest, size_t count) const override {
        ++reads;
        return source.readUpTo(offset, dest, count);
    }

    mutable int reads = 0;

  private:
    const ByteSource& source;
};

std::vector<uint8_t> fileBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + i / 4096);
    }
    return bytes;
}

}  // namespace

TEST(RarBufferedSource, ReadsGiveWhatTheFileGives) {
    TempDir dir;
    constexpr size_t size = 3 * rar::BufferedSource::bufferSize + 1234;
    const std::vector<uint8_t> bytes = fileBytes(size);
    writeFileBytes(dir.file("a.rar"), bytes);
    std::unique_ptr<ByteSource> file = openFileSource(dir.file("a.rar").c_str());
    ASSERT_NE(file, nullptr);
    const rar::BufferedSource buffered(*file);
    EXPECT_EQ(buffered.size(), file->size());
    struct Read {
        int64_t offset;
        size_t count;
    };
    constexpr auto buffer = static_cast<int64_t>(rar::BufferedSource::bufferSize);
    // Inside one buffer, across its end, larger than it, at the file's end, outside it.
    for (const Read read : {Read{0, 7}, Read{5, 100}, Read{buffer - 3, 10}, Read{buffer - 3, 10},
                            Read{10, size_t{2} * buffer}, Read{static_cast<int64_t>(size) - 9, 9},
                            Read{static_cast<int64_t>(size) - 9, 10}, Read{-1, 4},
                            Read{static_cast<int64_t>(size), 0}, Read{100, 0}}) {
        SCOPED_TRACE(read.offset);
        SCOPED_TRACE(read.count);
        std::vector<uint8_t> ours(read.count + 1, 0xAA);
        std::vector<uint8_t> theirs(read.count + 1, 0xAA);
        const bool ok = buffered.readAt(read.offset, ours.data(), read.count);
        EXPECT_EQ(ok, file->readAt(read.offset, theirs.data(), read.count));
        if (ok) {
            EXPECT_TRUE(ours == theirs);
        }
    }
}

TEST(RarBufferedSource, HeadersCloseTogetherCostOneReadOfTheFile) {
    TempDir dir;
    const std::vector<uint8_t> bytes = fileBytes(4 * rar::BufferedSource::bufferSize);
    writeFileBytes(dir.file("a.rar"), bytes);
    std::unique_ptr<ByteSource> file = openFileSource(dir.file("a.rar").c_str());
    ASSERT_NE(file, nullptr);
    const CountingSource counting(*file);
    const rar::BufferedSource buffered(counting);
    // A thousand fields of seven bytes, as the 2.x headers are read, in the first 64 KiB.
    for (int64_t offset = 0; offset < 7000; offset += 7) {
        uint8_t field[7];
        ASSERT_TRUE(buffered.readAt(offset, field, sizeof field));
        EXPECT_EQ(field[3], bytes[static_cast<size_t>(offset) + 3]);
    }
    EXPECT_EQ(counting.reads, 1);
    // A field past the buffered bytes reads the file once more, from that field on.
    uint8_t field[7];
    ASSERT_TRUE(buffered.readAt(rar::BufferedSource::bufferSize + 5, field, sizeof field));
    EXPECT_EQ(counting.reads, 2);
    ASSERT_TRUE(buffered.readAt(rar::BufferedSource::bufferSize + 500, field, sizeof field));
    EXPECT_EQ(counting.reads, 2);
}
