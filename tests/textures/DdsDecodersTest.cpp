#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DdsBuilder.h"
#include "PngReference.h"
#include "textures/DdsLoader.h"

namespace {

std::unique_ptr<Texture> loadDds(const DdsFile& dds) {
    std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
    return std::unique_ptr<Texture>(DdsLoader().load(file.get()));
}

DdsFile uncompressed(uint32_t width, uint32_t height, uint32_t bitCount,
                     std::vector<uint8_t> data) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.bitCount = bitCount;
    dds.data = std::move(data);
    return dds;
}

struct PixelCase {
    const char* what;
    DdsFile dds;
    int components;
    int format;
    std::vector<uint8_t> pixels;  // as stored, row 0 = the file's first row
};

DdsFile eightBit(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    // 2 x 2 pixels, rows padded to 4 bytes in the file.
    DdsFile dds = uncompressed(2, 2, 8, {10, 20, 0, 0, 30, 40, 0, 0});
    dds.redMask = red;
    dds.greenMask = green;
    dds.blueMask = blue;
    dds.alphaMask = alpha;
    return dds;
}

DdsFile sixteenBit(std::vector<uint8_t> data, uint32_t width = 1) {
    DdsFile dds = uncompressed(width, 1, 16, std::move(data));
    dds.redMask = 0xF800;
    dds.greenMask = 0x07E0;
    dds.blueMask = 0x001F;
    return dds;
}

std::vector<PixelCase> pixelCases() {
    std::vector<PixelCase> cases;
    // 3 pixels of 24 bits: 9 bytes and 3 of padding per row; blue, green, red become RGB.
    cases.push_back({"24-bit rows padded to 4 bytes",
                     uncompressed(3, 2, 24, {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE}),
                     3,
                     GL_RGB,
                     {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}});
    DdsFile withAlpha = uncompressed(2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8});
    withAlpha.pixelFlags = ddsPixelAlpha;
    cases.push_back({"32-bit with alpha", withAlpha, 4, GL_RGBA, {3, 2, 1, 4, 7, 6, 5, 8}});
    cases.push_back({"8-bit red",
                     eightBit(0xFF, 0, 0, 0),
                     3,
                     GL_RGB,
                     {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0}});
    cases.push_back({"8-bit green",
                     eightBit(0, 0xFF, 0, 0),
                     3,
                     GL_RGB,
                     {0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0}});
    cases.push_back({"8-bit blue",
                     eightBit(0, 0, 0xFF, 0),
                     3,
                     GL_RGB,
                     {0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40}});
    cases.push_back({"8-bit alpha", eightBit(0, 0, 0, 0xFF), 1, GL_ALPHA, {10, 20, 30, 40}});
    // 0xFFFF is white; red 16 of 31 scales to 16 * 255 / 31 = 131, green 32 of 63 to 129.
    cases.push_back({"16-bit 5-6-5",
                     sixteenBit({0xFF, 0xFF, 0x00, 0x84}, 2),
                     3,
                     GL_RGB,
                     {255, 255, 255, 131, 129, 0}});
    DdsFile noGreen = sixteenBit({0xFF, 0xFF, 0, 0});
    noGreen.greenMask = 0;
    cases.push_back({"16-bit without a green mask", noGreen, 3, GL_RGB, {255, 0, 255}});
    // A field of 8 bits is the widest allowed; 0xAB5C splits into 0xAB, 5 of 15 and 12 of 15.
    DdsFile byteWide = sixteenBit({0x5C, 0xAB, 0, 0});
    byteWide.redMask = 0xFF00;
    byteWide.greenMask = 0x00F0;
    byteWide.blueMask = 0x000F;
    cases.push_back({"16-bit with an 8-bit field", byteWide, 3, GL_RGB, {0xAB, 85, 204}});
    // One pixel per row: 2 bytes of pixel and 2 of padding, which must not be read as pixels.
    DdsFile paddedSixteen = sixteenBit({0xFF, 0xFF, 0xEE, 0xEE, 0x00, 0xF8, 0xEE, 0xEE});
    paddedSixteen.height = 2;
    cases.push_back(
        {"16-bit rows padded to 4 bytes", paddedSixteen, 3, GL_RGB, {255, 255, 255, 255, 0, 0}});
    // A volume of three 2 x 1 slices: the texture holds the first.
    DdsFile volume = eightBit(0, 0, 0, 0xFF);
    volume.height = 1;
    volume.flags |= ddsDepthPresent;
    volume.depth = 3;
    volume.data = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};
    cases.push_back({"alpha volume keeps its first slice", volume, 1, GL_ALPHA, {1, 2}});
    // A file cut after one row: what it does not hold is zero.
    DdsFile cut = uncompressed(1, 3, 24, {7, 8, 9, 0, 10});
    cases.push_back({"short data is zero", cut, 3, GL_RGB, {9, 8, 7, 0, 0, 10, 0, 0, 0}});
    return cases;
}

TEST(DdsDecoders, UncompressedPixelForms) {
    for (const PixelCase& c : pixelCases()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Texture> texture = loadDds(c.dds);
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(texture->isCompressed());
        EXPECT_EQ(texture->getWidth(), static_cast<int>(c.dds.width));
        EXPECT_EQ(texture->getHeight(), static_cast<int>(c.dds.height));
        EXPECT_EQ(texture->getNumComponents(), c.components);
        EXPECT_EQ(texture->getFormat(), c.format);
        EXPECT_EQ(rowsAsStored(*texture), c.pixels);
    }
}

struct CompressedCase {
    const char* what;
    DdsFile dds;
    GLenum format;
    int components;
    int levels;
    size_t dataBytes;
};

DdsFile compressed(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipMapCount,
                   size_t dataBytes) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.mipMapCount = mipMapCount;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = fourCC;
    // A few bytes more than the levels take: they must not be read.
    dds.data = countingBytes(dataBytes + 5);
    return dds;
}

std::vector<CompressedCase> compressedCases() {
    std::vector<CompressedCase> cases;
    const size_t dxt1Chain = 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8;
    cases.push_back({"256 x 256 DXT1, 9 levels, no linear size",
                     compressed("DXT1", 256, 256, 9, dxt1Chain), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3,
                     9, dxt1Chain});
    DdsFile withLinear = compressed("DXT1", 256, 256, 9, dxt1Chain);
    withLinear.linearSize = 32768;
    cases.push_back({"256 x 256 DXT1, 9 levels, linear size", withLinear,
                     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 9, dxt1Chain});
    DdsFile dxt1Alpha = compressed("DXT1", 8, 8, 1, 32);
    dxt1Alpha.pixelFlags |= ddsPixelAlpha;
    cases.push_back({"DXT1 with alpha keeps 3 components", dxt1Alpha,
                     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 1, 32});
    cases.push_back({"4 x 4 DXT5, 3 levels of one block", compressed("DXT5", 4, 4, 3, 48),
                     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 3, 48});
    cases.push_back({"DXT3 without a mip-map count", compressed("DXT3", 8, 4, 0, 32),
                     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 0, 32});
    cases.push_back({"8 x 2 DXT5, 4 levels", compressed("DXT5", 8, 2, 4, 32 + 16 + 16 + 16),
                     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 80});
    return cases;
}

TEST(DdsDecoders, CompressedBlocksAreKeptAsStored) {
    for (const CompressedCase& c : compressedCases()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Texture> texture = loadDds(c.dds);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->isCompressed());
        EXPECT_EQ(texture->getFormat(), static_cast<int>(c.format));
        EXPECT_EQ(texture->getNumComponents(), c.components);
        EXPECT_EQ(texture->getNumLevels(), c.levels);
        EXPECT_TRUE(
            std::equal(c.dds.data.begin(), c.dds.data.begin() + c.dataBytes, texture->getData()));
    }
}

// The FourCC flag decides before the bit count: writers leave the uncompressed fields of a
// compressed file as they please, and a bit count of 8 or 16 with masks must not turn DXT blocks
// into pixels.
TEST(DdsDecoders, TheFourCCFlagDecidesBeforeTheBitCount) {
    const struct {
        uint32_t bitCount;
        uint32_t redMask;
        uint32_t greenMask;
        uint32_t blueMask;
        uint32_t alphaMask;
    } fields[] = {{16, 0xF800, 0x07E0, 0x001F, 0},
                  {8, 0xFF, 0, 0, 0},
                  {8, 0, 0, 0, 0xFF},
                  {24, 0xFF0000, 0xFF00, 0xFF, 0}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.bitCount);
        DdsFile dds = compressed("DXT1", 8, 4, 1, 16);
        dds.bitCount = f.bitCount;
        dds.redMask = f.redMask;
        dds.greenMask = f.greenMask;
        dds.blueMask = f.blueMask;
        dds.alphaMask = f.alphaMask;
        std::unique_ptr<Texture> texture = loadDds(dds);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->isCompressed());
        EXPECT_EQ(texture->getFormat(), static_cast<int>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
        EXPECT_EQ(texture->getNumComponents(), 3);
        EXPECT_TRUE(std::equal(dds.data.begin(), dds.data.begin() + 16, texture->getData()));

        DdsFile cube = dds;
        cube.caps = ddsCapsTextureComplex;
        cube.caps2 = ddsCubeMap | ddsFacePositiveX;
        std::unique_ptr<FileData> file = fileDataFrom(cube.bytes());
        Texture* faces[6] = {};
        ASSERT_TRUE(DdsLoader().loadCubemap(file.get(), faces));
        std::unique_ptr<Texture> face(faces[0]);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->isCompressed());
        EXPECT_TRUE(std::equal(dds.data.begin(), dds.data.begin() + 16, face->getData()));
    }
}

// The bytes the file does not supply are zero, not whatever the allocation held.
TEST(DdsDecoders, CompressedDataMissingFromTheFileIsZero) {
    DdsFile dds = compressed("DXT5", 16, 16, 1, 0);
    dds.data = countingBytes(100);
    std::unique_ptr<Texture> texture = loadDds(dds);
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> expected = dds.data;
    expected.resize(16 * 16, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texture->getData()));
}

// A linear size smaller than the top level's blocks must not let an upload, which walks the
// levels by their block sizes, read past the data: the block covers the whole walk, zero beyond
// the bytes read.
TEST(DdsDecoders, TooSmallLinearSizeStillCoversEveryUploadedLevel) {
    DdsFile dds = compressed("DXT1", 8, 8, 2, 0);
    dds.linearSize = 8;
    dds.data = countingBytes(64);
    std::unique_ptr<Texture> texture = loadDds(dds);
    ASSERT_NE(texture, nullptr);
    // Read: the 8 bytes of the linear size plus the 8 of level 1. Walked by an upload: 32 + 8.
    std::vector<uint8_t> expected(dds.data.begin(), dds.data.begin() + 16);
    expected.resize(40, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), texture->getData()));
}

TEST(DdsDecoders, RefusedFilesGiveNull) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    const std::vector<uint8_t> valid = uncompressed(1, 1, 24, {1, 2, 3, 0}).bytes();
    std::vector<uint8_t> badMagic = valid;
    badMagic[3] = 'X';
    cases.push_back({"wrong magic", badMagic});
    cases.push_back({"header cut short", {valid.begin(), valid.begin() + 127}});
    cases.push_back({"magic only", {'D', 'D', 'S', ' '}});
    cases.push_back({"empty", {}});
    cases.push_back({"32 bits without alpha", uncompressed(1, 1, 32, {1, 2, 3, 4}).bytes()});
    cases.push_back({"8 bits without a known mask", eightBit(0xFF00, 0, 0, 0).bytes()});
    cases.push_back({"12 bits", uncompressed(1, 1, 12, {1, 2, 3, 4}).bytes()});
    DdsFile wideMask = sixteenBit({1, 2, 0, 0});
    wideMask.redMask = 0xFF80;
    cases.push_back({"16-bit mask of 9 bits", wideMask.bytes()});
    for (const char* fourCC : {"DXT2", "DXT4", "DX10", "ATI3"}) {
        cases.push_back({fourCC, compressed(fourCC, 4, 4, 1, 16).bytes()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::unique_ptr<FileData> file = fileDataFrom(c.second);
        EXPECT_EQ(std::unique_ptr<Texture>(DdsLoader().load(file.get())), nullptr);
    }
}

// Sizes no texture could hold, or arithmetic that would overflow, give null without trying to
// allocate or read them.
TEST(DdsDecoders, LyingHeadersGiveNull) {
    struct Case {
        const char* what;
        DdsFile dds;
    };
    std::vector<Case> cases;
    DdsFile alpha = uncompressed(1, 1, 32, {1, 2, 3, 4});
    alpha.pixelFlags = ddsPixelAlpha;
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {0xFFFFFFFF, 1}, {1, 0x80000000}, {65536, 65536}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& size : sizes) {
        DdsFile big = alpha;
        big.width = size.first;
        big.height = size.second;
        cases.push_back({"uncompressed size", big});
        for (DdsFile single : {eightBit(0xFF, 0, 0, 0), eightBit(0, 0, 0, 0xFF), sixteenBit({})}) {
            single.width = size.first;
            single.height = size.second;
            cases.push_back({"single-channel, alpha or 16-bit size", single});
        }
        DdsFile blocks = compressed("DXT5", size.first, size.second, 1, 16);
        cases.push_back({"compressed size", blocks});
    }
    cases.push_back({"mip-map count 2^32 - 1", compressed("DXT1", 4, 4, 0xFFFFFFFF, 8)});
    cases.push_back({"mip-map count 2^31", compressed("DXT5", 4, 4, 0x80000000, 16)});
    DdsFile linear = compressed("DXT1", 4, 4, 1, 8);
    linear.linearSize = 0xFFFFFFFF;
    cases.push_back({"linear size 2^32 - 1", linear});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadDds(c.dds), nullptr);
    }
}

}  // namespace

namespace {

// The upper bytes of the height (offsets 12-15), width (16-19), linear size (20-23) and mip-map
// count (28-31) make sizes that are legal but only cost time; the top byte at 0x7F and above
// tests the huge ones.
bool legalButSlowSize(size_t offset, uint8_t value) {
    const size_t byteOfField = offset % 4;
    const bool sizeField = (offset >= 12 && offset < 24) || (offset >= 28 && offset < 32);
    return sizeField && byteOfField != 0 && (byteOfField != 3 || value < 0x7F);
}

// Any header byte set to a few telling values, through both entries: whatever comes back must
// fit the sizes it claims (the sanitizer build sees any access beyond them).
TEST(DdsDecoders, EveryHeaderByteChangedStaysInBounds) {
    DdsFile cube;
    cube.caps = ddsCapsTextureComplex;
    cube.caps2 = ddsCubeMap | ddsAllFaces;
    cube.width = 8;
    cube.height = 4;
    cube.mipMapCount = 2;
    cube.pixelFlags = ddsPixelAlpha;
    cube.bitCount = 32;
    cube.data = countingBytes(600);
    DdsFile blocks = cube;
    blocks.pixelFlags = ddsPixelFourCC;
    blocks.fourCC = "DXT1";
    for (const DdsFile& base : {cube, blocks}) {
        const std::vector<uint8_t> original = base.bytes();
        for (size_t offset = 4; offset < 128; ++offset) {
            for (uint8_t value : {0x00, 0x01, 0x08, 0x10, 0x18, 0x20, 0x7F, 0x80, 0xFF}) {
                if (legalButSlowSize(offset, value)) {
                    continue;
                }
                std::vector<uint8_t> bytes = original;
                bytes[offset] = value;
                std::unique_ptr<FileData> file = fileDataFrom(bytes);
                std::unique_ptr<Texture> texture(DdsLoader().load(file.get()));
                if (texture) {
                    // A texture handed out always has its pixels.
                    ASSERT_NE(texture->getData(), nullptr);
                    if (!texture->isCompressed()) {
                        // Reads every byte the texture claims to hold.
                        EXPECT_FALSE(rowsAsStored(*texture).empty());
                    }
                }
                Texture* faces[6] = {};
                if (DdsLoader().loadCubemap(file.get(), faces)) {
                    for (Texture* face : faces) {
                        delete face;
                    }
                }
            }
        }
    }
}

}  // namespace
