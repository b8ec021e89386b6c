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
    int flush;
    bool operator==(const InflateCall& other) const {
        return inputBytes == other.inputBytes && flush == other.flush;
    }
};

std::vector<InflateCall>* recordedCalls = nullptr;

}  // namespace

extern "C" int inflate(z_streamp stream, int flush) {
    using InflateFunction = int (*)(z_streamp, int);
    static auto library = reinterpret_cast<InflateFunction>(dlsym(RTLD_NEXT, "inflate"));
    if (recordedCalls != nullptr) {
        recordedCalls->push_back({stream->avail_in, flush});
    }
    return library(stream, flush);
}

// Stored deflate blocks make the compressed size exact: 4995 bytes in one block are 5000.
TEST(ZipInflateChunks, FiveThousandBytesGoIn2048And2048And904) {
    TempDir dir;
    runPython(dir, R"(
import zipfile, random
random.seed(5)
with zipfile.ZipFile('c.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=0) as z:
    z.writestr('chunks.bin', bytes(random.getrandbits(8) for _ in range(4995)))
)");
    testing::internal::CaptureStdout();
    ZipFileSystem zip(dir.file("c.zip"));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(zip.entries.size(), 1u);
    const uint8_t* header = zip.entries[0].header;
    ASSERT_EQ(header[20] | header[21] << 8 | header[22] << 16, 5000) << "compressed size";

    std::vector<InflateCall> calls;
    recordedCalls = &calls;
    std::unique_ptr<FileData> file(zip.getFile("chunks.bin"));
    recordedCalls = nullptr;

    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->data), file->getLength()),
              unzipBytes(dir.file("c.zip"), "chunks.bin"));
    std::vector<InflateCall> expected = {
        {2048, Z_PARTIAL_FLUSH}, {2048, Z_PARTIAL_FLUSH}, {904, Z_FINISH}};
    EXPECT_EQ(calls, expected);
}
