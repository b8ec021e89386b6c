/*
 * Uploads small textures to a real GL context and asks the driver what arrived: level sizes,
 * pixels or blocks read back, and the mipmap generation flag. The base fixture makes the context,
 * loads the entry points and creates one texture name, in that order; each test binds that name to
 * the target it needs before uploading. The compressed fixture builds on it and skips its tests
 * when the driver lacks S3TC. A level that was never uploaded reports width 0, which is how the
 * tests prove that something was left out.
 */
#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gl/Extensions.h"
#include "support/GlTestContext.h"
#include "textures/Texture.h"

namespace {

// A texture whose every byte differs, so a wrong row length or a flipped copy shows.
void fillDistinct(Texture& texture) {
    const int size = texture.getWidth() * texture.getHeight() * texture.getNumComponents();
    for (int i = 0; i < size; i++) {
        // 7 is odd, so the values repeat only after 256 bytes; the largest texture filled here has
        // 8 x 4 x 3 = 96.
        texture.getData()[i] = static_cast<uint8_t>(i * 7 + 3);
    }
}

class TextureUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        // Only the name is made here. Its first bind fixes the kind of texture, and the tests use
        // 1D, 2D and cube map targets.
        glGenTextures(1, &name);
        // At GL's default alignment of 4, the 15-byte rows of a 5 pixel wide RGB image would be
        // taken as 16 bytes, in both directions.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    void TearDown() override { glDeleteTextures(1, &name); }

    // The value starts at -1, so a query that fails and writes nothing cannot pass for the 0 of an
    // empty level.
    GLint levelParameter(GLenum target, int level, GLenum parameter) {
        GLint value = -1;
        glGetTexLevelParameteriv(target, level, parameter, &value);
        return value;
    }

    // Reads level 0 only. GL is not told the size of the buffer, so bytes must cover the whole
    // image in the given format: 5 x 3 RGB needs 45.
    std::vector<uint8_t> readBack(GLenum target, GLenum format, int bytes) {
        std::vector<uint8_t> pixels(bytes);
        glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    GLuint name = 0;
};

// Needs a texture with a pixel array; unlike storedBytes it has no case for a null one.
std::vector<uint8_t> bytesOf(const Texture& texture) {
    const int size = texture.getWidth() * texture.getHeight() * texture.getNumComponents();
    return std::vector<uint8_t>(texture.getData(), texture.getData() + size);
}

}  // namespace

TEST_F(TextureUpload, TwoDimensionalImageArrivesAsStored) {
    for (int components : {3, 4}) {
        SCOPED_TRACE(components);
        Texture texture(5, 3, components, 1);
        fillDistinct(texture);
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_TRUE(texture.upload(GL_TEXTURE_2D, false));
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 5);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 3);
        // Without the mipmap flag no second level may exist.
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
        // The texture's own format also serves for reading back, so the driver returns the same
        // number of bytes per pixel as are stored.
        const GLenum format = static_cast<GLenum>(texture.getFormat());
        EXPECT_EQ(readBack(GL_TEXTURE_2D, format, 5 * 3 * components), bytesOf(texture));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Halving 8 x 4 gives 4 x 2, 2 x 1 and 1 x 1: the height stops at 1 while the width goes on, so
// level 3 is the last. Level 0 must still hold the original bytes.
TEST_F(TextureUpload, MipmapFlagBuildsTheLevelsWithGlu) {
    Texture texture(8, 4, 3, 1);
    fillDistinct(texture);
    glBindTexture(GL_TEXTURE_2D, name);
    EXPECT_TRUE(texture.upload(GL_TEXTURE_2D, true));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGB, 8 * 4 * 3), bytesOf(texture));
}

TEST_F(TextureUpload, OneDimensionalTargetTakesOnlyTheFirstRow) {
    for (bool mipmap : {false, true}) {
        SCOPED_TRACE(mipmap);
        Texture texture(4, 3, 4, 1);
        fillDistinct(texture);
        glBindTexture(GL_TEXTURE_1D, name);
        EXPECT_TRUE(texture.upload(GL_TEXTURE_1D, mipmap));
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 4);
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 1, GL_TEXTURE_WIDTH), mipmap ? 2 : 0);
        const std::vector<uint8_t> all = bytesOf(texture);
        // One row is 4 pixels x 4 bytes = 16 of the 48 stored bytes; the other two rows must not
        // reach the driver.
        EXPECT_EQ(readBack(GL_TEXTURE_1D, GL_RGBA, 16),
                  std::vector<uint8_t>(all.begin(), all.begin() + 16));
        // A new texture object for the next pass, so that the levels found there come from that
        // pass alone. The name made after the last pass is left for TearDown to delete.
        glDeleteTextures(1, &name);
        glGenTextures(1, &name);
    }
}

TEST_F(TextureUpload, CubeMapFaceTargetTakesTheTwoDimensionalPath) {
    Texture texture(4, 4, 3, 1);
    fillDistinct(texture);
    // The bind takes the cube map as a whole, while the upload and the queries name a single face.
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    // The six face constants are consecutive, so adding 3 selects negative Y. A face other than
    // the first shows that the target is passed on; positive X must stay empty.
    const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3;
    EXPECT_TRUE(texture.upload(face, false));
    EXPECT_EQ(levelParameter(face, 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(readBack(face, GL_RGB, 4 * 4 * 3), bytesOf(texture));
}

namespace {

class CompressedUpload : public TextureUpload {
  protected:
    void SetUp() override {
        TextureUpload::SetUp();
        // The query needs the context that the base SetUp made. Skipping here keeps the test body
        // from running, but TearDown still deletes the name.
        if (!hasGlExtension("GL_EXT_texture_compression_s3tc")) {
            GTEST_SKIP() << "the GL driver has no S3TC";
        }
        glBindTexture(GL_TEXTURE_2D, name);
    }

    // A DXT5 8 x 2 image with 4 stored levels: 32 + 16 + 16 + 16 bytes, each level's bytes
    // distinct.
    CompressedTexture* dxt5WithLevels(int storedLevels) {
        // The data is 80 bytes whatever storedLevels says; only the level count changes, which
        // lets tests claim 0 or 1 level over the same blocks. The caller owns the returned
        // texture.
        auto* texture =
            new CompressedTexture(8, 2, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, storedLevels, 80);
        for (int i = 0; i < 80; i++) {
            texture->getData()[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        return texture;
    }

    // The driver's own size for the level sets the buffer length, since the read that follows is
    // given no limit. The level must therefore have been uploaded in compressed form.
    std::vector<uint8_t> compressedLevel(int level) {
        std::vector<uint8_t> bytes(
            levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
        glGetCompressedTexImageARB(GL_TEXTURE_2D, level, bytes.data());
        return bytes;
    }

    // Only reads the flag that tells the driver to build levels itself; it generates nothing.
    GLint generateMipmap() {
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &value);
        return value;
    }
};

}  // namespace

// Level i starts where level i - 1 ended; the height halves to 0 and is raised to 1.
TEST_F(CompressedUpload, StoredLevelsFollowOneAnother) {
    std::unique_ptr<CompressedTexture> texture(dxt5WithLevels(4));
    EXPECT_TRUE(texture->upload(GL_TEXTURE_2D, true));
    const int widths[] = {8, 4, 2, 1};
    // The fifth entry is the end of the data, so that level + 1 also works for the last level:
    // bytes 64 to 79.
    const int offsets[] = {0, 32, 48, 64, 80};
    for (int level = 0; level < 4; level++) {
        SCOPED_TRACE(level);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), widths[level]);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), level == 0 ? 2 : 1);
        const uint8_t* data = texture->getData();
        EXPECT_EQ(compressedLevel(level),
                  std::vector<uint8_t>(data + offsets[level], data + offsets[level + 1]));
    }
    // With stored levels the driver must not generate its own, which would replace the uploaded
    // ones.
    EXPECT_EQ(generateMipmap(), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CompressedUpload, WithoutMipmapsOnlyTheBaseLevelIsUploaded) {
    std::unique_ptr<CompressedTexture> texture(dxt5WithLevels(4));
    EXPECT_TRUE(texture->upload(GL_TEXTURE_2D, false));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
    // The base level is 2 x 1 blocks of 16 bytes, so the first 32 of the 80.
    EXPECT_EQ(compressedLevel(0),
              std::vector<uint8_t>(texture->getData(), texture->getData() + 32));
}

TEST_F(CompressedUpload, NoStoredLevelsLetsTheDriverGenerateThem) {
    std::unique_ptr<CompressedTexture> none(dxt5WithLevels(0));
    EXPECT_TRUE(none->upload(GL_TEXTURE_2D, true));
    EXPECT_EQ(generateMipmap(), GL_TRUE);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);

    // The generation flag belongs to the texture object and was just switched on. A new object
    // starts with it off, so the check below sees only what the second upload does.
    glDeleteTextures(1, &name);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    std::unique_ptr<CompressedTexture> one(dxt5WithLevels(1));
    EXPECT_TRUE(one->upload(GL_TEXTURE_2D, true));
    // A single stored level counts as stored: the flag stays off and level 1 stays empty, even
    // though mipmaps were asked for.
    EXPECT_EQ(generateMipmap(), GL_FALSE);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
}

// Without blocks or without the driver's entry point there is nothing to upload; saying so beats
// a call through a null pointer.
TEST_F(CompressedUpload, NothingToUploadGivesFalseAndLeavesTheTextureEmpty) {
    CompressedTexture noBlocks(8, 2, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, 0);
    EXPECT_FALSE(noBlocks.upload(GL_TEXTURE_2D, false));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);

    // No stored levels, so an upload that went ahead would also switch on mipmap generation.
    std::unique_ptr<CompressedTexture> texture(dxt5WithLevels(0));
    const PFNGLCOMPRESSEDTEXIMAGE2DARBPROC entryPoint = glCompressedTexImage2DARB;
    // The pointer is shared by the whole process, so it is put back right after the upload and
    // before any check; later uploads of compressed textures depend on it.
    glCompressedTexImage2DARB = nullptr;
    const bool uploaded = texture->upload(GL_TEXTURE_2D, true);
    glCompressedTexImage2DARB = entryPoint;
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
    // A refused upload must leave the texture's parameters alone too, not only its levels.
    EXPECT_EQ(generateMipmap(), GL_FALSE);
}
