// DX10 and BC4/BC5 FourCC files the corpus lacks, written here from hand-made blocks: SNORM, the
// sRGB forms of BC1 to BC3 and BC7, plain DXGI pixel layouts, mip chains and cube maps. Each goes
// through the creation functions onto the real GL context and is read back as RGBA bytes, against
// the texels the format definitions give (tests/textures/DdsKnownBlocks.h).
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DdsBuilder.h"
#include "DdsKnownBlocks.h"
#include "PngReference.h"
#include "resources/Errors.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/DdsLoader.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;
using knownblocks::Rgba;

namespace {

// In the order a DDS file stores its faces, so face i of the file belongs to entry i.
constexpr GLenum cubeFaceTargets[] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// Flattens texels to the byte order readRgba returns, so whole images compare as vectors.
std::vector<uint8_t> rgbaBytes(const std::vector<Rgba>& texels) {
    std::vector<uint8_t> bytes;
    for (const Rgba& t : texels) {
        bytes.insert(bytes.end(), {t.r, t.g, t.b, t.a});
    }
    return bytes;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Index patterns over the 16 texels of a block.
const int colourIndices[16] = {0, 1, 3, 0, 1, 3, 0, 1, 3, 0, 1, 3, 0, 1, 3, 1};
// With e0 <= e1, indices 0 and 1 are the endpoints and 6 and 7 the range's two extremes. Using
// only these four avoids interpolated values, whose rounding is left to the decoder.
const int fixedChannelIndices[16] = {0, 1, 6, 7, 7, 6, 1, 0, 0, 0, 1, 1, 6, 6, 7, 7};
// Every texel takes the first endpoint, which makes a block of one flat value.
const int allZero[16] = {};

const uint16_t low = knownblocks::rgb565(4, 40, 20);  // c0 <= c1: index 3 is black
// Larger than low as a 16-bit number, because red sits in the top bits: 20 against 4. Which of the
// two comes first in a block therefore picks the BC1 mode.
const uint16_t high = knownblocks::rgb565(20, 10, 30);

// A 4 x 4 colour block's texels, index 3 transparent or opaque black.
std::vector<Rgba> colourTexels(uint16_t c0, uint16_t c1, const int index[16], uint8_t blackAlpha) {
    std::vector<Rgba> texels;
    texels.reserve(16);
    for (int i = 0; i < 16; ++i) {
        // Any index other than 0 or 1 gives black, so the patterns passed in may use 0, 1 and 3
        // but not the interpolated index 2.
        texels.push_back(index[i] == 0   ? knownblocks::expand565(c0)
                         : index[i] == 1 ? knownblocks::expand565(c1)
                                         : Rgba{0, 0, 0, blackAlpha});
    }
    return texels;
}

// A file to write together with what GL must report and return for it. The file and the texels are
// built from the same values, so a change to one has to be made in the other.
struct VariantCase {
    const char* name;
    DdsFile dds;
    // What GL reports for level 0: a compressed format's enum, or the plain component count 4 or 3
    // for uncompressed images.
    GLenum internalFormat;
    std::vector<Rgba> texels;  // level 0, rows in file order
};

// Keeps failure output to the case's name rather than the raw bytes of the structure.
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

// Works on a copy of the header. miscFlags2 carries the alpha mode, and its default of 0 declares
// none.
DdsFile withData(DdsFile dds, std::vector<uint8_t> data, uint32_t miscFlags2 = 0) {
    dds.data = std::move(data);
    dds.miscFlags2 = miscFlags2;
    return dds;
}

// A legacy header naming its format by FourCC alone.
DdsFile fourCCDds(const char* fourCC, uint32_t width, uint32_t height, std::vector<uint8_t> data) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = fourCC;
    dds.data = std::move(data);
    return dds;
}

// The same block serves all five cases, so only the header can cause a difference. low comes
// first, which selects the three-colour mode where index 3 is black: transparent by default,
// opaque when the header declares the alpha mode opaque. The sRGB cases expect the same bytes as
// UNORM, since the read-back gives stored values without conversion to linear.
std::vector<VariantCase> bc1Cases() {
    const std::vector<uint8_t> block = knownblocks::colourBlock(low, high, colourIndices);
    const auto transparent = colourTexels(low, high, colourIndices, 0);
    const auto opaque = colourTexels(low, high, colourIndices, 255);
    return {
        {"BC1 sRGB", withData(dx10Dds(72, 4, 4), block), 0x8C4D, transparent},
        {"BC1 sRGB, opaque alpha mode", withData(dx10Dds(72, 4, 4), block, ddsAlphaModeOpaque),
         0x8C4C, opaque},
        {"BC1 UNORM", withData(dx10Dds(71, 4, 4), block), 0x83F1, transparent},
        {"BC1 TYPELESS read as UNORM", withData(dx10Dds(70, 4, 4), block), 0x83F1, transparent},
        {"BC1 UNORM, opaque alpha mode", withData(dx10Dds(71, 4, 4), block, ddsAlphaModeOpaque),
         0x83F0, opaque},
    };
}

// In BC2 and BC3 the colour block always has four colours; only endpoints are used here.
std::vector<VariantCase> bc2Bc3Cases() {
    const int endpoints[16] = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    // high comes first here, the reverse of the BC1 cases, so c0 > c1 holds as well.
    const std::vector<uint8_t> colour = knownblocks::colourBlock(high, low, endpoints);
    int alpha4[16];
    std::vector<Rgba> explicitTexels = colourTexels(high, low, endpoints, 255);
    for (int i = 0; i < 16; ++i) {
        // Texel i gets the 4-bit alpha i, so all sixteen values occur. Multiplying by 17 widens 4
        // bits to 8: 7 becomes 119 and 15 becomes 255.
        alpha4[i] = i;
        explicitTexels[i].a = static_cast<uint8_t>(17 * i);
    }
    // Both formats store the 8 bytes of alpha before the 8 bytes of colour.
    const std::vector<uint8_t> bc2 = join({knownblocks::explicitAlphaBlock(alpha4), colour});
    std::vector<Rgba> interpolatedTexels = colourTexels(high, low, endpoints, 255);
    for (int i = 0; i < 16; ++i) {
        // Since 30 <= 200, the indices 0, 1, 6 and 7 give alphas of 30, 200, 0 and 255.
        interpolatedTexels[i].a = knownblocks::unsignedChannel(30, 200, fixedChannelIndices[i]);
    }
    const std::vector<uint8_t> bc3 =
        join({knownblocks::channelBlock(30, 200, fixedChannelIndices), colour});
    return {
        {"BC2 sRGB", withData(dx10Dds(75, 4, 4), bc2), 0x8C4E, explicitTexels},
        {"BC2 UNORM", withData(dx10Dds(74, 4, 4), bc2), 0x83F2, explicitTexels},
        {"BC3 sRGB", withData(dx10Dds(78, 4, 4), bc3), 0x8C4F, interpolatedTexels},
        {"BC3 TYPELESS read as UNORM", withData(dx10Dds(76, 4, 4), bc3), 0x83F3,
         interpolatedTexels},
    };
}

// Covers the signed one- and two-channel formats and the unsigned BC4U code. DX10 and FourCC
// headers share their blocks and expected texels, so both routes must lead to the same format.
std::vector<VariantCase> rgtcCases() {
    // Both pairs are ascending as signed numbers, which makes indices 6 and 7 the extremes. Read
    // as unsigned, -20 would be 236, above 100, and select the other mode, so a mix-up of signed
    // and unsigned changes the texels.
    const int8_t r0 = -20, r1 = 100, g0 = 50, g1 = 90;
    const std::vector<uint8_t> red = knownblocks::channelBlock(
        static_cast<uint8_t>(r0), static_cast<uint8_t>(r1), fixedChannelIndices);
    // The same four indices in another arrangement than red's, so swapped channels show in the
    // read-back.
    const int reversed[16] = {7, 7, 6, 6, 1, 1, 0, 0, 7, 6, 1, 0, 0, 1, 6, 7};
    const std::vector<uint8_t> green =
        knownblocks::channelBlock(static_cast<uint8_t>(g0), static_cast<uint8_t>(g1), reversed);
    std::vector<Rgba> redTexels, redGreenTexels, unsignedTexels;
    for (int i = 0; i < 16; ++i) {
        const uint8_t r = knownblocks::signedChannelAsByte(r0, r1, fixedChannelIndices[i]);
        const uint8_t g = knownblocks::signedChannelAsByte(g0, g1, reversed[i]);
        redTexels.push_back({r, 0, 0, 255});
        redGreenTexels.push_back({r, g, 0, 255});
    }
    // BC5 is two channel blocks in a row, red first and then green.
    const std::vector<uint8_t> bc5 = join({red, green});
    // Unsigned, the endpoints 100 <= 236 select the mode whose indices 6 and 7 are 0 and 255.
    const std::vector<uint8_t> unsignedRed = knownblocks::channelBlock(100, 236, reversed);
    for (int i = 0; i < 16; ++i) {
        unsignedTexels.push_back({knownblocks::unsignedChannel(100, 236, reversed[i]), 0, 0, 255});
    }
    return {
        {"BC4 SNORM", withData(dx10Dds(81, 4, 4), red), 0x8DBC, redTexels},
        {"BC4S FourCC", fourCCDds("BC4S", 4, 4, red), 0x8DBC, redTexels},
        {"BC5 SNORM", withData(dx10Dds(84, 4, 4), bc5), 0x8DBE, redGreenTexels},
        {"BC5S FourCC", fourCCDds("BC5S", 4, 4, bc5), 0x8DBE, redGreenTexels},
        {"BC4U FourCC", fourCCDds("BC4U", 4, 4, unsignedRed), 0x8DBB, unsignedTexels},
    };
}

// Four BC4 blocks of an 8 x 8 image, each of its own value: blocks run left to right, then down.
VariantCase bc4BlockOrder() {
    std::vector<uint8_t> data;
    const uint8_t values[4] = {10, 80, 150, 220};
    for (uint8_t v : values) {
        // Equal endpoints with index 0 throughout make the block's sixteen texels v.
        const auto block = knownblocks::channelBlock(v, v, allZero);
        data.insert(data.end(), block.begin(), block.end());
    }
    std::vector<Rgba> texels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The block's number is its row times two plus its column: texel (5, 2) lies in block
            // 1 and is 80, texel (1, 6) lies in block 2 and is 150.
            texels.push_back({values[(y / 4) * 2 + x / 4], 0, 0, 255});
        }
    }
    return {"BC4 UNORM, 2 x 2 blocks", withData(dx10Dds(80, 8, 8), data), 0x8DBB, texels};
}

// One mode 6 block shared by the BC7 tests. This mode has seven bits for each endpoint channel, so
// the values must not exceed 127.
knownblocks::Bc7Mode6 bc7Block() {
    knownblocks::Bc7Mode6 b{{10, 100, 127, 64}, {120, 3, 60, 127}, 1, 0, {}};
    for (int i = 0; i < 16; ++i) {
        // 5 and 16 have no common factor, so the loop gives each index once: 3, 8, 13, 2, 7 and so
        // on. The line after it replaces texel 0's 3 by 7, the largest value three bits hold.
        b.index[i] = (i * 5 + 3) % 16;
    }
    b.index[0] = 7;  // the anchor index has 3 bits
    return b;
}

// File bytes and expected texels come from the same object, one through block() and the other
// through texel(), so they cannot drift apart.
std::vector<VariantCase> bc7Cases() {
    const knownblocks::Bc7Mode6 b = bc7Block();
    std::vector<Rgba> texels;
    texels.reserve(16);
    for (int i = 0; i < 16; ++i) {
        texels.push_back(b.texel(i));
    }
    return {
        {"BC7 sRGB, mode 6", withData(dx10Dds(99, 4, 4), b.block()), 0x8E8D, texels},
        {"BC7 TYPELESS read as UNORM", withData(dx10Dds(97, 4, 4), b.block()), 0x8E8C, texels},
    };
}

// Plain pixels of 3 x 2: rows are not padded in the extended format. They upload as every plain
// image does, with the component count as internal format (4 or 3).
std::vector<VariantCase> plainCases() {
    // The three buffers hold exactly six pixels of 4, 2 and 1 bytes. Rows of the narrower two are
    // 6 and 3 bytes long, so a reader that expected rows padded to 4 bytes would find too little
    // data.
    const std::vector<uint8_t> four = countingBytes(3 * 2 * 4, 9);
    const std::vector<uint8_t> two = countingBytes(3 * 2 * 2, 9);
    const std::vector<uint8_t> one = countingBytes(3 * 2, 9);
    std::vector<Rgba> rgba, bgra, bgrx, rg, r;
    for (int i = 0; i < 6; ++i) {
        const uint8_t* p = four.data() + 4 * i;
        rgba.push_back({p[0], p[1], p[2], p[3]});
        // The file stores blue first, so bytes 0 and 2 change places on the way to RGBA.
        bgra.push_back({p[2], p[1], p[0], p[3]});
        // The fourth byte is padding: whatever it holds, the texel is opaque.
        bgrx.push_back({p[2], p[1], p[0], 255});
        // Channels the format lacks read back as 0 and a missing alpha as 255, the same as for the
        // one-channel case below.
        rg.push_back({two[2 * i], two[2 * i + 1], 0, 255});
        r.push_back({one[i], 0, 0, 255});
    }
    return {
        {"R8G8B8A8 UNORM", withData(dx10Dds(28, 3, 2), four), 4, rgba},
        {"R8G8B8A8 TYPELESS", withData(dx10Dds(27, 3, 2), four), 4, rgba},
        {"B8G8R8A8 UNORM", withData(dx10Dds(87, 3, 2), four), 4, bgra},
        {"B8G8R8A8 sRGB", withData(dx10Dds(91, 3, 2), four), 4, bgra},
        {"B8G8R8X8 UNORM", withData(dx10Dds(88, 3, 2), four), 3, bgrx},
        {"R8G8 UNORM", withData(dx10Dds(49, 3, 2), two), 3, rg},
        {"R8 UNORM", withData(dx10Dds(61, 3, 2), one), 3, r},
    };
}

// Runs while GoogleTest registers the tests, before any SetUp, so nothing called from here may use
// GL.
std::vector<VariantCase> variantCases() {
    std::vector<VariantCase> all;
    for (auto group : {bc1Cases(), bc2Bc3Cases(), rgtcCases(), bc7Cases(), plainCases()}) {
        all.insert(all.end(), group.begin(), group.end());
    }
    all.push_back(bc4BlockOrder());
    return all;
}

class DdsVariants : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        // Drops errors left by earlier tests, because some tests end by expecting GL_NO_ERROR.
        clearGlErrors();
    }

    // Returns the full path, ready for the creation functions. Writing again under the same name
    // replaces the earlier file.
    std::string write(const DdsFile& dds, const std::string& name = "variant.dds") {
        std::string path = dir.file(name);
        writeFileBytes(path, dds.bytes());
        return path;
    }

    // GoogleTest builds a new fixture for each test, so tests do not share this directory.
    TempDir dir;
};

// Adds only the parameter interface, because DdsVariants already derives from Test; TestWithParam
// would bring in a second Test base. The plain TEST_F tests can thus use DdsVariants without a
// parameter.
class DdsVariantUpload : public DdsVariants, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(DdsVariantUpload, ReadsBackTheTexelsOfTheDefinition) {
    const VariantCase& c = GetParam();
    const GLuint name = createTexture2D(false, write(c.dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    // The queries go to the target, not to the name, so they rely on createTexture2D leaving the
    // new texture bound.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
              static_cast<GLint>(c.internalFormat));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), static_cast<GLint>(c.dds.width));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT),
              static_cast<GLint>(c.dds.height));
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), rgbaBytes(c.texels));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

INSTANTIATE_TEST_SUITE_P(Dds, DdsVariantUpload, ::testing::ValuesIn(variantCases()),
                         [](const ::testing::TestParamInfo<VariantCase>& param) {
                             // Spaces and commas are not allowed in test names: "BC1 sRGB, opaque
                             // alpha mode" becomes "BC1sRGBopaquealphamode". The case names must
                             // stay distinct without them.
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p) {
                                 // A negative char would be undefined behaviour in isalnum, hence
                                 // the cast.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

// Each level of a chain holds one value of its own, so a level read from the wrong offset shows.
// 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1: the height reaches 1 before the width.
TEST_F(DdsVariants, MipChainUploadsEveryStoredLevel) {
    const uint8_t values[4] = {40, 90, 140, 190};
    // 8 x 4 is two blocks side by side; the smaller levels round up to one whole block each. That
    // makes five blocks, 40 bytes in all.
    const int blocksPerLevel[4] = {2, 1, 1, 1};
    DdsFile dds = dx10Dds(80, 8, 4, 4);
    for (int level = 0; level < 4; ++level) {
        for (int b = 0; b < blocksPerLevel[level]; ++b) {
            const auto block = knownblocks::channelBlock(values[level], values[level], allZero);
            dds.data.insert(dds.data.end(), block.begin(), block.end());
        }
    }
    // True asks for mipmaps, so the stored levels are uploaded along with the base.
    const GLuint name = createTexture2D(true, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 4);
    const int sides[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), sides[level][0]);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), sides[level][1]);
        // Only the texels inside the level count: the 2 x 1 level returns two of the sixteen its
        // block describes.
        const std::vector<Rgba> texels(sides[level][0] * sides[level][1],
                                       Rgba{values[level], 0, 0, 255});
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, level), rgbaBytes(texels));
    }
    // A texture with its chain uploaded must also be set to filter between the levels.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    glDeleteTextures(1, &name);
}

// BC7 of 4 x 4 stores levels of 4 x 4, 2 x 2 and 1 x 1, each one whole 16-byte block.
TEST_F(DdsVariants, Bc7MipChainKeepsEachLevelsBlock) {
    DdsFile dds = dx10Dds(99, 4, 4, 3);
    std::vector<knownblocks::Bc7Mode6> levels;
    for (int level = 0; level < 3; ++level) {
        knownblocks::Bc7Mode6 b = bc7Block();
        // Red of the first endpoint becomes 0, 20 and 40, and green of the second 127, 97 and 67.
        // Each level differs from the others while staying within seven bits.
        b.e0[0] = static_cast<uint8_t>(20 * level);
        b.e1[1] = static_cast<uint8_t>(127 - 30 * level);
        levels.push_back(b);
        const auto block = b.block();
        dds.data.insert(dds.data.end(), block.begin(), block.end());
    }
    const GLuint name = createTexture2D(true, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 3);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const int side = 4 >> level;
        std::vector<Rgba> texels;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // A block's rows are four texels long even when the level is narrower, so the 2 x
                // 2 level shows texels 0, 1, 4 and 5 of its block.
                texels.push_back(levels[level].texel(4 * y + x));
            }
        }
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, level), rgbaBytes(texels));
    }
    glDeleteTextures(1, &name);
}

// Face i is one colour of its own; each face also stores a 2 x 2 level of another colour, which
// the faces after it must be found past.
TEST_F(DdsVariants, CubeMapOfSrgbBc1UploadsEveryFace) {
    // With two levels of one 8-byte block each, a face takes 16 bytes and face i starts at 16 * i.
    // Faces are stored whole, one after another, not level by level.
    DdsFile dds = dx10Dds(72, 4, 4, 2);
    dds.miscFlag = ddsMiscTextureCube;
    dds.caps = ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | ddsAllFaces;
    std::vector<uint16_t> colours;
    for (int face = 0; face < 6; ++face) {
        // The factors keep each channel within its 5, 6 or 5 bits: face 5 gives 26, 15 and 11.
        colours.push_back(knownblocks::rgb565(5 * face + 1, 60 - 9 * face, 31 - 4 * face));
        const auto top = knownblocks::colourBlock(colours.back(), colours.back(), allZero);
        // White is none of the face colours, so a face read from the place of a second level
        // cannot match.
        const auto next = knownblocks::colourBlock(0xFFFF, 0xFFFF, allZero);
        dds.data.insert(dds.data.end(), top.begin(), top.end());
        dds.data.insert(dds.data.end(), next.begin(), next.end());
    }
    const GLuint name = createCubeMapFromDds(false, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(levelParameter(cubeFaceTargets[face], 0, GL_TEXTURE_INTERNAL_FORMAT), 0x8C4D);
        const std::vector<Rgba> texels(16, knownblocks::expand565(colours[face]));
        EXPECT_EQ(readRgba(cubeFaceTargets[face], 0), rgbaBytes(texels));
    }
    glDeleteTextures(1, &name);
}

TEST_F(DdsVariants, CubeMapOfPlainBgraUploadsEveryFace) {
    DdsFile dds = dx10Dds(87, 2, 2, 1);
    // The cube flag of the extended header is enough here: the legacy caps fields are not set,
    // unlike in the BC1 test.
    dds.miscFlag = ddsMiscTextureCube;
    std::vector<std::vector<uint8_t>> faces;
    for (int face = 0; face < 6; ++face) {
        // A 2 x 2 face of 4-byte pixels is 16 bytes. Each face starts from another value, so faces
        // in the wrong order do not match.
        faces.push_back(countingBytes(16, static_cast<uint8_t>(30 * face)));
        dds.data.insert(dds.data.end(), faces.back().begin(), faces.back().end());
    }
    const GLuint name = createCubeMapFromDds(false, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = faces[face].data() + 4 * i;
            // Blue is first in the file, so the expected bytes take 2, 1, 0 and then alpha at 3.
            expected.insert(expected.end(), {p[2], p[1], p[0], p[3]});
        }
        EXPECT_EQ(readRgba(cubeFaceTargets[face], 0), expected);
    }
    glDeleteTextures(1, &name);
}

// A legacy cube header over BC5 blocks: only the faces its caps2 bits name are stored and
// uploaded.
TEST_F(DdsVariants, LegacyAti2CubeMapUploadsItsTwoFaces) {
    DdsFile dds = fourCCDds("ATI2", 4, 4, {});
    dds.caps = ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | ddsFacePositiveX | ddsFaceNegativeY;
    // One row for each stored face, as red and green: first +X, then -Y.
    const uint8_t values[2][2] = {{30, 200}, {170, 60}};
    for (const auto& v : values) {
        const auto block = join({knownblocks::channelBlock(v[0], v[0], allZero),
                                 knownblocks::channelBlock(v[1], v[1], allZero)});
        dds.data.insert(dds.data.end(), block.begin(), block.end());
    }
    const GLuint name = createCubeMapFromDds(false, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    // Positions in cubeFaceTargets of the faces named in caps2. Absent faces take no room in the
    // file, so the data of -Y starts at byte 16, right after +X, and not at 48.
    const int stored[2] = {0, 3};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(stored[i]);
        EXPECT_EQ(levelParameter(cubeFaceTargets[stored[i]], 0, GL_TEXTURE_INTERNAL_FORMAT),
                  0x8DBD);
        const std::vector<Rgba> texels(16, Rgba{values[i][0], values[i][1], 0, 255});
        EXPECT_EQ(readRgba(cubeFaceTargets[stored[i]], 0), rgbaBytes(texels));
    }
    // GL reports width 0 for a level that was never given an image, so -X was left out rather than
    // filled.
    EXPECT_EQ(levelParameter(cubeFaceTargets[1], 0, GL_TEXTURE_WIDTH), 0);
    glDeleteTextures(1, &name);
}

}  // namespace

// A8 and B8G8R8X8 sRGB, checked in the loaded texture: A8 becomes an alpha texture of the file's
// bytes, the X byte of B8G8R8X8 is dropped.
TEST(DdsPlainLayouts, AlphaAndPaddedFormatsLoadAsTheirDefinitionSays) {
    // Describes both sides of one layout: bytes per pixel in the file, and the format and
    // component count of the loaded texture, which may differ. R8 has one byte in the file but
    // three components when loaded.
    struct Case {
        const char* name;
        uint32_t dxgi;
        int pixelBytes;
        int components;
        int format;
        std::vector<int> source;  // file byte of each texture component
    };
    const Case cases[] = {
        {"A8", 65, 1, 1, GL_ALPHA, {0}},
        {"B8G8R8X8 sRGB", 93, 4, 3, GL_RGB, {2, 1, 0}},
        {"B8G8R8X8 TYPELESS", 92, 4, 3, GL_RGB, {2, 1, 0}},
        {"B8G8R8A8 TYPELESS", 90, 4, 4, GL_RGBA, {2, 1, 0, 3}},
        {"R8 TYPELESS", 60, 1, 3, GL_RGB, {0, -1, -1}},
        {"R8G8 TYPELESS", 48, 2, 3, GL_RGB, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DdsFile dds = dx10Dds(c.dxgi, 5, 3);
        // 5 x 3 pixels without row padding. The odd width gives most layouts a row length that is
        // no multiple of 4, so a wrong row stride shows.
        dds.data = countingBytes(size_t(5) * 3 * c.pixelBytes, 3);
        std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
        std::unique_ptr<Texture> texture(DdsLoader().load(file.get()));
        ASSERT_NE(texture, nullptr) << getLastError();
        EXPECT_FALSE(texture->isCompressed());
        EXPECT_EQ(texture->getFormat(), c.format);
        ASSERT_EQ(texture->getNumComponents(), c.components);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 15; ++i) {
            for (int source : c.source) {
                // -1 marks a component the file does not store, expected as 0. For B8G8R8X8, pixel
                // 4 starts at byte 16 and gives bytes 18, 17 and 16; byte 19 is skipped.
                expected.push_back(source < 0 ? 0 : dds.data[size_t(i) * c.pixelBytes + source]);
            }
        }
        EXPECT_EQ(rowsAsStored(*texture), expected);
    }
}

// BC6H SF16 has no hand-made texels here: GL must take it in its own format and keep the blocks.
TEST_F(DdsVariants, SignedBc6hKeepsItsBlocks) {
    DdsFile dds = dx10Dds(96, 8, 4);
    // 8 x 4 texels are two blocks of 16 bytes, which is the 32 expected from GL below.
    dds.data = countingBytes(2 * 16, 5);
    const GLuint name = createTexture2D(false, write(dds).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), 0x8E8E);
    ASSERT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 32);
    std::vector<uint8_t> blocks(32);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    EXPECT_EQ(blocks, dds.data);
    glDeleteTextures(1, &name);
}

// What the loader makes of the extended header's shape fields, seen in the textures it gives.
TEST(DdsDx10Shapes, CubeMapGivesEveryFaceAndLoadGivesTheFirst) {
    // An array size of 0 is read as one cube map, as 1 is.
    for (uint32_t arraySize : {1u, 0u}) {
        SCOPED_TRACE(arraySize);
        DdsFile dds = dx10Dds(80, 4, 4, 3);
        dds.miscFlag = ddsMiscTextureCube;
        dds.arraySize = arraySize;
        // Six faces of three levels, each level one 8-byte block: 24 bytes a face and 144 in all.
        dds.data = countingBytes(6 * 3 * 8, 11);
        std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
        // load on a cube map gives one texture, the first stored face with its three levels, which
        // is the first 24 bytes.
        std::unique_ptr<Texture> first(DdsLoader().load(file.get()));
        ASSERT_NE(first, nullptr) << getLastError();
        EXPECT_EQ(first->getNumLevels(), 3);
        EXPECT_TRUE(std::equal(dds.data.begin(), dds.data.begin() + 24, first->getData()));
        Texture* faces[6] = {};
        // The same FileData was already read by load above, so the second read must not depend on
        // where the first one ended.
        ASSERT_TRUE(DdsLoader().loadCubemap(file.get(), faces)) << getLastError();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // The caller owns the faces it receives, so each one is taken over here and freed at
            // the end of its turn.
            std::unique_ptr<Texture> face(faces[i]);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getFormat(), 0x8DBB);
            EXPECT_EQ(face->getNumComponents(), 1);
            EXPECT_EQ(face->getNumLevels(), 3);
            // Face i is the stretch from 24 * i: face 4 covers bytes 96 to 119.
            EXPECT_TRUE(std::equal(dds.data.begin() + 24 * i, dds.data.begin() + 24 * (i + 1),
                                   face->getData()));
        }
    }
}

// Header shapes that still mean a single image: dimension 0 or 3 with an array size of 0 or 1, and
// a 1D texture, dimension 2, as long as it is one row high.
TEST(DdsDx10Shapes, ShapesReadAsOneTwoDimensionalImage) {
    struct Case {
        const char* what;
        uint32_t dimension;
        uint32_t arraySize;
        uint32_t height;
        uint32_t mipMapCount;
        // The level count the texture reports. It stays 0 when the header gives no count, although
        // the base level is loaded.
        int numLevels;
    };
    const Case cases[] = {
        {"dimension and array size left 0", 0, 0, 4, 1, 1},
        {"a 2D texture of array size 0, as some writers leave it", 3, 0, 4, 1, 1},
        {"a 1D texture of one row", 2, 1, 1, 1, 1},
        {"no mip-map count: the base level alone", 3, 1, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DdsFile dds = dx10Dds(98, 8, c.height, c.mipMapCount);
        dds.resourceDimension = c.dimension;
        dds.arraySize = c.arraySize;
        // Two blocks suit every case: 8 texels span two blocks, and a height of 1 takes a full
        // block row just as 4 does.
        dds.data = countingBytes(2 * 16);
        std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
        std::unique_ptr<Texture> texture(DdsLoader().load(file.get()));
        ASSERT_NE(texture, nullptr) << getLastError();
        EXPECT_EQ(texture->getWidth(), 8);
        EXPECT_EQ(texture->getHeight(), static_cast<int>(c.height));
        EXPECT_EQ(texture->getNumLevels(), c.numLevels);
        EXPECT_TRUE(std::equal(dds.data.begin(), dds.data.end(), texture->getData()));
    }
    // The counterpart to the one-row case: the data is complete, so the height of 4 under
    // dimension 2 is the only reason to refuse it.
    DdsFile tall = dx10Dds(98, 8, 4);
    tall.resourceDimension = 2;
    tall.data = countingBytes(2 * 16);
    std::unique_ptr<FileData> file = fileDataFrom(tall.bytes());
    EXPECT_EQ(std::unique_ptr<Texture>(DdsLoader().load(file.get())), nullptr);
    EXPECT_STREQ(getLastError(), "DDS file: a 1D texture of height 4");
}
