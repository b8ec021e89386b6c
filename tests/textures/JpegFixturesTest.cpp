#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "support/TestFiles.h"
#include "textures/JpegLoader.h"

namespace {

// Small JPEG files written by Pillow at test time.
std::string writeJpeg(const TempDir& dir, const std::string& name, const std::string& mode,
                      const std::string& size, const std::string& pixelList) {
    const std::string path = dir.file(name);
    const bool written = runPillowProgram(
        "from PIL import Image\n"
        "image = Image.new('" +
        mode + "', " + size +
        ")\n"
        "image.putdata(" +
        pixelList +
        ")\n"
        "image.save('" +
        path + "', quality=95, subsampling=0)\n");
    return written ? path : "";
}

std::unique_ptr<Texture> loadBytes(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FileData> file = fileDataFrom(bytes);
    testing::internal::CaptureStderr();
    std::unique_ptr<Texture> texture(JpegLoader().load(file.get()));
    testing::internal::GetCapturedStderr();
    return texture;
}

TEST(JpegFixtures, ColourPictureTopRowBecomesLastTextureRow) {
    TempDir dir;
    const std::string path =
        writeJpeg(dir, "quad.jpg", "RGB", "(2, 2)",
                  "[(250, 10, 10), (10, 250, 10), (10, 10, 250), (240, 240, 20)]");
    ASSERT_NE(path, "") << "Pillow could not write the fixture";
    ReferenceImage reference = djpegDecode(path);
    ASSERT_TRUE(reference.ok) << reference.error;
    FileData file(path.c_str());
    std::unique_ptr<Texture> texture(JpegLoader().load(&file));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getHeight(), 2);
    const std::vector<uint8_t> stored = rowsAsStored(*texture);
    // djpeg's rows come top first; the texture's row 1 is the picture's top row.
    EXPECT_TRUE(std::equal(stored.begin() + 6, stored.end(), reference.pixels.begin()));
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 6, reference.pixels.begin() + 6));
    // The colours survive the round trip roughly: the top-left pixel is mostly red.
    EXPECT_GT(stored[6], 200);
    EXPECT_LT(stored[7], 60);
}

TEST(JpegFixtures, GreyPictureGivesEqualRgbSamples) {
    TempDir dir;
    const std::string path =
        writeJpeg(dir, "grey.jpg", "L", "(3, 2)", "[0, 60, 120, 180, 240, 255]");
    ASSERT_NE(path, "") << "Pillow could not write the fixture";
    FileData file(path.c_str());
    std::unique_ptr<Texture> texture(JpegLoader().load(&file));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getNumComponents(), 3);
    ReferenceImage reference = djpegDecode(path);
    ASSERT_TRUE(reference.ok) << reference.error;
    EXPECT_TRUE(rowsTopFirst(*texture) == reference.pixels);
    const std::vector<uint8_t> stored = rowsAsStored(*texture);
    for (size_t i = 0; i < stored.size(); i += 3) {
        EXPECT_EQ(stored[i], stored[i + 1]);
        EXPECT_EQ(stored[i], stored[i + 2]);
    }
}

// libjpeg delivers a subsampled file several scanlines per read, and a progressive one only once
// its last scan is in; every scanline must still land in its own row, bottom first, down to the
// short last group of rows of an odd height.
TEST(JpegFixtures, EverySamplingAndOddSizeEqualsDjpeg) {
    struct Case {
        const char* name;
        const char* mode;
        const char* options;
    };
    const Case cases[] = {
        {"444.jpg", "RGB", "subsampling=0"},
        {"422.jpg", "RGB", "subsampling=1"},
        {"420.jpg", "RGB", "subsampling=2"},
        {"420_progressive.jpg", "RGB", "subsampling=2, progressive=True"},
        {"420_restarts.jpg", "RGB", "subsampling=2, restart_marker_rows=1"},
        {"grey.jpg", "L", "subsampling=0"},
        {"grey_progressive.jpg", "L", "progressive=True"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(runPillowProgram(
            "from PIL import Image\n"
            "ramp = Image.linear_gradient(\"L\").resize((37, 29))\n"
            "image = Image.merge(\"RGB\", (ramp, ramp.rotate(90), ramp.rotate(180)))\n"
            "image.convert(\"" +
            std::string(c.mode) + "\").save(\"" + path + "\", quality=90, " + c.options + ")\n"))
            << "Pillow could not write the fixture";
        const ReferenceImage reference = djpegDecode(path);
        ASSERT_TRUE(reference.ok) << reference.error;
        FileData file(path.c_str());
        std::unique_ptr<Texture> texture(JpegLoader().load(&file));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), 37);
        EXPECT_EQ(texture->getHeight(), 29);
        EXPECT_EQ(texture->getNumComponents(), 3);
        EXPECT_TRUE(rowsTopFirst(*texture) == reference.pixels);
    }
}

// Every error libjpeg raises must come back to the loader as null; the process goes on.
TEST(JpegFixtures, DataLibjpegRejectsGivesNull) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"start of image only", {0xFF, 0xD8}},
        {"start then end of image", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"a frame header cut short", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadBytes(c.bytes), nullptr);
    }
}

// Every prefix of a real file: libjpeg either gives up (null) or completes the picture to its
// full size; nothing in between and never a crash.
TEST(JpegFixtures, EveryPrefixGivesNullOrTheFullPicture) {
    TempDir dir;
    const std::string path = writeJpeg(dir, "stripes.jpg", "RGB", "(16, 16)",
                                       "[(x * 16 % 256, y * 16 % 256, 128) for y in range(16) "
                                       "for x in range(16)]");
    ASSERT_NE(path, "") << "Pillow could not write the fixture";
    const std::vector<uint8_t> bytes = readFileBytes(path);
    size_t firstComplete = 0;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        std::unique_ptr<Texture> texture =
            loadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        if (texture) {
            EXPECT_EQ(texture->getWidth(), 16);
            EXPECT_EQ(texture->getHeight(), 16);
            firstComplete = firstComplete == 0 ? length : firstComplete;
        } else {
            // Once the headers are complete, every longer cut gives a picture.
            EXPECT_EQ(firstComplete, 0u);
        }
    }
    EXPECT_GT(firstComplete, 0u);
    EXPECT_LT(firstComplete, bytes.size());
}

// A segment whose length runs past the end of the data: libjpeg skips it through the source,
// which must stop at the end (the sanitizer build sees any read beyond it). No frame follows, so
// there is no picture.
TEST(JpegFixtures, SegmentLongerThanTheDataGivesNull) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xFE, 0x10, 0x00};
    bytes.insert(bytes.end(), 20, 'c');
    EXPECT_EQ(loadBytes(bytes), nullptr);
}

// Warnings keep libjpeg's standard handling: the first of a decode is printed, later ones are
// not. Junk before a marker warns, and the cut-off entropy data then warns again.
TEST(JpegFixtures, OnlyTheFirstWarningIsPrinted) {
    TempDir dir;
    const std::string path = writeJpeg(dir, "warned.jpg", "RGB", "(16, 16)",
                                       "[(x * 16 % 256, 255 - y * 16, 64) for y in range(16) "
                                       "for x in range(16)]");
    ASSERT_NE(path, "") << "Pillow could not write the fixture";
    const std::vector<uint8_t> original = readFileBytes(path);
    // Three junk bytes between the start-of-image marker and the next one.
    std::vector<uint8_t> junked = original;
    junked.insert(junked.begin() + 2, 3, 0x01);
    const uint8_t scanMarker[] = {0xFF, 0xDA};
    auto scan = std::search(junked.begin(), junked.end(), scanMarker, scanMarker + 2);
    ASSERT_NE(scan, junked.end());
    junked.erase(scan + 30, junked.end());

    std::unique_ptr<FileData> file = fileDataFrom(junked);
    testing::internal::CaptureStderr();
    std::unique_ptr<Texture> texture(JpegLoader().load(file.get()));
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 16);
    EXPECT_EQ(texture->getHeight(), 16);
    EXPECT_NE(messages.find("3 extraneous bytes"), std::string::npos) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
}

// A frame header claiming 65500 x 65500 pixels describes more than any texture may hold.
TEST(JpegFixtures, HugeDeclaredSizeGivesNull) {
    TempDir dir;
    const std::string path = writeJpeg(dir, "small.jpg", "RGB", "(8, 8)", "[(1, 2, 3)] * 64");
    ASSERT_NE(path, "") << "Pillow could not write the fixture";
    std::vector<uint8_t> bytes = readFileBytes(path);
    const uint8_t frameMarker[] = {0xFF, 0xC0};
    auto frame = std::search(bytes.begin(), bytes.end(), frameMarker, frameMarker + 2);
    ASSERT_NE(frame, bytes.end());
    // Marker, length (2), precision (1), then height and width, big-endian.
    for (int field = 5; field <= 7; field += 2) {
        frame[field] = 0xFF;
        frame[field + 1] = 0xDC;
    }
    EXPECT_EQ(loadBytes(bytes), nullptr);
}

}  // namespace
