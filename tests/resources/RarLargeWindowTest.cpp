// Windows of hundreds of megabytes and more: a stream whose window would pass the window limit
// is refused with the limit's reason, the members before that point read, a non-solid member as
// large reads, and a member passed as history faces the size cap of a requested one. The archives
// come from the shared generator of tools/rar-writer, as the benchmarks' do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Rar5Fixtures.h"
#include "embers/Assets.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarLargeWindows.h"

#if defined(__SANITIZE_THREAD__)
#define EMBERS_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EMBERS_THREAD_SANITIZER
#endif
#endif

namespace {

constexpr uint64_t mib = uint64_t{1} << 20;

// Each case packs or decodes hundreds of megabytes in one thread. ThreadSanitizer's shadow of them
// takes over 10 GB and minutes a case, and there is no second thread for it to watch.
class RarLargeWindow : public testing::Test {
  protected:
    void SetUp() override {
#ifdef EMBERS_THREAD_SANITIZER
        GTEST_SKIP()
            << "ThreadSanitizer's shadow of a quarter-gibibyte member outgrows the machine";
#endif
    }
};

const std::vector<uint8_t>& hugeDictionaryStream() {
    static const std::vector<uint8_t> bytes = writeHugeDictionaryStream();
    return bytes;
}

std::unique_ptr<RarFileSystem> sourceOf(const std::vector<uint8_t>& bytes) {
    return std::make_unique<RarFileSystem>("huge.rar", memorySource(bytes));
}

bool allZero(const FileData& file) {
    return std::all_of(file.data, file.data + file.getLength(),
                       [](uint8_t byte) { return byte == 0; });
}

// The stream's window needs its dictionary or all its bytes so far, whichever is less, with room
// for a step: 256 MiB of zeros fill a 512 MiB ring, 1 GiB of them a 2 GiB one.
struct LimitCase {
    uint64_t windowLimit;
    int member;
    const char* reason;  // null: the member reads
};

TEST_F(RarLargeWindow, AStreamPastTheWindowLimitIsRefusedNamingIt) {
    const std::vector<uint8_t>& bytes = hugeDictionaryStream();
    ASSERT_FALSE(bytes.empty()) << "the generator's packing did not repeat";
    EXPECT_LT(bytes.size(), 200'000u);
    const LimitCase cases[] = {
        {RarFileSystem::defaultWindowLimit, 16,
         "huge.rar: last.txt needs a window of 4096 MiB, past the window limit of 1024 MiB"},
        {RarFileSystem::defaultWindowLimit, 3,
         "huge.rar: z03 needs a window of 2048 MiB, past the window limit of 1024 MiB"},
        {RarFileSystem::defaultWindowLimit, 0, nullptr},
        {RarFileSystem::defaultWindowLimit, 2, nullptr},
        {256 * mib, 0, "huge.rar: z00 needs a window of 512 MiB, past the window limit of 256 MiB"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.member);
        std::unique_ptr<RarFileSystem> source = sourceOf(bytes);
        ASSERT_TRUE(source->isOk());
        ASSERT_EQ(source->entries.size(), size_t{largeWindowMembers} + 1);
        EXPECT_EQ(source->windowLimit(), RarFileSystem::defaultWindowLimit);
        source->setWindowLimit(c.windowLimit);
        EXPECT_EQ(source->windowLimit(), c.windowLimit);
        setLastError("%s", "");
        const std::unique_ptr<FileData> file(source->getFile(hugeDictionaryMemberName(c.member)));
        if (c.reason == nullptr) {
            ASSERT_NE(file, nullptr) << getLastError();
            EXPECT_EQ(static_cast<uint64_t>(file->getLength()), largeWindowMemberSize);
            EXPECT_TRUE(allZero(*file));
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_STREQ(getLastError(), c.reason);
            EXPECT_EQ(getLastErrorCode(), embers::ErrorCode::limit);
        }
    }
}

// A window past the retained bound goes when its request ends: the stream's next request decodes
// it again, from its start, and still gets the same bytes.
TEST_F(RarLargeWindow, AWindowPastTheRetainedBoundIsDecodedAgain) {
    std::unique_ptr<RarFileSystem> source = sourceOf(hugeDictionaryStream());
    EXPECT_EQ(source->retainedWindow(), RarFileSystem::defaultRetainedWindow);
    source->setCacheLimit(0);
    source->setSpillLimit(0);
    for (const uint64_t retained : {uint64_t{0}, uint64_t{4} << 30}) {
        SCOPED_TRACE(retained);
        source->setRetainedWindow(retained);
        EXPECT_EQ(source->retainedWindow(), retained);
        for (const int member : {0, 1, 2}) {
            const std::unique_ptr<FileData> file(source->getFile(hugeDictionaryMemberName(member)));
            ASSERT_NE(file, nullptr) << getLastError();
            EXPECT_EQ(static_cast<uint64_t>(file->getLength()), largeWindowMemberSize);
            EXPECT_TRUE(allZero(*file));
        }
    }
}

TEST_F(RarLargeWindow, AMountTakesItsWindowBounds) {
    embers::MountOptions options;
    EXPECT_EQ(options.windowLimit, RarFileSystem::defaultWindowLimit);
    EXPECT_EQ(options.retainedWindow, RarFileSystem::defaultRetainedWindow);
    {
        embers::Assets assets;
        ASSERT_TRUE(assets.mount(hugeDictionaryStream(), "huge.rar", "", options));
        const embers::Result<embers::Bytes> refused = assets.read(smallMemberName);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, embers::ErrorCode::limit);
        EXPECT_EQ(refused.error().message,
                  "huge.rar: last.txt needs a window of 4096 MiB, past the window limit of 1024 "
                  "MiB");
    }
    options.windowLimit = 256 * mib;
    options.retainedWindow = 0;
    embers::Assets assets;
    ASSERT_TRUE(assets.mount(hugeDictionaryStream(), "huge.rar", "", options));
    const embers::Result<embers::Bytes> refused = assets.read(hugeDictionaryMemberName(0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "huge.rar: z00 needs a window of 512 MiB, past the window limit of 256 MiB");
}

// Packed, it is decoded into its result, which serves as its dictionary: the window limit does
// not bear on it. Stored, its bytes are read from the file whole. A second request gives the same
// bytes either way.
TEST_F(RarLargeWindow, ANonSolidMemberOfAQuarterGibibyteReads) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "packed");
        const std::vector<uint8_t> bytes = writeLargeNonSolidMember(stored);
        ASSERT_FALSE(bytes.empty());
        TempDir dir;
        const std::string path = dir.file("large.rar");
        writeFileBytes(path, bytes);
        RarFileSystem source(path);
        source.setWindowLimit(16 * mib);
        for (int request = 0; request < 2; ++request) {
            const std::unique_ptr<FileData> file(source.getFile(largeMemberName));
            ASSERT_NE(file, nullptr) << getLastError();
            EXPECT_EQ(static_cast<uint64_t>(file->getLength()), largeWindowMemberSize);
            EXPECT_TRUE(allZero(*file));
        }
    }
}

// A solid predecessor decoded only as history is held to the size cap a requested member is.
TEST(RarHistoryMember, FacesTheSizeCapOfARequestedOne) {
    Rar5HeaderSpec huge = storedMember5("huge.bin", "");
    huge.data = {0x5A, 0x5A, 0x5A, 0x5A};
    huge.compression = 3 << 7;  // the 5.0 method
    huge.unpackedSize = uint64_t{3} << 30;
    Rar5HeaderSpec after = storedMember5("after.txt", "");
    after.data = {0x5A, 0x5A};
    after.compression = 0x40 | 3 << 7;
    after.unpackedSize = 10;
    RarFileSystem source("a.rar",
                         memorySource(Rar5Fixture(0x4).member(huge).member(after).bytes()));
    ASSERT_TRUE(source.isOk());
    for (const char* name : {"after.txt", "huge.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::unique_ptr<FileData>(source.getFile(name)), nullptr);
        EXPECT_EQ(getLastErrorCode(), embers::ErrorCode::limit);
    }
    EXPECT_STREQ(getLastError(), "a.rar: huge.bin is too large to hold (3221225472 bytes)");
    EXPECT_EQ(std::unique_ptr<FileData>(source.getFile("after.txt")), nullptr);
    EXPECT_STREQ(getLastError(),
                 "a.rar: after.txt needs huge.bin, which is too large to hold (3221225472 bytes)");
}

}  // namespace
