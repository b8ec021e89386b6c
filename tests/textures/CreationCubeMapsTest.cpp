/*
 * Runs the cube-map creation functions on real GL textures and reads the results back. Tests that
 * need image files write them into a temporary directory, pass the paths to a creation function,
 * then query whatever is bound to GL_TEXTURE_CUBE_MAP, so the texture under test must still be
 * bound when the helpers look at it. Each face has its own colour or axis, which makes swapped,
 * repeated or skipped faces visible. GL state carries over from test to test, so the fixture
 * resets the parts the checks depend on. The GetCubeVector tests work on plain vectors and do
 * without the fixture.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/Extensions.h"
#include "math/Vector3.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;

namespace {

// The index into this array is the face number used throughout: it pairs with axes[i],
// faceColour(i) and the DDS face bit 0x400 << i, so the order must not change.
const GLenum cubeFaceTargets[] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// The unit axis each face looks along, in face order.
const int axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Face i of the test cube maps is filled with the colour (40 i, 255 - 40 i, 7 i).
std::vector<uint8_t> faceColour(int i) {
    // With i at most 5 the values stay within a byte: face 5 is (200, 55, 35). From face 1 on, red
    // and blue differ, so a loader that swaps them is noticed.
    return {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(255 - 40 * i),
            static_cast<uint8_t>(7 * i)};
}

// A 24-bit cube-map DDS of 2 x 2 faces, face i of faceColour(i), for the faces whose caps2 bits
// are given. Each face also stores a 1 x 1 level of black, which must never be uploaded.
void writeCubeDds(const std::string& path, uint32_t faceBits, uint32_t caps2Extra = 0x200) {
    DdsFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.mipMapCount = 2;
    fields.caps = 0x1008 | 0x400000;
    // Without the 0x200 bit the file still holds the face data but is not declared a cube map,
    // which the test of a flat DDS file relies on.
    fields.caps2 = caps2Extra | faceBits;
    std::vector<uint8_t> payload;
    for (int i = 0; i < 6; ++i) {
        // A missing face takes up no bytes, so the faces that are present follow each other
        // directly in the payload.
        if ((faceBits & (0x400u << i)) == 0) {
            continue;
        }
        const std::vector<uint8_t> c = faceColour(i);
        // Each row is 6 bytes of colour filled up to 8, so the base level of a face takes 16
        // bytes.
        for (int row = 0; row < 2; ++row) {
            // Blue, green, red twice, then 2 bytes of row padding.
            payload.insert(payload.end(), {c[2], c[1], c[0], c[2], c[1], c[0], 0, 0});
        }
        // The 1 x 1 level is 3 bytes of black and 1 of padding, which makes 20 bytes per face.
        payload.insert(payload.end(), {0, 0, 0, 0});
    }
    writeDds(path, fields, payload);
}

// The six face bits together, from 0x400 for face 0 to 0x8000 for face 5.
constexpr uint32_t allFaces = 0xFC00;

// Undoes the packing of a vector component into a byte: 255 gives 1, 128 gives 0 and 1 gives -1.
float decode(int byte) {
    return (byte - 128) / 127.0f;
}

class CubeMaps : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        // Some creation functions enable the target and others must leave it disabled, so each
        // test has to start from the disabled state.
        glDisable(GL_TEXTURE_CUBE_MAP);
        restoreDefaultUnpacking();
        clearGlErrors();
    }

    GLuint boundCubeMap() {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
        return static_cast<GLuint>(bound);
    }

    void expectClampedOnAllAxes() {
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        // A new texture starts with GL_REPEAT on R, so a function that set just S and T would fail
        // here.
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    }

    // Six images of size x size, face i of faceColour(i).
    std::vector<std::string> writeFaces(int size = 2) {
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back(dir.file("face" + std::to_string(i) + ".bmp"));
            // At the default size a row is 6 bytes, not a multiple of 4, so uploading with the
            // alignment that SetUp restores would misread the second row.
            writeBmp(names.back(), size, size, 3, solid(size, size, faceColour(i)));
        }
        return names;
    }

    // The pointers refer to the strings in names, which must stay alive and unchanged while they
    // are used. Calling data() on the returned vector inside a call's argument list is fine, as
    // the temporary lasts until that call has returned.
    static std::vector<const char*> pointers(const std::vector<std::string>& names) {
        std::vector<const char*> result;
        result.reserve(names.size());
        for (const std::string& name : names) {
            result.push_back(name.c_str());
        }
        return result;
    }

    TempDir dir;
};

TEST_F(CubeMaps, SixFilesFillTheirFacesInOrder) {
    const std::vector<std::string> names = writeFaces();
    const GLuint name = createCubeMap(false, pointers(names).data());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(boundCubeMap(), name);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    expectClampedOnAllAxes();
    // The initial minification filter of a texture expects mipmaps, so a face set with one level
    // is complete only once this has been changed.
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 0), solid(2, 2, faceColour(i))) << "face " << i;
        EXPECT_EQ(definedLevels(cubeFaceTargets[i]), 1);
    }
}

TEST_F(CubeMaps, SixFilesWithMipmapsBuildEveryFacesLevels) {
    const std::vector<std::string> names = writeFaces(4);
    ASSERT_NE(createCubeMap(true, pointers(names).data()), 0u);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    for (int i = 0; i < 6; ++i) {
        // Faces of 4 x 4 give levels of 4, 2 and 1.
        EXPECT_EQ(definedLevels(cubeFaceTargets[i]), 3) << "face " << i;
        // Averaging a solid colour gives the same colour, so the 1 x 1 level can be compared
        // exactly.
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 2), faceColour(i)) << "face " << i;
    }
}

TEST_F(CubeMaps, AFailingFaceStopsWithZeroAndKeepsTheFacesBefore) {
    std::vector<std::string> names = writeFaces();
    // The files of faces 3 to 5 still exist, so finding those faces empty later shows that loading
    // stopped at face 2 instead of skipping it.
    names[2] = dir.file("missing.bmp");
    testing::internal::CaptureStderr();
    const GLuint name = createCubeMap(true, pointers(names).data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(err, "Cannot load \"" + names[2] + "\"\n");
    // The generated name stays bound, unfiltered and disabled; faces 0 and 1 were uploaded.
    EXPECT_NE(boundCubeMap(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    expectClampedOnAllAxes();
    // This is the value GL gives a new texture, so no filter had been set when the load failed.
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(readRgb(cubeFaceTargets[0], 0), solid(2, 2, faceColour(0)));
    EXPECT_EQ(readRgb(cubeFaceTargets[1], 0), solid(2, 2, faceColour(1)));
    for (int i = 2; i < 6; ++i) {
        // GL reports a width of 0 for a level that was never given an image.
        EXPECT_EQ(levelParameter(cubeFaceTargets[i], 0, GL_TEXTURE_WIDTH), 0) << "face " << i;
    }
}

TEST_F(CubeMaps, DdsFacesUploadOnlyTheirBaseLevel) {
    writeCubeDds(dir.file("cube.dds"), allFaces);
    const GLuint name = createCubeMapFromDds(false, dir.file("cube.dds").c_str());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(boundCubeMap(), name);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    expectClampedOnAllAxes();
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP), GL_FALSE);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(definedLevels(cubeFaceTargets[i]), 1) << "face " << i;
        // Face 1 begins 20 bytes into the payload, behind the 16 bytes of face 0's base and the 4
        // of its black level. A loader that ignored the stored level without stepping over it
        // would read faces 1 to 5 from the wrong place.
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 0), solid(2, 2, faceColour(i))) << "face " << i;
    }
}

TEST_F(CubeMaps, DdsFacesWithMipmapsGetGeneratedLevels) {
    writeCubeDds(dir.file("cube.dds"), allFaces);
    ASSERT_NE(createCubeMapFromDds(true, dir.file("cube.dds").c_str()), 0u);
    // With this parameter set, GL derives the smaller levels whenever a base level is uploaded, so
    // it has to be set before the faces are.
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP), GL_TRUE);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(definedLevels(cubeFaceTargets[i]), 2) << "face " << i;
        // Generated from the solid base, not the stored black level.
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 1), faceColour(i)) << "face " << i;
    }
}

TEST_F(CubeMaps, DdsWithSomeFacesFillsOnlyThose) {
    // +X and -Y only.
    writeCubeDds(dir.file("two.dds"), 0x400 | 0x2000);
    ASSERT_NE(createCubeMapFromDds(false, dir.file("two.dds").c_str()), 0u);
    EXPECT_EQ(readRgb(cubeFaceTargets[0], 0), solid(2, 2, faceColour(0)));
    // The second block of pixels in the file belongs to face 3, so the loader must go by the face
    // bits and not by the position in the file.
    EXPECT_EQ(readRgb(cubeFaceTargets[3], 0), solid(2, 2, faceColour(3)));
    for (int i : {1, 2, 4, 5}) {
        EXPECT_EQ(levelParameter(cubeFaceTargets[i], 0, GL_TEXTURE_WIDTH), 0) << "face " << i;
    }
}

TEST_F(CubeMaps, DdsThatIsNoCubeMapGivesZeroWithoutATexture) {
    // A texture of the test's own is bound first, so that a function which bound a new name before
    // failing would be caught. This differs from createCubeMap, which leaves its new name bound
    // when a face fails.
    GLuint before = 0;
    glGenTextures(1, &before);
    glBindTexture(GL_TEXTURE_CUBE_MAP, before);
    writeCubeDds(dir.file("flat.dds"), allFaces, 0);
    EXPECT_EQ(createCubeMapFromDds(false, dir.file("flat.dds").c_str()), 0u);
    EXPECT_EQ(createCubeMapFromDds(true, dir.file("absent.dds").c_str()), 0u);
    EXPECT_EQ(boundCubeMap(), before);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
}

// DXT1 blocks of one colour: colour 0 in RGB 565, every index 0.
const std::vector<uint8_t> redBlock = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
// Colour 0 is stored low byte first: 1F 00 is 0x001F, the five blue bits, and 00 F8 above is
// 0xF800, the five red bits. Five set bits expand to 255, so the decoded colour is exact.
const std::vector<uint8_t> blueBlock = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};

// A DXT1 cube map of 4 x 4 red faces; with levels, each face also stores blue 2 x 2 and 1 x 1
// levels.
void writeDxt1CubeDds(const std::string& path, bool storedLevels) {
    DdsFields fields;
    fields.width = 4;
    fields.height = 4;
    // A count of 0 also makes writeDds leave the mipmap flag out of the header.
    fields.mipMapCount = storedLevels ? 3 : 0;
    fields.pixelFlags = 0x4;
    // The four characters fill the array with no terminating zero; writeDds copies them by length.
    std::copy_n("DXT1", 4, fields.fourCC);
    fields.bitCount = 0;
    // The defaults describe 24-bit RGB pixels and would contradict a compressed format.
    fields.masks[0] = fields.masks[1] = fields.masks[2] = 0;
    fields.caps = 0x1008;
    fields.caps2 = 0x200 | allFaces;
    std::vector<uint8_t> payload;
    for (int i = 0; i < 6; ++i) {
        payload.insert(payload.end(), redBlock.begin(), redBlock.end());
        // Levels of 2 x 2 and 1 x 1 still occupy a whole 8-byte block each, so a face takes 24
        // bytes with stored levels and 8 without.
        for (int level = 1; storedLevels && level < 3; ++level) {
            payload.insert(payload.end(), blueBlock.begin(), blueBlock.end());
        }
    }
    writeDds(path, fields, payload);
}

TEST_F(CubeMaps, CompressedDdsFacesStayCompressed) {
    loadGlEntryPoints();
    writeDxt1CubeDds(dir.file("dxt.dds"), false);
    ASSERT_NE(createCubeMapFromDds(false, dir.file("dxt.dds").c_str()), 0u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(levelParameter(cubeFaceTargets[i], 0, GL_TEXTURE_COMPRESSED), GL_TRUE)
            << "face " << i;
        EXPECT_EQ(levelParameter(cubeFaceTargets[i], 0, GL_TEXTURE_INTERNAL_FORMAT),
                  GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
        // Reading back as GL_RGB makes GL decompress the block, so the pixels can be compared
        // although the texture stays compressed.
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 0), solid(4, 4, {255, 0, 0})) << "face " << i;
    }
}

TEST_F(CubeMaps, NormalizationCubeMapOfSizeOneHoldsTheFaceAxes) {
    const GLuint name = createNormalizationCubeMap(1, false);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(boundCubeMap(), name);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    expectClampedOnAllAxes();
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> expected;
        for (int axis : axes[i]) {
            // Components are packed as 128 + 127 c, which turns 1, 0 and -1 into 255, 128 and 1.
            // The single texel of a face sits at its centre and so holds the axis itself.
            expected.push_back(axis == 1 ? 255 : axis == -1 ? 1 : 128);
        }
        EXPECT_EQ(levelParameter(cubeFaceTargets[i], 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 0), expected) << "face " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CubeMaps, NormalizationCubeMapOfSizeTwoLeansEachTexelTowardItsCorner) {
    // Two texels across a face have their centres at -0.5 and 0.5. The bytes are cut off, not
    // rounded: 128 + 127 * 0.816 is about 231.7 and becomes 231.
    ASSERT_NE(createNormalizationCubeMap(2, false), 0u);
    // (1, +-0.5, +-0.5) normalized is about (0.816, +-0.408, +-0.408): bytes 231, 179 and 76.
    // Column 0 row 0 leans toward +Y and +Z; each step along a row or up a column flips the sign
    // of z or of y. Rows of 6 bytes also show whether the unpack alignment was 1.
    EXPECT_EQ(readRgb(cubeFaceTargets[0], 0), (std::vector<uint8_t>{231, 179, 179, 231, 179, 76,  //
                                                                    231, 76, 179, 231, 76, 76}));
}

TEST_F(CubeMaps, NormalizationCubeMapTexelsPointThroughThemselves) {
    // Every texel must decode to a unit vector whose major axis is its face's, and which OpenGL's
    // own face selection would send back to that very texel.
    const int size = 8;
    ASSERT_NE(createNormalizationCubeMap(size, false), 0u);
    for (int f = 0; f < 6; ++f) {
        const std::vector<uint8_t> texels = readRgb(cubeFaceTargets[f], 0);
        // The loops below index texels by size, so a read-back of another length has to end the
        // test here.
        ASSERT_EQ(texels.size(), static_cast<size_t>(size * size * 3));
        for (int t = 0; t < size; ++t) {
            for (int s = 0; s < size; ++s) {
                const uint8_t* p = texels.data() + (t * size + s) * 3;
                const float v[3] = {decode(p[0]), decode(p[1]), decode(p[2])};
                // Cutting off to whole bytes loses up to 1/127 per component, hence the tolerance.
                EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 0.02);
                // The largest component is never in doubt: at size 8 the outermost texel centre
                // lies at 0.875 of the major axis.
                int major = 0;
                for (int c = 1; c < 3; ++c) {
                    if (std::fabs(v[c]) > std::fabs(v[major])) {
                        major = c;
                    }
                }
                // Checks axis and sign at once, since axes[f] is 0 on the two axes that are not
                // the face's own.
                ASSERT_EQ(v[major] > 0 ? 1 : -1, axes[f][major]) << f << " " << s << "," << t;
                // The face coordinates of the cube-map lookup table of the GL specification.
                const float ma = std::fabs(v[major]);
                const float sc[6] = {-v[2], v[2], v[0], v[0], v[0], -v[0]};
                const float tc[6] = {-v[1], -v[1], v[2], -v[2], -v[1], -v[1]};
                // Maps -1..1 to 0..size, where texel s has its centre at s + 0.5. On face 0 with s
                // = 0, sc / ma is about -0.875, which gives 0.5.
                const float sCoord = (sc[f] / ma + 1) / 2 * size;
                const float tCoord = (tc[f] / ma + 1) / 2 * size;
                // The tolerance is well below half a texel, so a vector that passes cannot select
                // a neighbouring texel.
                EXPECT_NEAR(sCoord, s + 0.5, 0.15) << "face " << f;
                EXPECT_NEAR(tCoord, t + 0.5, 0.15) << "face " << f;
            }
        }
    }
}

TEST_F(CubeMaps, NormalizationCubeMapWithMipmapsHasAllLevels) {
    ASSERT_NE(createNormalizationCubeMap(4, true), 0u);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(definedLevels(cubeFaceTargets[i]), 3) << "face " << i;
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
}

TEST_F(CubeMaps, NormalizationCubeMapOfNoSizeMakesNoTexture) {
    GLuint before = 0;
    glGenTextures(1, &before);
    glBindTexture(GL_TEXTURE_CUBE_MAP, before);
    // Both zero and a negative size must be turned down before the binding is touched.
    for (int size : {0, -3}) {
        EXPECT_EQ(createNormalizationCubeMap(size, false), 0u);
        EXPECT_EQ(boundCubeMap(), before);
    }
}

TEST(GetCubeVector, FaceCentresAreTheAxes) {
    for (int f = 0; f < 6; ++f) {
        Vector3 v;
        getCubeVector(f, 1, 0, 0, v);
        for (int c = 0; c < 3; ++c) {
            // A component of -0 passes as well, because it compares equal to 0.
            EXPECT_FLOAT_EQ(v[c], static_cast<float>(axes[f][c])) << "face " << f;
        }
    }
}

TEST(GetCubeVector, FirstTexelOfPlusXLeansTowardPlusYAndPlusZ) {
    Vector3 v;
    getCubeVector(0, 2, 0, 0, v);
    // The vector before normalizing is (1, 0.5, 0.5), whose length is the root of 1.5, so this is
    // its major component, about 0.816.
    const float third = 1.0f / std::sqrt(1.5f);
    EXPECT_NEAR(v.x, third, 1e-6);
    EXPECT_NEAR(v.y, third * 0.5f, 1e-6);
    EXPECT_NEAR(v.z, third * 0.5f, 1e-6);
    // Column 1 of row 1 mirrors it on both face axes.
    getCubeVector(0, 2, 1, 1, v);
    EXPECT_NEAR(v.y, -third * 0.5f, 1e-6);
    EXPECT_NEAR(v.z, -third * 0.5f, 1e-6);
}

TEST(GetCubeVector, UnknownFaceOnlyNormalizesTheOutput) {
    for (int face : {-1, 6, 100}) {
        // For a face outside 0 to 5 the output argument also serves as input: (3, 0, -4) has
        // length 5 and comes back as (0.6, 0, -0.8).
        Vector3 v(3.0f, 0.0f, -4.0f);
        getCubeVector(face, 4, 1, 2, v);
        EXPECT_FLOAT_EQ(v.x, 0.6f);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, -0.8f);
    }
}

TEST_F(CubeMaps, StoredLevelsOfCompressedDdsFacesAreNotUploaded) {
    loadGlEntryPoints();
    writeDxt1CubeDds(dir.file("dxt.dds"), true);
    ASSERT_NE(createCubeMapFromDds(true, dir.file("dxt.dds").c_str()), 0u);
    for (int i = 0; i < 6; ++i) {
        // Uploading the stored levels would also give three, so the count alone proves nothing;
        // the colour of level 1 tells the two cases apart.
        ASSERT_EQ(definedLevels(cubeFaceTargets[i]), 3) << "face " << i;
        // OpenGL built level 1 from the red base; the stored blue level was left out.
        EXPECT_EQ(readRgb(cubeFaceTargets[i], 1), solid(2, 2, {255, 0, 0})) << "face " << i;
    }
}

}  // namespace
