// A decode that completes but not cleanly says so in its result: what was missing, and what was
// made up in its place. The framework's loaders keep their results and log lines as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "embers/Image.h"
#include "resources/Errors.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/ImageApiHelpers.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/JpegLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

// What the log sink receives while it is installed.
std::string logged;

void keepMessage(LogStream, const char* message) {
    logged += message;
}

class ImageWarnings : public ::testing::Test {
  protected:
    void SetUp() override {
        logged.clear();
        setLogSink(keepMessage);
    }
    void TearDown() override { setLogSink(defaultLogSink); }
};

bool has(const std::string& text, const std::string& words) {
    return text.find(words) != std::string::npos;
}

// An 8-bit BMP of 2 x 1 pixels whose file ends four palette entries in: three colours, then the
// one row of pixels (indices 0 and 1), which the palette also reads as its fourth entry.
// coloursUsed 0 promises all 256 colours.
std::vector<uint8_t> shortPaletteBmp(uint32_t coloursUsed) {
    using imagetest::put16;
    using imagetest::put32;
    std::vector<uint8_t> bmp = {'B', 'M'};
    // File size, reserved, pixel offset (the three entries after the headers), header size,
    // width, height, planes, depth, compression, image size, resolutions, colours.
    for (uint32_t field : {70u, 0u, 66u, 40u, 2u, 1u}) {
        put32(bmp, field);
    }
    put16(bmp, 1);
    put16(bmp, 8);
    for (uint32_t field : {0u, 0u, 0u, 0u, coloursUsed, 0u}) {
        put32(bmp, field);
    }
    // Entries 0 to 2 (B, G, R, 0), then the one row: indices 0 and 1 and its padding.
    const std::vector<uint8_t> rest = {30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0, 0, 1, 0, 0};
    bmp.insert(bmp.end(), rest.begin(), rest.end());
    return bmp;
}

// A colour-mapped TGA of 2 x 1 pixels whose map of mapLength entries of entryBits each is
// followed by the indices given.
std::vector<uint8_t> mappedTga(int mapLength, int entryBits, const std::vector<uint8_t>& indices) {
    using imagetest::put16;
    // No image ID, a colour map, colour-mapped, the map from entry 0.
    std::vector<uint8_t> tga = {0, 1, 1, 0, 0};
    put16(tga, static_cast<uint32_t>(mapLength));
    tga.push_back(static_cast<uint8_t>(entryBits));
    // Origin, width 2, height 1, 8 bits a pixel, bottom left first.
    for (uint32_t field : {0u, 0u, 2u, 1u}) {
        put16(tga, field);
    }
    tga.push_back(8);
    tga.push_back(0);
    const int entryBytes = (entryBits + 7) / 8;
    for (int i = 0; i < mapLength * entryBytes; ++i) {
        tga.push_back(static_cast<uint8_t>(100 + i));
    }
    tga.insert(tga.end(), indices.begin(), indices.end());
    return tga;
}

}  // namespace

// The corpus's truncated JPEG: every row, a warning that the data ends early, and no log line
// from the new API.
TEST_F(ImageWarnings, JpegThatEndsEarlyGivesEveryRowAndSaysSo) {
    const std::vector<uint8_t> bytes = corpusImage("jpeg/truncated_jpeg.jpg");
    const embers::Result<embers::Image> image = embers::decodeImage(bytes, "truncated_jpeg.jpg");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width(), 100u);
    EXPECT_EQ(image->height(), 100u);
    EXPECT_EQ(image->pixels().size, 100u * 100u * 3u);
    EXPECT_TRUE(has(image->warning(),
                    "truncated_jpeg.jpg: truncated: the data ends before its "
                    "end-of-image marker"))
        << image->warning();
    EXPECT_EQ(logged, "");
}

// A JPEG cut in the middle of its scan: libjpeg makes the missing rows up and warns, and the
// result tells both. The loader keeps its one log line, libjpeg's warning, and its texture is the
// same one.
TEST_F(ImageWarnings, JpegCutInItsScanTellsLibjpegsWarningToo) {
    std::vector<uint8_t> bytes = corpusImage("jpeg/hopper.jpg");
    bytes.resize(bytes.size() / 2);
    const embers::Result<embers::Image> image = embers::decodeImage(bytes, "cut.jpg");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->height(), 128u);
    EXPECT_TRUE(has(image->warning(), "cut.jpg: truncated"));
    EXPECT_TRUE(
        has(image->warning(), "; cut.jpg: Corrupt JPEG data: premature end of data segment"))
        << image->warning();
    EXPECT_EQ(logged, "");

    JpegLoader loader;
    const std::unique_ptr<Texture> loaded = imagetest::decode(loader, bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(logged, "Corrupt JPEG data: premature end of data segment\n");
    EXPECT_EQ(imagetest::storedBytes(*loaded), bytesOf(image->pixels()));
}

// libpng's benign errors: an ancillary chunk whose CRC is wrong is skipped with a warning, which
// the result carries (and the loader still logs).
TEST_F(ImageWarnings, PngBenignErrorsAreWarnings) {
    std::vector<uint8_t> bytes = corpusImage("png/basn2c08.png");
    const std::size_t gama = std::string(bytes.begin(), bytes.end()).find("gAMA");
    ASSERT_NE(gama, std::string::npos);
    bytes[gama + 8] ^= 0xFF;  // the first byte of the chunk's CRC
    const embers::Result<embers::Image> image = embers::decodeImage(bytes, "crc.png");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->warning(), "crc.png: gAMA: CRC error");
    EXPECT_EQ(logged, "");
    PngLoader loader;
    EXPECT_NE(imagetest::decode(loader, bytes), nullptr);
    EXPECT_EQ(logged, "libpng warning: gAMA: CRC error\n");
}

// A DDS file that the lenient reader completes with zeros, block data and plain alike: the result
// counts the bytes made up.
TEST_F(ImageWarnings, DdsDataCompletedWithZerosIsCounted) {
    DdsFile blocks;
    blocks.width = 8;
    blocks.height = 8;
    blocks.pixelFlags = ddsPixelFourCC;
    blocks.fourCC = "DXT1";
    blocks.data.assign(32 - 5, 0x11);
    DdsFile plain;
    plain.width = 2;
    plain.height = 2;
    plain.pixelFlags = 0x40;
    plain.bitCount = 24;
    plain.data.assign(2 * 8 - 3, 0x22);
    for (const DdsFile* dds : {&blocks, &plain}) {
        const embers::Result<embers::Image> image = embers::decodeImage(dds->bytes(), "short.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        const std::string missing = dds == &blocks ? "5" : "3";
        EXPECT_EQ(image->warning(), "short.dds: truncated: the last " + missing +
                                        " bytes of its image data are missing and read as zeros");
    }
    plain.data.assign(2 * 8, 0x22);
    const embers::Result<embers::Image> whole = embers::decodeImage(plain.bytes(), "whole.dds");
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->warning(), "");
    // A linear size short of the top level's 32 bytes of blocks: the file's bytes past it stay
    // unread.
    blocks.data.assign(32, 0x11);
    blocks.linearSize = 24;
    const embers::Result<embers::Image> linear = embers::decodeImage(blocks.bytes(), "linear.dds");
    ASSERT_TRUE(linear.ok()) << linear.error().message;
    EXPECT_EQ(linear->warning(),
              "linear.dds: its header's linear size of 24 bytes leaves the last "
              "8 bytes of its levels unread, and they read as zeros");
    EXPECT_EQ(bytesOf(linear->level(0, 0)).back(), 0);
}

// A BMP whose palette the file cuts short of the colours its header promises; one that promises
// no more than it holds is clean.
TEST_F(ImageWarnings, BmpPaletteCutShortOfItsColours) {
    const embers::Result<embers::Image> promisedAll =
        embers::decodeImage(shortPaletteBmp(0), "p.bmp");
    ASSERT_TRUE(promisedAll.ok()) << promisedAll.error().message;
    EXPECT_EQ(promisedAll->warning(),
              "p.bmp: truncated in the palette: 4 of its 256 colours are there, the rest black");
    EXPECT_EQ(bytesOf(promisedAll->pixels()), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    const embers::Result<embers::Image> promisedTwo =
        embers::decodeImage(shortPaletteBmp(2), "p.bmp");
    ASSERT_TRUE(promisedTwo.ok());
    EXPECT_EQ(promisedTwo->warning(), "");
}

// TGA colour maps: one of an entry size the reader cannot read leaves every pixel black; an index
// past a short map gives a black pixel. Each says so; a map that covers its indices is clean.
TEST_F(ImageWarnings, TgaColourMapsThatLeavePixelsBlack) {
    const struct {
        const char* what;
        std::vector<uint8_t> tga;
        std::string warning;
    } cases[] = {
        {"8-bit entries", mappedTga(2, 8, {0, 1}),
         "m.tga: colour-map entries of 8 bits cannot be read; every pixel is black"},
        {"index past the map", mappedTga(2, 24, {1, 5}),
         "m.tga: colour-map index 5 lies beyond the map's 2 entries; its pixels are black"},
        {"indices in the map", mappedTga(2, 24, {1, 0}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const embers::Result<embers::Image> image = embers::decodeImage(c.tga, "m.tga");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->warning(), c.warning);
    }
}
