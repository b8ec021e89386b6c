#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "TextureTestHelpers.h"
#include "support/TestFiles.h"
#include "textures/JpegLoader.h"

namespace {

// A 16 x 16 grey ramp written by cjpeg as a progressive file: its own script gives a grey image 6
// scans, each a pass over the picture.
std::string writeProgressiveGrey(const TempDir& dir) {
    std::string pgm = "P5\n16 16\n255\n";
    for (int i = 0; i < 256; ++i) {
        pgm += static_cast<char>(i);
    }
    writeFileText(dir.file("ramp.pgm"), pgm);
    const std::string path = dir.file("ramp.jpg");
    const CommandResult run = runCommand("cjpeg -progressive -outfile '" + path + "' '" +
                                         dir.file("ramp.pgm") + "' 2>&1");
    return run.status == 0 ? path : "";
}

// The file with its last scan (from its start-of-scan marker to the end-of-image marker) repeated
// until the file holds `scans` of them.
std::vector<uint8_t> withRepeatedLastScan(const std::vector<uint8_t>& file, int scans) {
    const std::vector<uint8_t> sos = {0xFF, 0xDA};
    std::vector<uint8_t>::const_iterator lastScan = file.end();
    int count = 0;
    for (auto at = file.begin();
         (at = std::search(at, file.end(), sos.begin(), sos.end())) != file.end(); ++at) {
        lastScan = at;
        ++count;
    }
    const std::vector<uint8_t> scan(lastScan, file.end() - 2);
    std::vector<uint8_t> repeated(file.begin(), file.end() - 2);
    for (; count < scans; ++count) {
        repeated.insert(repeated.end(), scan.begin(), scan.end());
    }
    repeated.push_back(0xFF);
    repeated.push_back(0xD9);
    return repeated;
}

std::unique_ptr<Texture> loadQuietly(const std::vector<uint8_t>& bytes) {
    JpegLoader loader;
    testing::internal::CaptureStderr();
    std::unique_ptr<Texture> texture = imagetest::decode(loader, bytes);
    testing::internal::GetCapturedStderr();
    return texture;
}

// Each scan costs a pass over the whole image, so a file that repeats scans without end would keep
// a large image's decode busy for minutes. An encoder's own progressive file still decodes, and a
// few repeated scans are tolerated as libjpeg tolerates them.
TEST(JpegScans, RepeatedScansBeyondWhatEncodersWriteGiveNull) {
    TempDir dir;
    const std::string path = writeProgressiveGrey(dir);
    ASSERT_NE(path, "") << "cjpeg could not write the fixture";
    const std::vector<uint8_t> progressive = readFileBytes(path);
    const ReferenceImage reference = djpegDecode(path);
    ASSERT_TRUE(reference.ok) << reference.error;

    std::unique_ptr<Texture> texture = loadQuietly(progressive);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(rowsTopFirst(*texture), reference.pixels);
    EXPECT_NE(loadQuietly(withRepeatedLastScan(progressive, 20)), nullptr);
    EXPECT_EQ(loadQuietly(withRepeatedLastScan(progressive, 400)), nullptr);
}

}  // namespace
