// uploadImage under Mesa: what GL holds afterwards, read back, is what the Image held: plain
// pixels of every component count, block data level by level, a cube map face by face.
#include "embers/ImageUpload.h"

#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "embers/Image.h"
#include "gl/Extensions.h"
#include "support/GlTestContext.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/ImageApiHelpers.h"
#include "textures/Texture.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

class ImageUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenTextures(1, &name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    void TearDown() override { glDeleteTextures(1, &name); }

    GLint levelParameter(GLenum target, int level, GLenum parameter) {
        GLint value = -1;
        glGetTexLevelParameteriv(target, level, parameter, &value);
        return value;
    }

    // Level 0 in the given format, into room for bytes and a guard band it must not reach.
    std::vector<uint8_t> readBack(GLenum target, GLenum format, std::size_t bytes) {
        std::vector<uint8_t> pixels(bytes + 4096, 0xA5);
        glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(pixels[bytes], 0xA5);
        pixels.resize(bytes);
        return pixels;
    }

    std::vector<uint8_t> compressedLevel(GLenum target, int level) {
        std::vector<uint8_t> bytes(levelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
        glGetCompressedTexImageARB(target, level, bytes.data());
        return bytes;
    }

    GLuint name = 0;
};

// A DXT1 file of 8 x 8 pixels with its four levels, each level's bytes distinct.
std::vector<uint8_t> dxt1WithLevels() {
    DdsFile dds;
    dds.flags |= 0x20000;
    dds.width = 8;
    dds.height = 8;
    dds.mipMapCount = 4;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = "DXT1";
    for (int i = 0; i < 32 + 8 + 8 + 8; ++i) {
        dds.data.push_back(static_cast<uint8_t>(i * 7 + 3));
    }
    return dds.bytes();
}

// A cube map of 2 x 2 RGB faces, every byte of every face distinct.
std::vector<uint8_t> rgbCubeMap() {
    DdsFile dds;
    dds.width = 2;
    dds.height = 2;
    dds.pixelFlags = 0x40;
    dds.bitCount = 24;
    dds.caps = 0x1000 | ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | ddsAllFaces;
    for (int face = 0; face < 6; ++face) {
        for (int i = 0; i < 2 * 8; ++i) {
            dds.data.push_back(static_cast<uint8_t>(face * 40 + i));
        }
    }
    return dds.bytes();
}

}  // namespace

// Grey, grey and alpha, RGB and RGBA, each read back in its own GL format, bytes as decoded.
TEST_F(ImageUpload, PlainPixelsOfEveryComponentCountArriveAsDecoded) {
    const std::vector<uint8_t> png = corpusImage("png/basn6a08.png");
    for (int components = 1; components <= 4; ++components) {
        SCOPED_TRACE(components);
        const embers::Result<embers::Image> image = embers::decodeImage(png, "", components);
        ASSERT_TRUE(image.ok());
        glBindTexture(GL_TEXTURE_2D, name);
        const embers::Result<void> uploaded = embers::uploadImage(*image, GL_TEXTURE_2D, false);
        ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 32);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(readBack(GL_TEXTURE_2D, image->info().glFormat, image->pixels().size),
                  bytesOf(image->pixels()));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// With mipmaps GLU builds the chain, as Texture::upload does (from a picture whose sides are
// powers of two, which GLU does not rescale); the Image's Texture uploads the same way through the
// framework's own path.
TEST_F(ImageUpload, MipmapsAreBuiltAndTheTextureUploadsAlike) {
    embers::Result<embers::Image> image =
        embers::decodeImage(corpusImage("png/basn2c08.png"), "", 4);
    ASSERT_TRUE(image.ok());
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_TRUE(embers::uploadImage(*image, GL_TEXTURE_2D, true).ok());
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGBA, image->pixels().size), bytesOf(image->pixels()));

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_TRUE(image->texture().upload(GL_TEXTURE_2D, false));
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGBA, image->pixels().size), bytesOf(image->pixels()));
    glDeleteTextures(1, &other);
}

// Every stored level of block data goes up as stored.
TEST_F(ImageUpload, BlockDataArrivesLevelByLevel) {
    if (!hasGlExtension("GL_EXT_texture_compression_s3tc")) {
        GTEST_SKIP() << "the GL driver has no S3TC";
    }
    const embers::Result<embers::Image> image = embers::decodeImage(dxt1WithLevels(), "b.dds");
    ASSERT_TRUE(image.ok()) << image.error().message;
    ASSERT_EQ(image->info().levels, 4);
    glBindTexture(GL_TEXTURE_2D, name);
    const embers::Result<void> uploaded = embers::uploadImage(*image, GL_TEXTURE_2D, true);
    ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(compressedLevel(GL_TEXTURE_2D, level), bytesOf(image->level(0, level)));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A cube map's faces go to their six targets, +X first.
TEST_F(ImageUpload, CubeMapFacesGoToTheirTargets) {
    const embers::Result<embers::Image> image = embers::decodeImage(rgbCubeMap(), "cube.dds");
    ASSERT_TRUE(image.ok()) << image.error().message;
    ASSERT_EQ(image->info().faces, 6);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    const embers::Result<void> uploaded = embers::uploadImage(*image, GL_TEXTURE_CUBE_MAP, false);
    ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(readBack(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB, 12),
                  bytesOf(image->pixels(face)));
    }
}

// A cube map to a 2D target, one image to the whole cube, and an image of no pixels are refused
// with their reasons, and GL is left without an error.
TEST_F(ImageUpload, TargetsThatDoNotFitTheImageAreRefused) {
    const embers::Result<embers::Image> cube = embers::decodeImage(rgbCubeMap(), "cube.dds");
    const embers::Result<embers::Image> plain =
        embers::decodeImage(corpusImage("png/basn2c08.png"));
    ASSERT_TRUE(cube.ok() && plain.ok());
    const embers::Image empty;
    const struct {
        const embers::Image* image;
        GLenum target;
        const char* says;
    } cases[] = {
        {&*cube, GL_TEXTURE_2D, "GL_TEXTURE_CUBE_MAP"},
        {&*plain, GL_TEXTURE_CUBE_MAP, "face target"},
        {&empty, GL_TEXTURE_2D, "no pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const embers::Result<void> uploaded = embers::uploadImage(*c.image, c.target, false);
        ASSERT_FALSE(uploaded.ok());
        EXPECT_EQ(uploaded.error().code, embers::ErrorCode::invalidArgument);
        EXPECT_NE(uploaded.error().message.find(c.says), std::string::npos)
            << uploaded.error().message;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
