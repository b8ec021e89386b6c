// How Texture::upload reaches the uploader that the GL layer hands over. No GL context is needed:
// the uploaders here are the test's own, or none.
#include "textures/TextureUploader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

constexpr const char* noGlLayer =
    "texture upload: no GL uploader is installed (call loadGlEntryPoints first, in a program "
    "linking embers::embers)";

}  // namespace

// Nothing is installed before main, even in a program linking the full framework: until a GL
// entry hands its uploader over, an upload says which call comes first. A fresh process (a
// death-test child re-executes the program) has made no such call.
TEST(TextureUploaderWiring, NoUploaderBeforeTheGlLayerHandsItOver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Texture plain(2, 2, 3, 1);
            const bool refused = installedTextureUploader() == nullptr &&
                                 !plain.upload(GL_TEXTURE_2D, false) &&
                                 std::strcmp(getLastError(), noGlLayer) == 0 &&
                                 getLastErrorCode() == embers::ErrorCode::invalidArgument;
            std::fprintf(stderr, "reason: %s\n", getLastError());
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "reason: ");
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
