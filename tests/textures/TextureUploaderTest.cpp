// How Texture::upload reaches the uploader that the GL layer installs. No GL context is needed:
// the uploaders here are the test's own, or none.
#include "textures/TextureUploader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "resources/Errors.h"
#include "textures/Texture.h"

namespace {

// Puts the uploader the program started with back, so a failing check leaves no test without it.
class TextureUploaderTest : public ::testing::Test {
  protected:
    void TearDown() override { installTextureUploader(original); }

    const TextureUploader* const original = installedTextureUploader();
};

struct Call {
    const Texture* texture = nullptr;
    bool compressed = false;
    GLenum target = 0;
    bool mipmap = false;
};
Call lastCall;
bool answer = false;

bool recordPlain(const Texture& texture, GLenum target, bool mipmap) {
    lastCall = Call{&texture, false, target, mipmap};
    return answer;
}

bool recordCompressed(const CompressedTexture& texture, GLenum target, bool mipmap) {
    lastCall = Call{&texture, true, target, mipmap};
    return answer;
}

constexpr TextureUploader recorder = {recordPlain, recordCompressed};

constexpr const char* noGlLayer = "texture upload: no GL layer is linked (link embers::embers)";

}  // namespace

// This program links the full framework, whose uploader is in place before main without any call.
TEST_F(TextureUploaderTest, FullFrameworkInstallsItsUploaderBeforeMain) {
    ASSERT_NE(original, nullptr);
    EXPECT_NE(original->uploadPlain, nullptr);
    EXPECT_NE(original->uploadCompressed, nullptr);
}

TEST_F(TextureUploaderTest, WithoutUploaderBothUploadsRefuseWithAReason) {
    installTextureUploader(nullptr);
    Texture plain(2, 2, 3, 1);
    CompressedTexture blocks(4, 4, 4, 0x83F3, 1, 16);
    for (Texture* texture : {static_cast<Texture*>(&plain), static_cast<Texture*>(&blocks)}) {
        setLastError("before");
        EXPECT_FALSE(texture->upload(GL_TEXTURE_2D, false));
        EXPECT_STREQ(getLastError(), noGlLayer);
    }
}

// Each kind of texture goes to its own entry with the target and mipmap flag as given, and the
// uploader's answer is the upload's; a success leaves the last reason alone.
TEST_F(TextureUploaderTest, UploadsGoToTheInstalledUploader) {
    installTextureUploader(&recorder);
    Texture plain(2, 2, 4, 1);
    CompressedTexture blocks(4, 4, 4, 0x83F3, 1, 16);
    const struct {
        Texture* texture;
        bool compressed;
        GLenum target;
        bool mipmap;
        bool answer;
    } cases[] = {
        {&plain, false, GL_TEXTURE_2D, false, true},
        {&plain, false, GL_TEXTURE_1D, true, false},
        {&blocks, true, GL_TEXTURE_2D, true, true},
        {&blocks, true, 0x8515 /* GL_TEXTURE_CUBE_MAP_POSITIVE_X */, false, false},
    };
    for (const auto& c : cases) {
        lastCall = Call{};
        answer = c.answer;
        setLastError("before");
        EXPECT_EQ(c.texture->upload(c.target, c.mipmap), c.answer);
        EXPECT_EQ(lastCall.texture, c.texture);
        EXPECT_EQ(lastCall.compressed, c.compressed);
        EXPECT_EQ(lastCall.target, c.target);
        EXPECT_EQ(lastCall.mipmap, c.mipmap);
        EXPECT_STREQ(getLastError(), "before");
    }
}
