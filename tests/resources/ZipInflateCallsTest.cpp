// Watches the calls the ZIP source makes into libdeflate by standing in front of it: this program's
// libdeflate_deflate_decompress and libdeflate_crc32 are found before the library's, record the
// call and pass it on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZipTestArchives.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/ZipFileSystem.h"
#include "support/TestFiles.h"

namespace {

struct InflateCall {
    const void* input;
    size_t inputBytes;
    // What the input held during the call: a block read from a file is gone after it.
    std::vector<uint8_t> inputCopy;
    void* output;
    size_t outputRoom;
    bool asksForCountWritten;
    libdeflate_result result;
};

struct CrcCall {
    const void* bytes;
    size_t count;
};

std::vector<InflateCall>* inflateCalls = nullptr;
std::vector<CrcCall>* crcCalls = nullptr;

template <typename Function>
Function library(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" libdeflate_result libdeflate_deflate_decompress(libdeflate_decompressor* decompressor,
                                                           const void* in, size_t inBytes,
                                                           void* out, size_t outRoom,
                                                           size_t* written) {
    using Function = libdeflate_result (*)(libdeflate_decompressor*, const void*, size_t, void*,
                                           size_t, size_t*);
    static const auto real = library<Function>("libdeflate_deflate_decompress");
    const libdeflate_result result = real(decompressor, in, inBytes, out, outRoom, written);
    if (inflateCalls != nullptr) {
        const auto* input = static_cast<const uint8_t*>(in);
        inflateCalls->push_back({in, inBytes, std::vector<uint8_t>(input, input + inBytes), out,
                                 outRoom, written != nullptr, result});
    }
    return result;
}

extern "C" uint32_t libdeflate_crc32(uint32_t crc, const void* bytes, size_t count) {
    using Function = uint32_t (*)(uint32_t, const void*, size_t);
    static const auto real = library<Function>("libdeflate_crc32");
    if (crcCalls != nullptr) {
        crcCalls->push_back({bytes, count});
    }
    return real(crc, bytes, count);
}

namespace {

// Stored deflate blocks make the packed size exact: 4995 bytes in one block are 5000. The second
// member's local extra field is far longer than the directory's, so from a file its data must be
// read again from behind it.
const char* const members[] = {"chunks.bin", "long-local-extra.bin"};

std::vector<uint8_t> makeArchive(const TempDir& dir) {
    runPython(dir, R"(
import zipfile, random
random.seed(5)
data = bytes(random.getrandbits(8) for _ in range(4995))
with zipfile.ZipFile('c.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=0) as z:
    z.writestr('chunks.bin', data)
    info = zipfile.ZipInfo('long-local-extra.bin')
    info.compress_type = zipfile.ZIP_DEFLATED
    info.extra = b'\x66\x66\x2c\x01' + b'e' * 300
    z.writestr(info, data, compresslevel=0)
)");
    // The directory's copy of the long extra field becomes its comment, so only the local header
    // keeps the field's length.
    std::vector<uint8_t> bytes = readFileBytes(dir.file("c.zip"));
    size_t central = centralHeaderOf(bytes, "long-local-extra.bin");
    put16(bytes, central + 32, 304);
    put16(bytes, central + 30, 0);
    return bytes;
}

// Where a member's packed data starts, from its central and local headers.
size_t packedDataOf(const std::vector<uint8_t>& archive, const std::string& name) {
    const size_t local = get32(archive, centralHeaderOf(archive, name) + 42);
    return local + 30 + (archive[local + 26] | archive[local + 27] << 8) +
           (archive[local + 28] | archive[local + 29] << 8);
}

FileData* copyIntoFileData(const std::vector<uint8_t>& bytes) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    return new FileData(buffer, static_cast<int>(bytes.size()));
}

// The archive as a file and as a FileData in memory; inMemory is where the memory copy's bytes
// are, which a memory source must inflate from in place.
struct Sources {
    std::unique_ptr<ZipFileSystem> file;
    std::unique_ptr<ZipFileSystem> memory;
    const uint8_t* inMemory;
};

Sources openBoth(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    writeFileBytes(dir.file("m.zip"), bytes);
    FileData* copy = copyIntoFileData(bytes);
    const uint8_t* inMemory = copy->data;
    setLogSink(nullptr);
    Sources sources{std::make_unique<ZipFileSystem>(dir.file("m.zip")),
                    std::make_unique<ZipFileSystem>("m.zip", memorySource(copy)), inMemory};
    setLogSink(defaultLogSink);
    return sources;
}

struct Recorded {
    std::unique_ptr<FileData> member;
    std::vector<InflateCall> inflates;
    std::vector<CrcCall> crcs;
};

Recorded getRecorded(ZipFileSystem& zip, const std::string& name) {
    Recorded recorded;
    inflateCalls = &recorded.inflates;
    crcCalls = &recorded.crcs;
    recorded.member.reset(zip.getFile(name));
    inflateCalls = nullptr;
    crcCalls = nullptr;
    return recorded;
}

}  // namespace

// The whole stream goes to libdeflate in one call that writes straight into the member's own
// buffer of exactly its size and asks for no count written, so a stream of any other length is
// refused by the call itself; the CRC-32 is then taken over exactly those bytes. From a file the
// packed bytes come in a block of their own; from memory they are the archive's own bytes.
TEST(ZipInflateCalls, WholeStreamInOneExactSizeCallThenTheCrcOverTheMember) {
    TempDir dir;
    const std::vector<uint8_t> bytes = makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    writeFileBytes(dir.file("c.zip"), bytes);
    Sources sources = openBoth(dir, bytes);
    for (const char* name : members) {
        for (ZipFileSystem* zip : {sources.file.get(), sources.memory.get()}) {
            const bool fromMemory = zip == sources.memory.get();
            SCOPED_TRACE(std::string(name) + (fromMemory ? " from memory" : " from a file"));
            ASSERT_EQ(get32(bytes, centralHeaderOf(bytes, name) + 20), 5000u) << "packed size";

            Recorded recorded = getRecorded(*zip, name);
            ASSERT_NE(recorded.member, nullptr) << getLastError();
            const FileData& member = *recorded.member;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.data), member.getLength()),
                      unzipBytes(dir.file("c.zip"), name));
            ASSERT_EQ(recorded.inflates.size(), 1u);
            const InflateCall& call = recorded.inflates[0];
            EXPECT_EQ(call.inputBytes, 5000u);
            EXPECT_EQ(call.outputRoom, 4995u);
            EXPECT_EQ(call.output, member.data);
            EXPECT_FALSE(call.asksForCountWritten) << "the exact size is not demanded";
            const size_t packed = packedDataOf(bytes, name);
            EXPECT_EQ(call.inputCopy,
                      std::vector<uint8_t>(bytes.begin() + packed, bytes.begin() + packed + 5000));
            if (fromMemory) {
                EXPECT_EQ(call.input, sources.inMemory + packed) << "the packed bytes were copied";
            }
            ASSERT_EQ(recorded.crcs.size(), 1u);
            EXPECT_EQ(recorded.crcs[0].bytes, member.data);
            EXPECT_EQ(recorded.crcs[0].count, 4995u);
        }
    }
}

// Streams that do not give exactly the declared bytes, and bytes that do not match their CRC-32:
// each gives null with its reason, from a file and from memory alike. A stream cut short or
// damaged is refused by the call; data running past the archive never reaches it; a CRC-32 is
// taken only of a member that inflated whole.
TEST(ZipInflateCalls, WrongStreamsAndCrcsGiveNull) {
    TempDir dir;
    const std::vector<uint8_t> sound = makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    const size_t header = centralHeaderOf(sound, "chunks.bin");
    const size_t data = packedDataOf(sound, "chunks.bin");
    struct Case {
        const char* what;
        size_t offset;  // of the 32-bit field or, with byte set, of the one byte changed
        uint32_t value;
        bool byte;
        size_t calls;  // to libdeflate_deflate_decompress
        libdeflate_result result;
        size_t crcs;
        const char* reason;
    };
    const Case cases[] = {
        {"stream cut short", header + 20, 4000, false, 1, LIBDEFLATE_BAD_DATA, 0, "damaged"},
        {"reserved block type", data, 0x07, true, 1, LIBDEFLATE_BAD_DATA, 0, "damaged"},
        {"declared size one too many", header + 24, 4996, false, 1, LIBDEFLATE_SHORT_OUTPUT, 0,
         "fewer bytes"},
        {"declared size one too few", header + 24, 4994, false, 1, LIBDEFLATE_INSUFFICIENT_SPACE, 0,
         "more bytes"},
        {"CRC field changed", header + 16, get32(sound, header + 16) ^ 1, false, 1,
         LIBDEFLATE_SUCCESS, 1, "fails its CRC check"},
        {"a literal byte changed", data + 100, sound[data + 100] ^ 0x40u, true, 1,
         LIBDEFLATE_SUCCESS, 1, "fails its CRC check"},
        {"packed data past the archive", header + 20,
         static_cast<uint32_t>(sound.size() - data + 1), false, 0, LIBDEFLATE_SUCCESS, 0,
         "truncated"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> modified = sound;
        if (c.byte) {
            modified[c.offset] = static_cast<uint8_t>(c.value);
        } else {
            put32(modified, c.offset, c.value);
        }
        Sources sources = openBoth(dir, modified);
        for (ZipFileSystem* zip : {sources.file.get(), sources.memory.get()}) {
            SCOPED_TRACE(std::string(c.what) +
                         (zip == sources.memory.get() ? " from memory" : " from a file"));
            Recorded recorded = getRecorded(*zip, "chunks.bin");
            EXPECT_EQ(recorded.member, nullptr);
            EXPECT_NE(std::string(getLastError()).find(c.reason), std::string::npos)
                << getLastError();
            EXPECT_NE(std::string(getLastError()).find("m.zip: chunks.bin "), std::string::npos)
                << getLastError();
            ASSERT_EQ(recorded.inflates.size(), c.calls);
            if (c.calls > 0) {
                EXPECT_EQ(recorded.inflates[0].result, c.result);
            }
            EXPECT_EQ(recorded.crcs.size(), c.crcs);
        }
    }
}
