// The corpus's DDS files of the DX10 header and the BC4/BC5 FourCCs, written by other tools: each
// loads through loadTextureImage and createTexture2D, and its level 0, read back from the real GL
// context as RGBA bytes, matches Pillow's decode of its PNG reference (or of the file itself).
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PngReference.h"
#include "resources/Errors.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/DdsLoader.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;

namespace {

// How Pillow's reference maps onto GL's RGBA read-back of the format.
enum class Channels {
    red,       // a grey reference is GL's red: (v, 0, 0, 255)
    redGreen,  // the reference's red and green: (r, g, 0, 255)
    rgb,       // (r, g, b, 255)
    rgba,
};

// Which texels a decoder may round its own way. The block definitions fix endpoints (and BC1's
// transparent black, BC4's 0 and 255) exactly, but leave the rounding of the values between them to
// the decoder: Pillow truncates, Mesa's llvmpipe interpolates at a lower precision, and the two
// differ by up to 2. BC6H's half floats may round apart anywhere; BC7 and plain pixels are exact.
enum class Rounding { none, bc1, bc4, bc5, anywhere };
constexpr int slackPerChannel = 2;

struct CorpusCase {
    const char* file;       // under images/
    const char* reference;  // under images/, decoded by Pillow
    const char* pillowForm;
    Channels channels;
    GLenum glFormat;  // the texture's format: compressed internal format or plain pixel format
    int components;
    Rounding rounding;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.file;
}

const CorpusCase cases[] = {
    {"dds-dx10/DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", "dds-dx10/DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.png",
     "RGBA", Channels::rgba, GL_RGBA, 4, Rounding::none},
    {"dds-dx10/ati1.dds", "dds-dx10/ati1.png", "L", Channels::red, 0x8DBB, 1, Rounding::bc4},
    {"dds-dx10/ati2.dds", "dds-dx10/ati2.dds", "RGB", Channels::redGreen, 0x8DBD, 2, Rounding::bc5},
    {"dds-dx10/bc4_unorm.dds", "dds-dx10/bc4_unorm.png", "L", Channels::red, 0x8DBB, 1,
     Rounding::bc4},
    {"dds-dx10/bc5_unorm.dds", "dds-dx10/bc5_unorm.png", "RGB", Channels::redGreen, 0x8DBD, 2,
     Rounding::bc5},
    {"dds-dx10/bc6h.dds", "dds-dx10/bc6h.png", "RGB", Channels::rgb, 0x8E8F, 3, Rounding::anywhere},
    {"dds-dx10/bc7-argb-8bpp_MipMaps-1.dds", "dds-dx10/bc7-argb-8bpp_MipMaps-1.png", "RGBA",
     Channels::rgba, 0x8E8C, 4, Rounding::none},
    // Pillow reads no TYPELESS code: its reference is the same blocks under a legacy DXT1 header.
    {"dds-dx10/bc1_typeless.dds", "legacy", "RGBA", Channels::rgba, 0x83F1, 4, Rounding::bc1},
    // The DX10 file of the older DDS folder: R8G8B8A8_UNORM.
    {"dds/argb-32bpp_MipMaps-1.dds", "dds/argb-32bpp_MipMaps-1.dds", "RGBA", Channels::rgba,
     GL_RGBA, 4, Rounding::none},
};

uint32_t field(const std::vector<uint8_t>& file, size_t offset) {
    return file[offset] | file[offset + 1] << 8 | file[offset + 2] << 16 |
           uint32_t(file[offset + 3]) << 24;
}

// The file's blocks after a legacy header: FourCC "DXT1" with the alpha bit, no DX10 header.
std::string writeAsLegacyDxt1(const std::vector<uint8_t>& file, const TempDir& dir) {
    // Sized once and copied into: growing the header by insert trips GCC 12's -Warray-bounds.
    std::vector<uint8_t> legacy(file.size() - 20);
    std::copy(file.begin(), file.begin() + 128, legacy.begin());
    std::copy(file.begin() + 148, file.end(), legacy.begin() + 128);
    legacy[80] = 0x5;  // FourCC and alpha
    legacy[81] = legacy[82] = legacy[83] = 0;
    std::memcpy(legacy.data() + 84, "DXT1", 4);
    std::string path = dir.file("legacy.dds");
    writeFileBytes(path, legacy);
    return path;
}

// Pillow's pixels rearranged as GL reads the format back.
std::vector<uint8_t> expectedRgba(const ReferenceImage& reference, Channels channels) {
    std::vector<uint8_t> rgba;
    const int n = reference.components;
    for (size_t i = 0; i + n <= reference.pixels.size(); i += n) {
        const uint8_t* p = reference.pixels.data() + i;
        switch (channels) {
            case Channels::red:
                rgba.insert(rgba.end(), {p[0], 0, 0, 255});
                break;
            case Channels::redGreen:
                rgba.insert(rgba.end(), {p[0], p[1], 0, 255});
                break;
            case Channels::rgb:
                rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
                break;
            case Channels::rgba:
                rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]});
                break;
        }
    }
    return rgba;
}

// Marks the bytes of one channel block's interpolated texels (indices 2 to 5, and 6 and 7 when
// e0 > e1) in the block at (bx, by) of an image width texels wide.
void markChannelBlock(const uint8_t* block, int bx, int by, int width, int channel,
                      std::vector<int>& slack) {
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) {
        indices |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int t = 0; t < 16; ++t) {
        const int index = static_cast<int>((indices >> (3 * t)) & 7);
        const bool fixed = index < 2 || (block[0] <= block[1] && index >= 6);
        const size_t texel = size_t(by * 4 + t / 4) * width + bx * 4 + t % 4;
        slack[texel * 4 + channel] = fixed ? 0 : slackPerChannel;
    }
}

// BC1's interpolated colours are indices 2 and 3 with c0 > c1, index 2 otherwise.
void markColourBlock(const uint8_t* block, int bx, int by, int width, std::vector<int>& slack) {
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    for (int t = 0; t < 16; ++t) {
        const int index = (block[4 + t / 4] >> (2 * (t % 4))) & 3;
        const bool fixed = index < 2 || (c0 <= c1 && index == 3);
        const size_t texel = size_t(by * 4 + t / 4) * width + bx * 4 + t % 4;
        for (int c = 0; c < 3; ++c) {
            slack[texel * 4 + c] = fixed ? 0 : slackPerChannel;
        }
    }
}

// The difference each read-back byte may have from Pillow's, found from the file's own blocks.
std::vector<int> roundingSlack(const std::vector<uint8_t>& file, Rounding rounding, int width,
                               int height) {
    const size_t bytes = size_t(width) * height * 4;
    if (rounding == Rounding::none || rounding == Rounding::anywhere) {
        return std::vector<int>(bytes, rounding == Rounding::none ? 0 : slackPerChannel);
    }
    std::vector<int> slack(bytes, 0);
    const size_t dataStart = std::memcmp(file.data() + 84, "DX10", 4) == 0 ? 148 : 128;
    const size_t blockBytes = rounding == Rounding::bc5 ? 16 : 8;
    const int blocksWide = (width + 3) / 4;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block =
                file.data() + dataStart + (size_t(by) * blocksWide + bx) * blockBytes;
            if (rounding == Rounding::bc1) {
                markColourBlock(block, bx, by, width, slack);
            } else {
                markChannelBlock(block, bx, by, width, 0, slack);
                if (rounding == Rounding::bc5) {
                    markChannelBlock(block + 8, bx, by, width, 1, slack);
                }
            }
        }
    }
    return slack;
}

// How many bytes differ by more than their slack, and how many differ at all.
struct Comparison {
    size_t beyondSlack = 0;
    size_t differing = 0;
};

Comparison compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& wanted,
                   const std::vector<int>& slack) {
    Comparison result;
    for (size_t i = 0; i < got.size(); ++i) {
        const int difference = std::abs(got[i] - wanted[i]);
        result.differing += difference != 0;
        result.beyondSlack += difference > slack[i];
    }
    return result;
}

class DdsDx10Corpus : public ::testing::TestWithParam<CorpusCase> {
  protected:
    void SetUp() override {
        makeGlTestContext();
        clearGlErrors();
    }

    std::string path(const char* name) const { return corpusDir() + "/images/" + name; }

    TempDir dir;
};

// The compressed files, whose blocks GL keeps; plain images get their levels from
// gluBuild2DMipmaps.
class DdsDx10CorpusBlocks : public DdsDx10Corpus {};

std::vector<CorpusCase> compressedCases() {
    std::vector<CorpusCase> compressed;
    for (const CorpusCase& c : cases) {
        if (c.glFormat != GL_RGBA) {
            compressed.push_back(c);
        }
    }
    return compressed;
}

TEST_P(DdsDx10Corpus, LoadsWithTheSizesAndFormatOfItsHeader) {
    const CorpusCase& c = GetParam();
    const std::vector<uint8_t> file = readFileBytes(path(c.file));
    ASSERT_GT(file.size(), 148u);
    std::unique_ptr<Texture> texture(loadTextureImage(path(c.file).c_str()));
    ASSERT_NE(texture, nullptr) << getLastError();
    EXPECT_EQ(texture->getWidth(), static_cast<int>(field(file, 16)));
    EXPECT_EQ(texture->getHeight(), static_cast<int>(field(file, 12)));
    EXPECT_EQ(texture->getFormat(), static_cast<int>(c.glFormat));
    EXPECT_EQ(texture->getNumComponents(), c.components);
    EXPECT_EQ(texture->isCompressed(), c.glFormat != GL_RGBA);
    // Plain images keep their top level alone.
    EXPECT_EQ(texture->getNumLevels(),
              texture->isCompressed() ? static_cast<int>(field(file, 28)) : 1);
}

TEST_P(DdsDx10Corpus, ReadBackMatchesPillow) {
    const CorpusCase& c = GetParam();
    const std::string reference = std::string(c.reference) == "legacy"
                                      ? writeAsLegacyDxt1(readFileBytes(path(c.file)), dir)
                                      : path(c.reference);
    const ReferenceImage expected = pillowDecode(reference, c.pillowForm);
    ASSERT_TRUE(expected.ok) << expected.error;
    const GLuint name = createTexture2D(false, path(c.file).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    ASSERT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), expected.width);
    ASSERT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), expected.height);
    if (c.glFormat != GL_RGBA) {
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(c.glFormat));
    }
    const std::vector<uint8_t> readBack = readRgba(GL_TEXTURE_2D, 0);
    const std::vector<uint8_t> wanted = expectedRgba(expected, c.channels);
    ASSERT_EQ(readBack.size(), wanted.size());
    const std::vector<int> slack =
        roundingSlack(readFileBytes(path(c.file)), c.rounding, expected.width, expected.height);
    const Comparison result = compare(readBack, wanted, slack);
    EXPECT_EQ(result.beyondSlack, 0u) << result.differing << " bytes differ in all";
    glDeleteTextures(1, &name);
}

// GL holds the file's blocks unchanged, every level of them: each level's compressed image, read
// back, is the next stretch of the file's data.
TEST_P(DdsDx10CorpusBlocks, GlHoldsTheFilesBlocks) {
    const CorpusCase& c = GetParam();
    const std::vector<uint8_t> file = readFileBytes(path(c.file));
    const GLuint name = createTexture2D(true, path(c.file).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    size_t offset = std::memcmp(file.data() + 84, "DX10", 4) == 0 ? 148 : 128;
    const int levels = std::max(static_cast<int>(field(file, 28)), 1);
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE(level);
        const GLint size = levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
        ASSERT_GT(size, 0);
        ASSERT_LE(offset + size, file.size());
        std::vector<uint8_t> blocks(static_cast<size_t>(size));
        glGetCompressedTexImage(GL_TEXTURE_2D, level, blocks.data());
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), file.begin() + offset));
        offset += size;
    }
    glDeleteTextures(1, &name);
}

// With mipmaps every stored level reaches GL, each of the size its place in the chain gives.
TEST_P(DdsDx10CorpusBlocks, StoredLevelsAllUpload) {
    const CorpusCase& c = GetParam();
    const std::vector<uint8_t> file = readFileBytes(path(c.file));
    const GLuint name = createTexture2D(true, path(c.file).c_str());
    ASSERT_NE(name, 0u) << getLastError();
    const int levels = static_cast<int>(field(file, 28));
    if (levels > 1) {
        EXPECT_EQ(definedLevels(GL_TEXTURE_2D), levels);
    }
    int w = static_cast<int>(field(file, 16));
    int h = static_cast<int>(field(file, 12));
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), w);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), h);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

std::string caseName(const ::testing::TestParamInfo<CorpusCase>& param) {
    std::string name;
    for (const char* p = param.param.file; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        }
    }
    return name;
}

// Some writers leave the array size 0 for a texture that is no array. Pillow reads such a file as
// its one image, and so does the loader: the corpus's plain RGBA file with its array size set to
// 0 gives Pillow's pixels, and its BC7 file the blocks it gives unchanged.
TEST(DdsDx10ArraySizeZero, ReadsAsPillowReadsIt) {
    const TempDir dir;
    for (const char* name :
         {"DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", "bc7-argb-8bpp_MipMaps-1.dds"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original =
            readFileBytes(corpusDir() + "/images/dds-dx10/" + name);
        ASSERT_GT(original.size(), 148u);
        ASSERT_EQ(field(original, 140), 1u);
        std::vector<uint8_t> patched = original;
        std::fill(patched.begin() + 140, patched.begin() + 144, 0);
        const std::string path = dir.file(name);
        writeFileBytes(path, patched);
        std::unique_ptr<Texture> texture(loadTextureImage(path.c_str()));
        ASSERT_NE(texture, nullptr) << getLastError();
        std::unique_ptr<FileData> whole = fileDataFrom(original);
        std::unique_ptr<Texture> unpatched(DdsLoader().load(whole.get()));
        ASSERT_NE(unpatched, nullptr);
        const ReferenceImage pillow = pillowDecode(path, "RGBA");
        ASSERT_TRUE(pillow.ok) << pillow.error;
        EXPECT_EQ(texture->getWidth(), pillow.width);
        EXPECT_EQ(texture->getHeight(), pillow.height);
        if (texture->isCompressed()) {
            ASSERT_EQ(texture->getNumLevels(), unpatched->getNumLevels());
            EXPECT_TRUE(std::equal(patched.begin() + 148, patched.end(), texture->getData()));
        } else {
            EXPECT_TRUE(rowsAsStored(*texture) == pillow.pixels);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DdsDx10Corpus, ::testing::ValuesIn(cases), caseName);
INSTANTIATE_TEST_SUITE_P(Corpus, DdsDx10CorpusBlocks, ::testing::ValuesIn(compressedCases()),
                         caseName);

}  // namespace
