// The corpus's KTX 2.0 and KTX 1.1 files, every line of its EXPECTED: each file to load loads with
// its size, levels and faces; level 0 of each face, read back from the real GL context, matches
// Pillow's decode of the DDS file its blocks came from; every stored level of every face comes back
// from GL byte for byte; each file to refuse gives null with its reason and allocates no more than
// the file holds.
#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "BlockSlack.h"
#include "PngReference.h"
#include "embers/Image.h"
#include "gl/Extensions.h"
#include "resources/Errors.h"
#include "support/GlTestContext.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/KtxLoader.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;
using blockslack::Blocks;

namespace {

// Holds one line of EXPECTED. The numbers default to zero and vkFormat to empty, so a line that
// ends after the file name still gives a usable value.
struct ExpectedLine {
    bool ok = false;
    std::string file;
    int width = 0;
    int height = 0;
    int levels = 0;
    int faces = 0;
    std::string vkFormat;
};

// googletest finds this overload by argument-dependent lookup and prints a failing parameter as
// its file name instead of a dump of the struct's bytes.
void PrintTo(const ExpectedLine& line, std::ostream* os) {
    *os << line.file;
}

std::string ktxDir() {
    return corpusDir() + "/images/ktx/";
}

// Reads EXPECTED afresh on each call and keeps the lines of one verdict, in file order. It also
// feeds the suite instantiations, where no test is running, so it asserts nothing: a file that
// cannot be opened simply gives an empty list, which the counts in KtxCorpusFiles catch.
std::vector<ExpectedLine> expectedLines(bool ok) {
    std::ifstream in(ktxDir() + "EXPECTED");
    std::vector<ExpectedLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::string verdict;
        ExpectedLine line;
        fields >> verdict >> line.file;
        line.ok = verdict == "ok";
        // A blank line leaves the verdict empty and is skipped here with the lines of the other
        // verdict.
        if (verdict != (ok ? "ok" : "refuse")) {
            continue;
        }
        fields >> line.width >> line.height >> line.levels >> line.faces >> line.vkFormat;
        lines.push_back(line);
    }
    return lines;
}

// The word each refusal's reason must hold, what is wrong with the file, and its kind.
const struct {
    const char* file;
    const char* word;
    embers::ErrorCode code;
} refusalWords[] = {
    {"bad-truncated-level.ktx2", "level 0 (65536 bytes at 208) runs past the end of the file",
     embers::ErrorCode::truncated},
    {"bad-level-past-end.ktx2", "level 0 (2048 bytes at 2072) runs past the end of the file",
     embers::ErrorCode::truncated},
    {"bad-basislz.ktx2", "BasisLZ", embers::ErrorCode::unsupported},
    {"bad-identifier.ktx2", "identifier", embers::ErrorCode::notAnArchive},
    {"bad-levelcount.ktx2", "1000 mip levels", embers::ErrorCode::damaged},
    {"bad-pixelwidth.ktx2", "exceeds the size limit", embers::ErrorCode::limit},
    {"bad-zstd-truncated.ktx2", "level 0 is not a whole Zstandard frame",
     embers::ErrorCode::truncated},
    {"bad-truncated.ktx", "truncated in level 0", embers::ErrorCode::truncated},
};

// The caller must know that four bytes exist at this position. The top byte is widened to unsigned
// before its shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int. Bytes
// 00 01 00 00 give 256.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t le64(const std::vector<uint8_t>& bytes, size_t at) {
    return le32(bytes, at) | uint64_t(le32(bytes, at + 4)) << 32;
}

// Each level's bytes as the file's own headers place them, Zstandard frames decompressed by
// libzstd: levels[l][f] is face f of level l.
using StoredLevels = std::vector<std::vector<std::vector<uint8_t>>>;

// Parses the header independently of KtxLoader, so that a loader error cannot hide in the expected
// bytes. The face count is at byte 36, the level count at 40 and the supercompression scheme at
// 44. Offsets and lengths are used unchecked, so this is for files expected to load only.
StoredLevels ktx2Levels(const std::vector<uint8_t>& file) {
    const uint32_t faces = le32(file, 36);
    // A stored level count of zero still means that the base level is present.
    const uint32_t levels = std::max(le32(file, 40), 1u);
    const bool zstd = le32(file, 44) == 2;
    StoredLevels stored;
    for (uint32_t l = 0; l < levels; ++l) {
        // The level index starts at byte 80 with 24 bytes per level, the offset first and the
        // stored length 8 bytes later. Level 2 therefore has its offset at 128 and its length at
        // 136.
        const uint64_t offset = le64(file, 80 + 24 * l);
        const uint64_t length = le64(file, 88 + 24 * l);
        std::vector<uint8_t> level(file.begin() + offset, file.begin() + offset + length);
        if (zstd) {
            // The frame has to record its content size: for an unknown size libzstd returns a
            // sentinel near the top of the 64-bit range, which no vector can be made of.
            std::vector<uint8_t> inflated(ZSTD_getFrameContentSize(level.data(), level.size()));
            const size_t made =
                ZSTD_decompress(inflated.data(), inflated.size(), level.data(), level.size());
            EXPECT_EQ(made, inflated.size());
            level = inflated;
        }
        stored.emplace_back();
        // Faces of a level lie one after another with equal sizes. A BC1 cube level of 8 x 8 has
        // 192 bytes, 32 per face, so face 2 is bytes 64 to 95.
        const size_t faceBytes = level.size() / faces;
        for (uint32_t f = 0; f < faces; ++f) {
            stored.back().emplace_back(level.begin() + f * faceBytes,
                                       level.begin() + (f + 1) * faceBytes);
        }
    }
    return stored;
}

// KTX 1.1 blocks: each level's imageSize (of one face in a cube map), every face padded to 4
// bytes, none of which block data needs.
StoredLevels ktx1Levels(const std::vector<uint8_t>& file) {
    const uint32_t faces = le32(file, 52);
    const uint32_t levels = std::max(le32(file, 56), 1u);
    // The first level follows the 64-byte header and the key/value data, whose length is at byte
    // 60.
    size_t at = 64 + le32(file, 60);
    StoredLevels stored;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t imageSize = le32(file, at);
        at += 4;
        stored.emplace_back();
        // The position advances with each face, so after the last one it stands on the next
        // level's imageSize. With an imageSize of 32, a cube level takes 4 + 6 * 32 = 196 bytes.
        for (uint32_t f = 0; f < faces; ++f, at += imageSize) {
            stored.back().emplace_back(file.begin() + at, file.begin() + at + imageSize);
        }
    }
    return stored;
}

StoredLevels storedLevels(const std::string& path) {
    const std::vector<uint8_t> file = readFileBytes(path);
    // Byte 5 of the identifier is the major version digit, '2' for KTX 2.0 and '1' for KTX 1.1.
    return file[5] == '2' ? ktx2Levels(file) : ktx1Levels(file);
}

// Picks the comparison rule from the format's name. The underscores on both sides make the family
// match as a whole word, as in VK_FORMAT_BC1_RGB_UNORM_BLOCK. A name of no listed family, such as
// that of a plain pixel format, gets the same rule as BC7.
Blocks blocksOf(const std::string& vkFormat) {
    const struct {
        const char* family;
        Blocks blocks;
    } families[] = {{"BC1", Blocks::bc1},  {"BC2", Blocks::bc2}, {"BC3", Blocks::bc3},
                    {"BC4", Blocks::bc4},  {"BC5", Blocks::bc5}, {"BC6H", Blocks::anywhere},
                    {"BC7", Blocks::exact}};
    for (const auto& entry : families) {
        if (vkFormat.find(std::string("_") + entry.family + "_") != std::string::npos) {
            return entry.blocks;
        }
    }
    return Blocks::exact;
}

// Vulkan ends the names of its block-compressed formats in _BLOCK. This decides how many levels a
// texture should have, whether slack applies and which files the KtxCorpusBlocks suite runs on.
bool isCompressed(const ExpectedLine& line) {
    return line.vkFormat.find("_BLOCK") != std::string::npos;
}

// Pillow's reference as GL reads the format back: BC4 is GL's red, BC5 its red and green.
std::vector<uint8_t> wantedRgba(const std::string& reference, Blocks blocks) {
    // Pillow gives BC4 as one grey sample, while GL fills absent colour channels with 0 and alpha
    // with 255: a sample of 90 becomes 90, 0, 0, 255.
    const bool red = blocks == Blocks::bc4;
    const ReferenceImage image = pillowDecode(reference, red ? "L" : "RGBA");
    EXPECT_TRUE(image.ok) << image.error;
    std::vector<uint8_t> rgba;
    const int n = image.components;
    for (size_t i = 0; i + n <= image.pixels.size(); i += n) {
        const uint8_t* p = image.pixels.data() + i;
        if (red) {
            rgba.insert(rgba.end(), {p[0], 0, 0, 255});
        } else if (blocks == Blocks::bc5) {
            rgba.insert(rgba.end(), {p[0], p[1], 0, 255});
        } else {
            rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]});
        }
    }
    return rgba;
}

std::string referenceOf(const ExpectedLine& line, int face) {
    return ktxDir() + line.file + (face == 0 ? "" : ".face" + std::to_string(face)) + ".ref.png";
}

// GL numbers the six cube face targets consecutively in the order +X, -X, +Y, -Y, +Z, -Z, so face
// 3 is -Y.
GLenum targetOf(const ExpectedLine& line, int face) {
    return line.faces == 1 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
}

struct LoadedFaces {
    bool ok = false;
    std::unique_ptr<Texture> face[6];
};

LoadedFaces loadCube(const std::string& path) {
    FileData file(path.c_str());
    // Nulls to begin with, because a refused load leaves the array untouched, and the owners below
    // would otherwise take indeterminate pointers.
    Texture* faces[6] = {};
    LoadedFaces loaded;
    loaded.ok = KtxLoader().loadCubemap(&file, faces);
    for (int i = 0; i < 6; ++i) {
        loaded.face[i].reset(faces[i]);
    }
    return loaded;
}

class KtxCorpus : public ::testing::TestWithParam<ExpectedLine> {
  protected:
    // The context has to be current before the entry points are loaded. Errors are cleared last,
    // so a later glGetError reports only what the test itself caused.
    void SetUp() override {
        makeGlTestContext();
        // A cube map's faces upload through Texture::upload alone, which no creation function
        // has prepared.
        loadGlEntryPoints();
        clearGlErrors();
    }
    std::string path() const { return ktxDir() + GetParam().file; }
};

// A suite of its own with the same setup, so that it can be instantiated over the compressed files
// alone.
class KtxCorpusBlocks : public KtxCorpus {};
// Needs no GL setup: a refusal happens while the file is decoded, before anything is uploaded.
class KtxCorpusRefused : public ::testing::TestWithParam<ExpectedLine> {};

void expectShape(const Texture& texture, const ExpectedLine& line) {
    EXPECT_EQ(texture.getWidth(), line.width);
    EXPECT_EQ(texture.getHeight(), line.height);
    EXPECT_EQ(texture.isCompressed(), isCompressed(line));
    // Plain images keep their top level alone.
    EXPECT_EQ(texture.getNumLevels(), isCompressed(line) ? line.levels : 1);
}

TEST_P(KtxCorpus, LoadsWithItsSizeLevelsAndFaces) {
    const ExpectedLine& line = GetParam();
    if (line.faces == 1) {
        std::unique_ptr<Texture> texture(loadTextureImage(path().c_str()));
        ASSERT_NE(texture, nullptr) << getLastError();
        expectShape(*texture, line);
        return;
    }
    ASSERT_EQ(line.faces, 6);
    LoadedFaces loaded = loadCube(path());
    ASSERT_TRUE(loaded.ok) << getLastError();
    for (const std::unique_ptr<Texture>& face : loaded.face) {
        ASSERT_NE(face, nullptr);
        expectShape(*face, line);
    }
    // A cube map is not a texture of one face.
    EXPECT_EQ(std::unique_ptr<Texture>(loadTextureImage(path().c_str())), nullptr);
    EXPECT_REASON_HAS(getLastError(), line.file + ": a cube map");
}

TEST_P(KtxCorpus, LevelZeroOfEachFaceMatchesPillow) {
    const ExpectedLine& line = GetParam();
    // The reads below name a target and not a texture, so they depend on the creation function
    // leaving its texture bound.
    const GLuint name = line.faces == 1 ? createTexture2D(false, path().c_str())
                                        : createCubeMapFromDds(false, path().c_str());
    ASSERT_NE(name, 0u) << getLastError();
    const StoredLevels stored = isCompressed(line) ? storedLevels(path()) : StoredLevels{};
    const Blocks blocks = blocksOf(line.vkFormat);
    for (int face = 0; face < line.faces; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        const GLenum target = targetOf(line, face);
        ASSERT_EQ(levelParameter(target, 0, GL_TEXTURE_WIDTH), line.width);
        ASSERT_EQ(levelParameter(target, 0, GL_TEXTURE_HEIGHT), line.height);
        const std::vector<uint8_t> readBack = readRgba(target, 0);
        const std::vector<uint8_t> wanted = wantedRgba(referenceOf(line, face), blocks);
        ASSERT_EQ(readBack.size(), wanted.size());
        // One tolerance per byte of the read-back image, worked out from the stored level 0
        // blocks. Plain formats get zeros throughout, so they must match Pillow exactly.
        const std::vector<int> slack =
            isCompressed(line)
                ? blockslack::levelSlack(stored[0][face].data(), blocks, line.width, line.height)
                : std::vector<int>(readBack.size(), 0);
        const blockslack::Comparison result = blockslack::compareWithSlack(readBack, wanted, slack);
        // Differences within the slack pass; the total count is only printed to help diagnose a
        // failure.
        EXPECT_EQ(result.beyondSlack, 0u) << result.differing << " bytes differ in all";
    }
    glDeleteTextures(1, &name);
}

// With mipmaps every stored level reaches GL; a cube map's faces are uploaded so too, each through
// its own Texture::upload, as createCubeMapFromDds leaves the further levels to GL.
TEST_P(KtxCorpusBlocks, EveryLevelOfEveryFaceComesBackByteForByte) {
    const ExpectedLine& line = GetParam();
    GLuint name = 0;
    // Declared outside the branch because the upload loop and the code after it share one scope; a
    // file of one face leaves it empty.
    const LoadedFaces cube = line.faces == 1 ? LoadedFaces{} : loadCube(path());
    if (line.faces == 1) {
        name = createTexture2D(true, path().c_str());
        ASSERT_NE(name, 0u) << getLastError();
    } else {
        ASSERT_TRUE(cube.ok) << getLastError();
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        for (int face = 0; face < 6; ++face) {
            ASSERT_TRUE(cube.face[face]->upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, true));
        }
    }
    const StoredLevels stored = storedLevels(path());
    // Checked before the loops, which index the stored levels by the level count from EXPECTED.
    ASSERT_EQ(static_cast<int>(stored.size()), line.levels);
    for (int level = 0; level < line.levels; ++level) {
        for (int face = 0; face < line.faces; ++face) {
            SCOPED_TRACE("level " + std::to_string(level) + ", face " + std::to_string(face));
            const GLenum target = targetOf(line, face);
            const GLint size = levelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
            const std::vector<uint8_t>& wanted = stored[level][face];
            // Has to stop the test on a mismatch: glGetCompressedTexImage writes the level's full
            // size with no bound, into a buffer sized from the expected bytes.
            ASSERT_EQ(size, static_cast<GLint>(wanted.size()));
            std::vector<uint8_t> blocks(wanted.size());
            glGetCompressedTexImage(target, level, blocks.data());
            EXPECT_EQ(blocks, wanted);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

TEST_P(KtxCorpusRefused, GivesNullWithItsReasonAndNoAllocationBeyondTheFile) {
    const ExpectedLine& line = GetParam();
    const char* word = nullptr;
    embers::ErrorCode code = embers::ErrorCode::none;
    for (const auto& refusal : refusalWords) {
        if (line.file == refusal.file) {
            word = refusal.word;
            code = refusal.code;
        }
    }
    // A new refuse line in EXPECTED therefore needs its own row in refusalWords.
    ASSERT_NE(word, nullptr) << "no reason is expected of " << line.file;
    const std::string path = ktxDir() + line.file;
    FileData file(path.c_str());
    ASSERT_TRUE(file.isOk());
    // Drops any reason left by an earlier load, so the text checked below can only come from this
    // one.
    forgetReason();
    std::unique_ptr<Texture> texture;
    // The file is already in memory, so its own buffer is not measured. The limit then shows that
    // sizes claimed by a damaged header are rejected before memory is reserved for them.
    const size_t largest = largestAllocationDuring([&] { texture.reset(KtxLoader().load(&file)); });
    EXPECT_EQ(texture, nullptr);
    EXPECT_REASON_HAS(getLastError(), line.file + ": ");
    EXPECT_REASON_HAS(getLastError(), word);
    EXPECT_EQ(getLastErrorCode(), code) << embers::errorCodeName(getLastErrorCode());
    EXPECT_LE(largest, static_cast<size_t>(file.getLength()));
    // The image API gives the same kind, its reason naming the file by the hint.
    const embers::Result<embers::Image> image = embers::decodeImage(readFileBytes(path), line.file);
    EXPECT_EQ(image.error().code, code);
    // A refused cube load must not write to the caller's array. Every slot points to this local
    // object, so a slot that was cleared or replaced shows up as a different address.
    Texture marker;
    Texture* faces[6] = {&marker, &marker, &marker, &marker, &marker, &marker};
    EXPECT_FALSE(KtxLoader().loadCubemap(&file, faces));
    for (Texture* face : faces) {
        EXPECT_EQ(face, &marker);
    }
}

std::vector<ExpectedLine> compressedLines() {
    std::vector<ExpectedLine> compressed;
    for (const ExpectedLine& line : expectedLines(true)) {
        if (isCompressed(line)) {
            compressed.push_back(line);
        }
    }
    return compressed;
}

// googletest accepts only letters, digits and underscores in a case name, and names must be unique
// within a suite. bad-truncated.ktx becomes bad_truncated_ktx, so two files differing only in
// punctuation would collide.
std::string caseName(const ::testing::TestParamInfo<ExpectedLine>& param) {
    std::string name;
    for (char c : param.param.file) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, KtxCorpus, ::testing::ValuesIn(expectedLines(true)), caseName);
INSTANTIATE_TEST_SUITE_P(Corpus, KtxCorpusBlocks, ::testing::ValuesIn(compressedLines()), caseName);
INSTANTIATE_TEST_SUITE_P(Corpus, KtxCorpusRefused, ::testing::ValuesIn(expectedLines(false)),
                         caseName);

// The corpus is whole: every file of EXPECTED is there, with its references.
TEST(KtxCorpusFiles, EveryLineOfExpectedNamesAFileAndItsReferences) {
    // Fixed counts guard against a missing or shortened EXPECTED, which would otherwise just leave
    // the suites above with fewer cases. Adding a corpus file means raising the matching number.
    EXPECT_EQ(expectedLines(true).size(), 25u);
    EXPECT_EQ(expectedLines(false).size(), 8u);
    for (bool ok : {true, false}) {
        for (const ExpectedLine& line : expectedLines(ok)) {
            EXPECT_FALSE(readFileBytes(ktxDir() + line.file).empty()) << line.file;
            // Files to refuse have no reference pictures, so the loop runs for loadable ones only.
            for (int face = 0; ok && face < line.faces; ++face) {
                EXPECT_FALSE(readFileBytes(referenceOf(line, face)).empty()) << line.file;
            }
        }
    }
}

}  // namespace
