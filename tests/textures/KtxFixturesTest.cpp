// KTX files written here for what the corpus lacks: ZLIB levels, bytesPlane0 of 0, big-endian
// KTX 1.1, sRGB BC2, BC3 and BC7, SNORM and SFLOAT blocks in KTX 1.1, R8, R8G8, R8G8B8 and B8G8R8,
// a levelCount of 0. Each is checked against a DDS file of the same blocks or pixels: both are
// made into textures, read back from the real GL context, and must agree, and a compressed one
// must give its blocks back. Then the formats and shapes that are refused, each with its reason.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "DdsBuilder.h"
#include "KtxBuilder.h"
#include "PngReference.h"
#include "resources/Errors.h"
#include "support/GlTestContext.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/KtxLoader.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;

namespace {

// Small builders turn corpus blocks and pixels into KTX and DDS files held in memory, and two
// tables, fixtures() and refusals(), pair those files with what loading them must give. gtest runs
// one parameterised suite over each table, so a new case is a new table entry. The fixture suite
// writes both files of a pair to a temporary directory and compares them first as decoded
// textures, then as GL textures. The refusal suite loads from memory and also watches the largest
// allocation. Images are side pixels high, and most are as wide, which makes 4 x 4 = 16 blocks.
constexpr int side = 16;

// Blocks (or pixels) of a corpus DDS file: count of them from the middle of its top level, where
// the pictures have detail. Any run of whole blocks makes a valid image of that many.
std::vector<uint8_t> corpusBlocks(const char* name, size_t count, size_t blockBytes) {
    const std::vector<uint8_t> file = readFileBytes(corpusDir() + "/images/" + name);
    // The pixel data starts after the 4-byte magic and the 124-byte header, at 128. A file whose
    // four-character code is DX10 has 20 more bytes of header, so its data starts at 148.
    const size_t start = std::string(file.begin() + 84, file.begin() + 88) == "DX10" ? 148 : 128;
    // Goes a quarter of the way into the data, rounded down to a whole block so that the run never
    // starts inside one. With 1000 bytes of data and 16-byte blocks: 1000 / 4 = 250, 250 / 16 =
    // 15, so it starts 15 * 16 = 240 bytes in. The file must hold count blocks from there on, as
    // nothing here checks it.
    const size_t middle = start + (file.size() - start) / 4 / blockBytes * blockBytes;
    return std::vector<uint8_t>(file.begin() + middle, file.begin() + middle + count * blockBytes);
}

// A 16 x 16 image has 16 blocks; at 8 bytes each, as here and in bc4(), that is 128 bytes. The
// formats with 16-byte blocks take 256.
std::vector<uint8_t> bc1() {
    return corpusBlocks("dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds", 16, 8);
}
std::vector<uint8_t> bc2() {
    return corpusBlocks("dds/dxt3-argb-8bbp-explicitalpha_MipMaps-1.dds", 16, 16);
}
std::vector<uint8_t> bc3() {
    return corpusBlocks("dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", 16, 16);
}
std::vector<uint8_t> bc4() {
    return corpusBlocks("dds-dx10/ati1.dds", 16, 8);
}
std::vector<uint8_t> bc5() {
    return corpusBlocks("dds-dx10/ati2.dds", 16, 16);
}
std::vector<uint8_t> bc6h() {
    return corpusBlocks("dds-dx10/bc6h.dds", 16, 16);
}
// 16 x 16, 8 x 8 and 4 x 4 of BC7: 16, 4 and 1 blocks.
std::vector<uint8_t> bc7(size_t blocks = 16) {
    return corpusBlocks("dds-dx10/bc7-argb-8bpp_MipMaps-1.dds", blocks, 16);
}
// Treats each 4-byte pixel as a block. Which channel each byte holds does not matter to the tests,
// because both files of a pair are made from the same bytes.
std::vector<uint8_t> rgbaPixels(size_t count) {
    return corpusBlocks("dds/argb-32bpp_MipMaps-1.dds", count, 4);
}

// Bytes of the picture's pixels, pixelBytes each: the first of each RGBA pixel's channels.
std::vector<uint8_t> channelsOf(const std::vector<uint8_t>& rgba, int pixelBytes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + pixelBytes);
    }
    return out;
}

std::vector<uint8_t> concatenated(const std::vector<std::vector<uint8_t>>& levels) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& level : levels) {
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

// The number of levels in the header is taken from the list, so the two agree unless a case
// changes mipMapCount afterwards. Levels go from the largest down, with nothing between them.
DdsFile ddsOf(uint32_t dxgi, uint32_t width, uint32_t height,
              const std::vector<std::vector<uint8_t>>& levels) {
    DdsFile dds = dx10Dds(dxgi, width, height, static_cast<uint32_t>(levels.size()));
    dds.data = concatenated(levels);
    return dds;
}

// A legacy 24-bit DDS file: blue, green, red bytes, rows padded to 4.
DdsFile dds24(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgr) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.pixelFlags = 0x40;
    dds.bitCount = 24;
    // The masks apply to a little-endian pixel value, so red in the highest of the three bytes
    // means that blue comes first in the file.
    dds.redMask = 0xFF0000;
    dds.greenMask = 0xFF00;
    dds.blueMask = 0xFF;
    const size_t row = width * 3;
    for (uint32_t y = 0; y < height; ++y) {
        dds.data.insert(dds.data.end(), bgr.begin() + y * row, bgr.begin() + (y + 1) * row);
        // The outer % 4 turns a padding of 4 into 0 for rows that are already aligned. A row of 15
        // bytes gets (4 - 3) % 4 = 1 byte and becomes 16; a row of 12 gets (4 - 0) % 4 = 0.
        dds.data.resize(dds.data.size() + (4 - row % 4) % 4, 0);
    }
    return dds;
}

// Works on its own copy, so the caller's pixels stay as they were and can serve the other file of
// the pair. Swapping twice gives the first order back.
std::vector<uint8_t> swapRedBlue(std::vector<uint8_t> rgb) {
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
        std::swap(rgb[i], rgb[i + 2]);
    }
    return rgb;
}

// KTX 1.1 rows of plain pixels padded to 4 bytes.
Ktx1File ktx1Pixels(uint32_t internalFormat, uint32_t glFormat, uint32_t width, uint32_t height,
                    const std::vector<uint8_t>& pixels, int pixelBytes) {
    Ktx1File file;
    file.glType = 0x1401;  // GL_UNSIGNED_BYTE
    file.glFormat = glFormat;
    file.glInternalFormat = internalFormat;
    file.glBaseInternalFormat = glFormat;
    file.pixelWidth = width;
    file.pixelHeight = height;
    Ktx1File::Level level;
    const size_t row = size_t(width) * pixelBytes;
    for (uint32_t y = 0; y < height; ++y) {
        level.data.insert(level.data.end(), pixels.begin() + y * row,
                          pixels.begin() + (y + 1) * row);
        level.data.resize(level.data.size() + (4 - row % 4) % 4, 0);
    }
    // The size counts the padding: 5 x 16 pixels of 3 bytes give 16 rows of 16 bytes, 256 in all,
    // not 240.
    level.imageSize = static_cast<uint32_t>(level.data.size());
    file.levels.push_back(level);
    return file;
}

// One case: two complete files that must load alike, with the format and level count expected of
// the KTX one.
struct Fixture {
    const char* what;
    std::vector<uint8_t> ktx;
    std::vector<uint8_t> dds;
    GLenum format;  // the texture's: compressed internal format, or GL_RGB / GL_RGBA
    // 0 when the file leaves the level count to GL, even though one level is stored.
    int levels;     // what the texture counts
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of dumping the bytes of both files.
void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.what;
}

// srgb goes into the descriptor only and vk is written as given, so the caller must keep the two
// in step. A refusal case sets them apart on purpose.
Ktx2File blocks2(uint32_t vk, uint8_t blockBytes, bool srgb,
                 const std::vector<std::vector<uint8_t>>& levels,
                 Supercompression scheme = Supercompression::none) {
    return withBlockDescriptor(ktx2Of(vk, side, side, levels, scheme), blockBytes, srgb);
}

// Only the width varies; the height is always side. Rows go in as they are, without the padding
// that ktx1Pixels adds.
Ktx2File pixels2(uint32_t vk, uint8_t pixelBytes, uint32_t width,
                 const std::vector<uint8_t>& data) {
    return withPixelDescriptor(ktx2Of(vk, width, side, {data}), pixelBytes, false);
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> cases;
    // Levels of 16, 8 and 4 pixels a side. The chain stops at one whole block, without the 2 x 2
    // and 1 x 1 levels.
    const std::vector<std::vector<uint8_t>> bc7Chain = {bc7(16), bc7(4), bc7(1)};
    cases.push_back({"ZLIB levels of BC7",
                     blocks2(145, 16, false, bc7Chain, Supercompression::zlib).bytes(),
                     ddsOf(98, side, side, bc7Chain).bytes(), 0x8E8C, 3});
    Ktx2File plane0 = blocks2(137, 16, false, {bc3()}, Supercompression::zstandard);
    // Changed after the descriptor is built and before bytes() writes the file. A 0 is accepted
    // here because the level is supercompressed; the same value without supercompression is among
    // the refusals.
    plane0.bytesPlane0 = 0;
    cases.push_back({"bytesPlane0 0 under Zstandard, BC3", plane0.bytes(),
                     ddsOf(77, side, side, {bc3()}).bytes(), 0x83F3, 1});
    Ktx2File zlibPlane0 = blocks2(131, 8, false, {bc1()}, Supercompression::zlib);
    zlibPlane0.bytesPlane0 = 0;
    DdsFile opaqueBc1 = ddsOf(71, side, side, {bc1()});
    // BC1 blocks alone do not say whether alpha is meant. This flag makes the DDS file opaque, to
    // match a KTX format without alpha; the levelCount 0 case uses the same DXGI format without
    // the flag and expects the RGBA variant.
    opaqueBc1.miscFlags2 = ddsAlphaModeOpaque;
    cases.push_back(
        {"bytesPlane0 0 under ZLIB, BC1 RGB", zlibPlane0.bytes(), opaqueBc1.bytes(), 0x83F0, 1});
    Ktx1File bigBc5 = ktx1Blocks(0x8DBD, side, side, {bc5()});
    // The blocks must still come back as the DDS file has them, so byte order may affect the
    // fields around the blocks but not the blocks themselves.
    bigBc5.bigEndian = true;
    cases.push_back({"big-endian KTX 1.1, BC5", bigBc5.bytes(),
                     ddsOf(83, side, side, {bc5()}).bytes(), 0x8DBD, 1});
    // 5 pixels a row make 15 bytes, which is not a multiple of 4, so a mistake in row padding
    // shifts every row after the first.
    const std::vector<uint8_t> rgb5 = channelsOf(rgbaPixels(5 * side), 3);
    Ktx1File bigRgb = ktx1Pixels(0x8051, 0x1907, 5, side, rgb5, 3);
    bigRgb.bigEndian = true;
    cases.push_back({"big-endian KTX 1.1, R8G8B8 rows of 15 bytes padded to 16", bigRgb.bytes(),
                     dds24(5, side, swapRedBlue(rgb5)).bytes(), GL_RGB, 1});
    cases.push_back({"sRGB BC2", blocks2(136, 16, true, {bc2()}).bytes(),
                     ddsOf(75, side, side, {bc2()}).bytes(), 0x8C4E, 1});
    cases.push_back({"sRGB BC3", blocks2(138, 16, true, {bc3()}).bytes(),
                     ddsOf(78, side, side, {bc3()}).bytes(), 0x8C4F, 1});
    cases.push_back({"sRGB BC7", blocks2(146, 16, true, bc7Chain).bytes(),
                     ddsOf(99, side, side, bc7Chain).bytes(), 0x8E8D, 3});
    // The corpus blocks are simply relabelled as signed. Both files carry the same bytes and the
    // same label, so they must still decode alike.
    cases.push_back({"KTX 1.1 BC4 SNORM", ktx1Blocks(0x8DBC, side, side, {bc4()}).bytes(),
                     ddsOf(81, side, side, {bc4()}).bytes(), 0x8DBC, 1});
    cases.push_back({"KTX 1.1 BC5 SNORM", ktx1Blocks(0x8DBE, side, side, {bc5()}).bytes(),
                     ddsOf(84, side, side, {bc5()}).bytes(), 0x8DBE, 1});
    cases.push_back({"KTX 1.1 BC6H SFLOAT", ktx1Blocks(0x8E8E, side, side, {bc6h()}).bytes(),
                     ddsOf(96, side, side, {bc6h()}).bytes(), 0x8E8E, 1});
    const std::vector<uint8_t> rgba = rgbaPixels(side * side);
    // The one- and two-channel cases expect GL_RGB too, so the texture they become has three
    // components like their DDS twin's.
    cases.push_back({"R8", pixels2(9, 1, side, channelsOf(rgba, 1)).bytes(),
                     ddsOf(61, side, side, {channelsOf(rgba, 1)}).bytes(), GL_RGB, 1});
    cases.push_back({"R8G8", pixels2(16, 2, side, channelsOf(rgba, 2)).bytes(),
                     ddsOf(49, side, side, {channelsOf(rgba, 2)}).bytes(), GL_RGB, 1});
    cases.push_back({"R8G8B8, 5 pixels wide", pixels2(23, 3, 5, rgb5).bytes(),
                     dds24(5, side, swapRedBlue(rgb5)).bytes(), GL_RGB, 1});
    // The same bytes as in the case above, now read as blue first. That is the order of the 24-bit
    // DDS file, so there is no swap here.
    cases.push_back({"B8G8R8, 5 pixels wide", pixels2(30, 3, 5, rgb5).bytes(),
                     dds24(5, side, rgb5).bytes(), GL_RGB, 1});
    Ktx2File noLevelCount = blocks2(133, 8, false, {bc1()});
    // Both files have their count cleared after they are built, so each still holds its one stored
    // level.
    noLevelCount.levelCount = 0;
    DdsFile ddsNoCount = ddsOf(71, side, side, {bc1()});
    ddsNoCount.mipMapCount = 0;
    cases.push_back(
        {"levelCount 0, BC1 RGBA", noLevelCount.bytes(), ddsNoCount.bytes(), 0x83F1, 0});
    return cases;
}

class KtxFixture : public ::testing::TestWithParam<Fixture> {
  protected:
    void SetUp() override {
        makeGlTestContext();
        // Drops errors left from before, so that the glGetError check at the end of a test reports
        // only what that test caused.
        clearGlErrors();
        // KTX 1.1 cases are written under this name as well, so the extension does not tell the
        // version.
        ktxPath = dir.file("fixture.ktx2");
        ddsPath = dir.file("fixture.dds");
        writeFileBytes(ktxPath, GetParam().ktx);
        writeFileBytes(ddsPath, GetParam().dds);
    }

    TempDir dir;
    std::string ktxPath;
    std::string ddsPath;
};

TEST_P(KtxFixture, LoadsAsItsDdsTwinDoes) {
    const Fixture& f = GetParam();
    KtxLoader loader;
    // The KTX file goes straight to KtxLoader, while the DDS file goes through the general loading
    // function. The assertions come before any use of the pointers, since a failed load gives
    // null.
    std::unique_ptr<Texture> ktx(imagetest::decodeFile(loader, ktxPath));
    ASSERT_NE(ktx, nullptr) << getLastError();
    std::unique_ptr<Texture> dds(loadTextureImage(ddsPath.c_str()));
    ASSERT_NE(dds, nullptr) << getLastError();
    EXPECT_EQ(ktx->getFormat(), static_cast<int>(f.format));
    EXPECT_EQ(ktx->getNumLevels(), f.levels);
    EXPECT_EQ(ktx->getWidth(), dds->getWidth());
    EXPECT_EQ(ktx->getHeight(), dds->getHeight());
    EXPECT_EQ(ktx->getNumComponents(), dds->getNumComponents());
    EXPECT_EQ(ktx->isCompressed(), dds->isCompressed());
}

// Every level GL holds, as RGBA texels and, for blocks, as stored.
TEST_P(KtxFixture, ReadsBackAsItsDdsTwin) {
    const GLuint ktx = createTexture2D(true, ktxPath.c_str());
    ASSERT_NE(ktx, 0u) << getLastError();
    const int levels = definedLevels(GL_TEXTURE_2D);
    // The max covers the levelCount 0 case, which expects 0 from the texture object although GL
    // must hold at least one level. More levels than the file stores are allowed, as GL may build
    // the rest.
    EXPECT_GE(levels, std::max(GetParam().levels, 1));
    // The KTX texture's contents are copied out before the DDS texture is made, because all reads
    // go through whatever is bound to GL_TEXTURE_2D, and the second creation takes over that
    // binding.
    std::vector<std::vector<uint8_t>> texels;
    std::vector<std::vector<uint8_t>> blocks;
    const bool compressed = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED) != 0;
    for (int level = 0; level < levels; ++level) {
        texels.push_back(readRgba(GL_TEXTURE_2D, level));
        if (compressed) {
            // Makes a buffer of exactly the size GL reports for this level, since
            // glGetCompressedTexImage writes that much with no bound of its own.
            blocks.emplace_back(
                levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
            glGetCompressedTexImage(GL_TEXTURE_2D, level, blocks.back().data());
        }
    }
    const GLuint dds = createTexture2D(true, ddsPath.c_str());
    ASSERT_NE(dds, 0u) << getLastError();
    // Has to stop the test on a mismatch: the loop below indexes texels and blocks by level, and
    // both hold just this many entries.
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), levels);
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, level), texels[level]);
        if (compressed) {
            std::vector<uint8_t> ddsBlocks(blocks[level].size());
            glGetCompressedTexImage(GL_TEXTURE_2D, level, ddsBlocks.data());
            EXPECT_EQ(ddsBlocks, blocks[level]);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const GLuint names[] = {ktx, dds};
    glDeleteTextures(2, names);
}

// gtest accepts only letters, digits and underscores in these names, so all else is dropped: "ZLIB
// levels of BC7" becomes ZLIBlevelsofBC7. Names must stay distinct after that, so two cases may
// not differ by punctuation or spaces alone.
std::string caseName(const ::testing::TestParamInfo<Fixture>& param) {
    std::string name;
    for (const char* p = param.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        }
    }
    return name;
}

// fixtures() runs while gtest registers the tests, before any SetUp. It can read the corpus but
// must not rely on a GL context.
INSTANTIATE_TEST_SUITE_P(Ktx, KtxFixture, ::testing::ValuesIn(fixtures()), caseName);

// A levelCount of 0 asks GL to build the levels under the one stored.
TEST(KtxLevelCountZero, MipmapsComeFromGl) {
    makeGlTestContext();
    TempDir dir;
    Ktx2File file = blocks2(145, 16, false, {bc7()});
    file.levelCount = 0;
    writeFileBytes(dir.file("zero.ktx2"), file.bytes());
    const GLuint name = createTexture2D(true, dir.file("zero.ktx2").c_str());
    ASSERT_NE(name, 0u) << getLastError();
    EXPECT_EQ(definedLevels(GL_TEXTURE_2D), 5);  // 16, 8, 4, 2, 1
    glDeleteTextures(1, &name);
}

// One file that must be refused, with the error code and a piece of the message that are expected.
struct Refusal {
    const char* what;
    std::vector<uint8_t> file;
    embers::ErrorCode code;
    // Matched as a part of the message, so it needs only the words that tell this fault from
    // others.
    const char* reason;
    // Whether the fault shows in the headers, before anything is allocated; a broken stream shows
    // only once zlib has its state and the level its buffer.
    bool beforeAllocating = true;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

std::vector<Refusal> refusals() {
    using embers::ErrorCode;
    constexpr ErrorCode unsupported = ErrorCode::unsupported;
    constexpr ErrorCode damaged = ErrorCode::damaged;
    constexpr ErrorCode truncated = ErrorCode::truncated;
    std::vector<Refusal> cases;
    const std::vector<uint8_t> blocks = bc7();
    // The BC1 blocks only fill the space: ETC2 blocks of this format are 8 bytes too, so the sizes
    // fit and the format alone is at fault.
    Ktx2File etc2 = blocks2(147, 8, false, {bc1()});
    cases.push_back(
        {"ETC2 in KTX 2.0", etc2.bytes(), unsupported, "vkFormat 147 (ETC2/EAC) is not supported"});
    Ktx1File etc2v1 = ktx1Blocks(0x9274, side, side, {bc1()});
    cases.push_back({"ETC2 in KTX 1.1", etc2v1.bytes(), unsupported,
                     "glInternalFormat 0x9274 (ETC2/EAC) with glFormat 0x0000 is not supported"});
    cases.push_back({"ASTC 4x4", blocks2(157, 16, false, {blocks}).bytes(), unsupported,
                     "vkFormat 157 (ASTC) is not supported"});
    // 8 x 16 pixels of 8 bytes.
    const std::vector<uint8_t> wide = countingBytes(side / 2 * side * 8);
    cases.push_back({"16-bit RGBA", pixels2(97, 8, side / 2, wide).bytes(), unsupported,
                     "vkFormat 97 (16-bit) is not supported"});
    Ktx1File rgba16 = ktx1Pixels(0x805B, 0x1908, side / 2, side, wide, 8);
    // Replaces the byte type that ktx1Pixels sets with GL_UNSIGNED_SHORT, to agree with 8-byte
    // pixels of four channels.
    rgba16.glType = 0x1403;
    cases.push_back({"16-bit RGBA in KTX 1.1", rgba16.bytes(), unsupported,
                     "glInternalFormat 0x805B (16-bit)"});
    // The level holds both layers, 2 * 256 = 512 bytes, so its size agrees with the layer count
    // and the refusal is about arrays. The volume below likewise holds four slices, 1024 bytes.
    Ktx2File array = blocks2(145, 16, false, {concatenated({blocks, blocks})});
    array.layerCount = 2;
    cases.push_back({"array of 2 layers", array.bytes(), unsupported, "array textures (2 layers)"});
    Ktx2File volume = blocks2(145, 16, false, {concatenated({blocks, blocks, blocks, blocks})});
    volume.pixelDepth = 4;
    cases.push_back(
        {"3D texture of depth 4", volume.bytes(), unsupported, "3D textures (depth 4)"});
    Ktx2File model = blocks2(145, 16, false, {blocks});
    model.colourModel = 128;
    cases.push_back(
        {"descriptor of BC1 for BC7 blocks", model.bytes(), damaged, "colour model 128"});
    Ktx2File plane0 = blocks2(145, 16, false, {blocks});
    plane0.bytesPlane0 = 0;
    cases.push_back({"bytesPlane0 0 without supercompression", plane0.bytes(), damaged,
                     "gives 0 bytes a block"});
    // Format 145 is the UNORM one, used with srgb false elsewhere; passing true here makes the
    // descriptor contradict it.
    Ktx2File srgb = blocks2(145, 16, true, {blocks});
    cases.push_back(
        {"sRGB transfer for UNORM blocks", srgb.bytes(), damaged, "transfer function 2"});
    Ktx2File inflated = blocks2(145, 16, false, {blocks}, Supercompression::zlib);
    // The 16 blocks inflate to 256 bytes. The header's claim of 512 can be checked against the
    // image's size before inflating, so this case keeps the allocation limit.
    inflated.levels[0].uncompressedBytes = 512;
    cases.push_back({"ZLIB level of a lying uncompressedByteLength", inflated.bytes(), damaged,
                     "uncompressedByteLength of 512"});
    Ktx2File cut = blocks2(145, 16, false, {blocks}, Supercompression::zlib);
    // Half a stream is found out only by inflating it, so this case passes false for
    // beforeAllocating.
    cut.levels[0].bytes.resize(cut.levels[0].bytes.size() / 2);
    cases.push_back(
        {"ZLIB level cut in half", cut.bytes(), truncated, "level 0 does not inflate", false});
    Ktx1File imageSize = ktx1Blocks(0x8E8C, side, side, {blocks});
    imageSize.levels[0].imageSize = 128;
    cases.push_back({"KTX 1.1 imageSize of half the level", imageSize.bytes(), damaged,
                     "imageSize of 128, but 16 × 16 of VK_FORMAT_BC7_UNORM_BLOCK take 256"});
    Ktx2File faces = blocks2(145, 16, false, {concatenated({blocks, blocks})});
    // KTX allows 1 face or the 6 of a cube map, so 2 counts as damage and not as an unsupported
    // shape.
    faces.faceCount = 2;
    cases.push_back({"2 faces", faces.bytes(), damaged, "2 faces"});
    return cases;
}

class KtxRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(KtxRefusal, GivesNullWithItsReasonAndNoUnbackedAllocation) {
    const Refusal& r = GetParam();
    std::unique_ptr<FileData> file = fileDataFrom(r.file);
    file->fileName = "refused.ktx2";
    // Clears any earlier message, so the text checked below must come from this load.
    forgetReason();
    std::unique_ptr<Texture> texture;
    const size_t largest =
        largestAllocationDuring([&] { texture.reset(KtxLoader().load(file.get())); });
    EXPECT_EQ(texture, nullptr);
    EXPECT_REASON_HAS(getLastError(), "refused.ktx2: ");
    EXPECT_REASON_HAS(getLastError(), r.reason);
    EXPECT_EQ(getLastErrorCode(), r.code) << embers::errorCodeName(getLastErrorCode());
    if (r.beforeAllocating) {
        // Compares the largest single allocation, not the sum, with the file's size: a refusal may
        // not reserve more on the word of a header than the file itself holds.
        EXPECT_LE(largest, r.file.size());
    }
}

// Shortens names as caseName does, under the same need for them to stay distinct: "ETC2 in KTX
// 2.0" and "ETC2 in KTX 1.1" become ETC2inKTX20 and ETC2inKTX11.
std::string refusalName(const ::testing::TestParamInfo<Refusal>& param) {
    std::string name;
    for (const char* p = param.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Ktx, KtxRefusal, ::testing::ValuesIn(refusals()), refusalName);

// The probe sees what a load allocates, so its silence about a refusal means something.
TEST(KtxRefusal, ProbeSeesTheBlocksOfALoadedFile) {
    if (!allocationProbeWorks()) {
        GTEST_SKIP() << "the sanitizer runtime owns malloc";
    }
    std::unique_ptr<FileData> file = fileDataFrom(blocks2(145, 16, false, {bc7()}).bytes());
    std::unique_ptr<Texture> texture;
    const size_t largest =
        largestAllocationDuring([&] { texture.reset(KtxLoader().load(file.get())); });
    ASSERT_NE(texture, nullptr) << getLastError();
    // 16 blocks of 16 bytes. The file is larger than this because of its headers, so the exact
    // match also shows that the load makes no copy of the whole file.
    EXPECT_EQ(largest, 256u);
}

}  // namespace
