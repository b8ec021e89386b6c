// The two byte sources, a file and memory, over the same bytes: every range is answered alike, a
// range not wholly inside is refused, and only memory offers its bytes in place.
#include "resources/ByteSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "support/TestFiles.h"

namespace {

std::vector<uint8_t> someBytes() {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    }
    return bytes;
}

FileData* fileDataOf(const std::vector<uint8_t>& bytes) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return new FileData(buffer, static_cast<int>(bytes.size()));
}

struct Range {
    int64_t offset;
    size_t count;
    bool inside;
    int64_t upTo;  // what readUpTo copies
};

const Range ranges[] = {
    {0, 5000, true, 5000},   {0, 0, true, 0},      {4999, 1, true, 1},  {5000, 0, true, 0},
    {4990, 20, false, 10},   {5000, 1, false, 0},  {6000, 1, false, 0}, {-1, 1, false, -1},
    {1, SIZE_MAX, false, 0}, {5001, 10, false, 0},
};

}  // namespace

TEST(ByteSource, FileAndMemoryAnswerEveryRangeAlike) {
    TempDir dir;
    const std::vector<uint8_t> bytes = someBytes();
    writeFileBytes(dir.file("bytes.bin"), bytes);
    FileData* held = fileDataOf(bytes);
    const uint8_t* heldBytes = held->data;
    std::unique_ptr<ByteSource> sources[] = {openFileSource(dir.file("bytes.bin").c_str()),
                                             memorySource(held), memorySource(bytes)};
    for (const auto& source : sources) {
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->size(), 5000);
    }
    for (size_t which = 0; which < 3; ++which) {
        const ByteSource& source = *sources[which];
        for (const Range& r : ranges) {
            SCOPED_TRACE("source " + std::to_string(which) + " at " + std::to_string(r.offset) +
                         " for " + std::to_string(r.count));
            EXPECT_EQ(source.holds(r.offset, r.count), r.inside);
            const uint8_t* view = source.view(r.offset, r.count);
            if (which == 0 || !r.inside) {
                EXPECT_EQ(view, nullptr);
            } else {
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(std::memcmp(view, bytes.data() + r.offset, r.count), 0);
            }
            // A count no buffer can back is only ever asked about.
            if (r.count == SIZE_MAX) {
                continue;
            }
            // Room for more than any copy, so a wrong count shows as wrong bytes, not a crash.
            std::vector<uint8_t> out(bytes.size() + 1, 0xEE);
            EXPECT_EQ(source.readAt(r.offset, out.data(), r.count), r.inside);
            if (r.inside && r.count > 0) {
                EXPECT_EQ(std::memcmp(out.data(), bytes.data() + r.offset, r.count), 0);
            }
            std::fill(out.begin(), out.end(), 0xEE);
            const int64_t copied = source.readUpTo(r.offset, out.data(), r.count);
            EXPECT_EQ(copied, r.upTo);
            if (copied > 0) {
                EXPECT_EQ(std::memcmp(out.data(), bytes.data() + r.offset, copied), 0);
                EXPECT_EQ(out[copied], 0xEE) << "copied past the end";
            }
        }
    }
    EXPECT_EQ(sources[1]->view(0, 1), heldBytes) << "a FileData's bytes were copied";
}

// Names with "\" open the same file; a directory, a missing file and no name give no source, and
// a FileData that holds nothing gives no memory source (and is freed).
TEST(ByteSource, WhatCannotBeASource) {
    TempDir dir;
    runCommand("mkdir -p " + dir.file("sub"));
    writeFileText(dir.file("sub/a.txt"), "abc");
    std::string backslashed = dir.file("sub/a.txt");
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    const std::unique_ptr<ByteSource> file = openFileSource(backslashed.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 3);
    EXPECT_EQ(openFileSource(dir.file("sub").c_str()), nullptr);
    EXPECT_EQ(openFileSource(dir.file("missing").c_str()), nullptr);
    EXPECT_EQ(openFileSource(nullptr), nullptr);
    EXPECT_EQ(memorySource(static_cast<FileData*>(nullptr)), nullptr);
    EXPECT_EQ(memorySource(new FileData(dir.file("missing").c_str())), nullptr);
    EXPECT_EQ(memorySource(new FileData(static_cast<uint8_t*>(std::malloc(4)), -1)), nullptr);
}

// Files under /sys report a size of a page and hold far less: readUpTo gives what is there, and
// readAt of the measured size fails rather than pass the rest off as bytes.
TEST(ByteSource, FileShorterThanItsSize) {
    const char* name = "/sys/devices/system/cpu/online";
    const std::vector<uint8_t> expected = readFileBytes(name);
    const std::unique_ptr<ByteSource> file = openFileSource(name);
    if (expected.empty() || file == nullptr ||
        file->size() <= static_cast<int64_t>(expected.size())) {
        GTEST_SKIP() << name << " is not a short file here";
    }
    std::vector<uint8_t> out(static_cast<size_t>(file->size()));
    EXPECT_EQ(file->readUpTo(0, out.data(), out.size()), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + expected.size()), expected);
    EXPECT_FALSE(file->readAt(0, out.data(), out.size()));
}
