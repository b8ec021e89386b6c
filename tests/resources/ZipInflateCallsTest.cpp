// Watches the calls the ZIP source makes into zlib's inflate by standing in front of it: this
// program's inflate is found before the library's, records the call and passes it on.
#include <dlfcn.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZipTestArchives.h"
#include "resources/FileData.h"
#include "resources/ZipFileSystem.h"
#include "support/TestFiles.h"

namespace {

struct InflateCall {
    uInt inputBytes;
    uInt outputRoom;
    const Bytef* output;
    int flush;
};

std::vector<InflateCall>* recordedCalls = nullptr;

}  // namespace

extern "C" int inflate(z_streamp stream, int flush) {
    using InflateFunction = int (*)(z_streamp, int);
    static auto library = reinterpret_cast<InflateFunction>(dlsym(RTLD_NEXT, "inflate"));
    if (recordedCalls != nullptr) {
        recordedCalls->push_back({stream->avail_in, stream->avail_out, stream->next_out, flush});
    }
    return library(stream, flush);
}

// Stored deflate blocks make the compressed size exact: 4995 bytes in one block are 5000. The whole
// stream goes to inflate in one finishing call that writes straight into the member's own buffer,
// also where the local extra field is far longer than the directory's and the data must be read
// from behind it.
TEST(ZipInflateCalls, WholeStreamInOneFinishingCallIntoTheMembersBuffer) {
    TempDir dir;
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
    writeFileBytes(dir.file("c.zip"), bytes);

    testing::internal::CaptureStdout();
    ZipFileSystem zip(dir.file("c.zip"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(zip.entries.size(), 2u);
    for (const ZipEntry& entry : zip.entries) {
        SCOPED_TRACE(entry.name);
        const uint8_t* header = entry.header;
        ASSERT_EQ(header[20] | header[21] << 8 | header[22] << 16, 5000) << "compressed size";

        std::vector<InflateCall> calls;
        recordedCalls = &calls;
        std::unique_ptr<FileData> file(zip.getFile(entry.name));
        recordedCalls = nullptr;

        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->data), file->getLength()),
                  unzipBytes(dir.file("c.zip"), entry.name));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].inputBytes, 5000u);
        EXPECT_EQ(calls[0].outputRoom, 4995u);
        EXPECT_EQ(calls[0].output, file->data);
        EXPECT_EQ(calls[0].flush, Z_FINISH);
    }
}
