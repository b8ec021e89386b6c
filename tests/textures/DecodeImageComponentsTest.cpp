// Each component count decodeImage is asked for, against the image's own decode converted here,
// and against stb_image given the same req_comp where it decodes the file as we do; the grey of a
// colour JPEG against djpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "embers/Image.h"
#include "support/TestFiles.h"
#include "tests/textures/ImageApiHelpers.h"

using imageapi::bytesOf;
using imageapi::converted;
using imageapi::corpusImage;

namespace {

struct OwnComponents {
    const char* path;
    // What the file holds, as decodeImage gives it with components 0.
    int own;
};

// Every pixel path of every format: BMP of each depth and both run-length forms, TGA of each type
// raw and run-length, PNG of each colour type (low depths, 16 bits, interlaced), JPEG colour and
// grey, the plain forms of DDS and KTX.
const OwnComponents files[] = {
    {"bmp/g/pal1.bmp", 3},
    {"bmp/g/pal4.bmp", 3},
    {"bmp/g/pal4rle.bmp", 3},
    {"bmp/g/pal8.bmp", 3},
    {"bmp/g/pal8rle.bmp", 3},
    {"bmp/g/rgb24.bmp", 3},
    {"bmp/g/rgb32.bmp", 4},
    {"tga/200x32_l_bl_raw.tga", 1},
    {"tga/200x32_l_tl_rle.tga", 1},
    {"tga/200x32_la_bl_raw.tga", 2},
    {"tga/200x32_la_tl_rle.tga", 2},
    {"tga/200x32_p_bl_raw.tga", 3},
    {"tga/200x32_p_tl_rle.tga", 3},
    {"tga/200x32_rgb_bl_raw.tga", 3},
    {"tga/200x32_rgb_tl_rle.tga", 3},
    {"tga/200x32_rgba_bl_raw.tga", 4},
    {"tga/200x32_rgba_tl_rle.tga", 4},
    {"png/basn0g01.png", 1},
    {"png/basn0g16.png", 1},
    {"png/basn2c08.png", 3},
    {"png/basn2c16.png", 3},
    {"png/basn3p02.png", 3},
    {"png/basn3p08.png", 3},
    {"png/basn4a08.png", 2},
    {"png/basn4a16.png", 2},
    {"png/basn6a08.png", 4},
    {"png/basn6a16.png", 4},
    {"png/ibasn2c08.png", 3},
    {"png/ibasn3p08.png", 3},
    {"png/ibasn4a08.png", 2},
    {"png/ibasn6a08.png", 4},
    {"jpeg/hopper.jpg", 3},
    {"jpeg/hopper_gray.jpg", 1},
    {"dds/uncompressed_rgb.dds", 4},
    {"dds/argb-32bpp_MipMaps-1.dds", 4},
    {"dds/bgr15.dds", 3},
    {"dds-dx10/DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", 4},
    {"ktx/r8g8b8a8-unorm-256.ktx2", 4},
    {"ktx/b8g8r8a8-unorm-zstd.ktx2", 4},
};

std::string nameOf(const char* path) {
    const std::string full(path);
    return full.substr(full.rfind('/') + 1);
}

bool isJpeg(const char* path) {
    return std::string(path).rfind("jpeg/", 0) == 0;
}

// 16-bit colour samples are weighed into grey before they are cut to 8 bits, so the converted
// 8-bit samples may differ by one; a test of their own holds these.
bool greyOfSixteenBitColour(const char* path, int own, int components) {
    return std::string(path).find("16.png") != std::string::npos && own >= 3 && components <= 2;
}

// What a JPEG is in grey, by its luma: djpeg's -grayscale decode, bottom row first.
std::vector<uint8_t> djpegGrey(const char* path, uint32_t width) {
    const CommandResult pgm =
        runCommand("djpeg -grayscale -pnm '" + corpusDir() + "/images/" + path + "' 2>/dev/null");
    // P5, the width and height, 255, then the samples after one white-space byte.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        at = pgm.output.find_first_of(" \n", at) + 1;
    }
    const std::vector<uint8_t> topFirst(pgm.output.begin() + static_cast<std::ptrdiff_t>(at),
                                        pgm.output.end());
    return imageapi::rowsReversed(topFirst, width);
}

}  // namespace

// Converted as the rows are decoded, each count gives exactly the own decode converted after it,
// save the grey of a colour JPEG, which is its luma.
TEST(DecodeImageComponents, EachCountIsTheOwnDecodeConverted) {
    for (const OwnComponents& file : files) {
        SCOPED_TRACE(file.path);
        const std::vector<uint8_t> bytes = corpusImage(file.path);
        const embers::Result<embers::Image> own = embers::decodeImage(bytes, nameOf(file.path));
        ASSERT_TRUE(own.ok()) << own.error().message;
        ASSERT_EQ(own->components(), file.own);
        const std::vector<uint8_t> ownPixels = bytesOf(own->pixels());
        for (int components = 1; components <= 4; ++components) {
            if (greyOfSixteenBitColour(file.path, file.own, components)) {
                continue;
            }
            SCOPED_TRACE(components);
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, nameOf(file.path), components);
            ASSERT_TRUE(image.ok()) << image.error().message;
            EXPECT_EQ(image->components(), components);
            EXPECT_EQ(image->width(), own->width());
            EXPECT_EQ(image->height(), own->height());
            const bool lumaOfColour = isJpeg(file.path) && file.own == 3 && components <= 2;
            const std::vector<uint8_t> expected =
                lumaOfColour ? converted(djpegGrey(file.path, own->width()), 1, components)
                             : converted(ownPixels, file.own, components);
            EXPECT_EQ(bytesOf(image->pixels()), expected);
        }
    }
}

// stb_image decodes these files exactly as we do, so its req_comp conversion must give our bytes
// for every count: the same weights for grey, the same opaque alpha. (It reads no run-length BMP
// and no DDS or KTX, its 32-bit BMP reading makes an all-zero alpha opaque, and its JPEG decoder is
// its own; those files are left to the test above.)
TEST(DecodeImageComponents, StbImageGivesTheSameBytesForEveryCount) {
    for (const OwnComponents& file : files) {
        const std::string path(file.path);
        if (isJpeg(file.path) || path.rfind("dds", 0) == 0 || path.rfind("ktx", 0) == 0 ||
            path == "bmp/g/rgb32.bmp" || path.find("rle.bmp") != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(file.path);
        const std::vector<uint8_t> bytes = corpusImage(file.path);
        for (int components = 1; components <= 4; ++components) {
            if (greyOfSixteenBitColour(file.path, file.own, components)) {
                continue;
            }
            SCOPED_TRACE(components);
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, nameOf(file.path), components);
            ASSERT_TRUE(image.ok()) << image.error().message;
            const std::vector<uint8_t> stb = imageapi::stbDecode(bytes, components);
            ASSERT_FALSE(stb.empty());
            EXPECT_EQ(bytesOf(image->pixels()), stb);
        }
    }
}

// The grey of 16-bit colour: the same weights over the 16-bit samples stb_image reads, rounded as
// libpng rounds at that depth, then cut to the high byte; alpha cut the same way.
TEST(DecodeImageComponents, GreyOfSixteenBitColourIsWeighedBeforeTheCut) {
    for (const char* path : {"png/basn2c16.png", "png/basn6a16.png", "png/ibasn6a16.png"}) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = corpusImage(path);
        int stored = 0;
        const std::vector<uint16_t> samples = imageapi::stbDecode16(bytes, &stored);
        ASSERT_FALSE(samples.empty());
        std::vector<uint8_t> greyAlpha;
        for (std::size_t i = 0; i + stored <= samples.size(); i += stored) {
            const uint32_t weighed =
                (samples[i] * 77u + samples[i + 1] * 150u + samples[i + 2] * 29u + 128) >> 8;
            greyAlpha.push_back(static_cast<uint8_t>(weighed >> 8));
            greyAlpha.push_back(stored == 4 ? static_cast<uint8_t>(samples[i + 3] >> 8) : 255);
        }
        for (int components : {1, 2}) {
            SCOPED_TRACE(components);
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, path, components);
            ASSERT_TRUE(image.ok()) << image.error().message;
            EXPECT_EQ(bytesOf(image->pixels()), converted(greyAlpha, 2, components));
        }
    }
}

// libpng weighs colour in linear light when the file's gamma is not its display's; the grey asked
// for comes from the stored samples all the same, as for every other format. The file is
// basn2c08.png with its gAMA chunk of 1.0 turned into one of 1/2.2.
TEST(DecodeImageComponents, PngGammaLeavesTheGreyWeightsAlone) {
    std::vector<uint8_t> withGamma = corpusImage("png/basn2c08.png");
    const std::string text(withGamma.begin(), withGamma.end());
    const std::size_t type = text.find("gAMA");
    ASSERT_NE(type, std::string::npos);
    // 45455 big-endian, then the chunk's CRC-32 over its type and that data.
    const uint8_t gamma[8] = {0, 0, 0xB1, 0x8F, 0x0B, 0xFC, 0x61, 0x05};
    std::copy(gamma, gamma + 8, withGamma.begin() + static_cast<std::ptrdiff_t>(type + 4));
    const embers::Result<embers::Image> own = embers::decodeImage(withGamma, "gamma.png");
    ASSERT_TRUE(own.ok()) << own.error().message;
    const embers::Result<embers::Image> grey = embers::decodeImage(withGamma, "gamma.png", 1);
    ASSERT_TRUE(grey.ok()) << grey.error().message;
    EXPECT_EQ(grey->warning(), "");
    EXPECT_EQ(bytesOf(grey->pixels()), converted(bytesOf(own->pixels()), 3, 1));
}
