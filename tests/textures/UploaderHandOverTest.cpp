// Which GL-layer calls hand the GL uploader to the images layer: any one of them, made first in a
// fresh process (a death-test child re-executes the program), lets Texture::upload reach GL, even
// when the call itself fails for want of its file.
#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/Extensions.h"
#include "support/GlTestContext.h"
#include "textures/Texture.h"
#include "textures/TextureUploader.h"
#include "textures/gl/NormalMaps.h"
#include "textures/gl/TextureCreation.h"

namespace {

constexpr const char* missing = "no-such-image.bmp";

// A plain function pointer, so the lambdas below must stay captureless; they can still name
// missing because it is a namespace-scope constant and needs no capture.
struct Entry {
    const char* name;
    void (*call)();
};

// What each call returns is dropped, since only its effect on the installed uploader counts. The
// order is free, because each entry runs in a process of its own.
const Entry entries[] = {
    {"loadGlEntryPoints", [] { loadGlEntryPoints(); }},
    {"createTexture2D", [] { createTexture2D(false, missing); }},
    {"createTexture1D", [] { createTexture1D(false, missing); }},
    {"createRectTexture", [] { createRectTexture(missing); }},
    {"loadTextureIntoTarget", [] { loadTextureIntoTarget(GL_TEXTURE_2D, false, missing); }},
    {"createCubeMap",
     [] {
         const char* const names[6] = {missing, missing, missing, missing, missing, missing};
         createCubeMap(false, names);
     }},
    {"createCubeMapFromDds", [] { createCubeMapFromDds(false, "no-such-cube.dds"); }},
    {"createNormalizationCubeMap", [] { createNormalizationCubeMap(0, false); }},
    {"makeBoundTexture", [] { makeBoundTexture(GL_TEXTURE_2D, GL_REPEAT); }},
    {"createNormalMap", [] { createNormalMap(false, missing); }},
    {"createNormalMapFromHeightMap", [] { createNormalMapFromHeightMap(false, missing, 1.0f); }},
    {"createNormalHeightMap", [] { createNormalHeightMap(false, missing, 1.0f); }},
    {"uploadNormalMap",
     [] {
         Texture normals(1, 1, 4, 1);
         uploadNormalMap(GL_TEXTURE_2D, false, &normals);
     }},
};

// Uploads a 2 x 2 RGB texture with Texture::upload alone and reads it back.
bool uploadsThroughGl() {
    Texture image(2, 2, 3, 1);
    // The 2 * 2 * 3 = 12 bytes run 5, 25, 45 up to 225, all different, so none wraps and a swapped
    // channel or pixel would show.
    for (int i = 0; i < 12; ++i) {
        image.getData()[i] = static_cast<uint8_t>(i * 20 + 5);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // A row is 6 bytes. With GL's default alignment of 4 rows would start 8 bytes apart, and
    // reading two of them back would write 14 bytes into the 12 of back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // back starts as zeros while the first image byte is 5, so an upload that never reached GL
    // cannot compare equal.
    const bool uploaded = image.upload(GL_TEXTURE_2D, false);
    std::vector<uint8_t> back(12);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    glDeleteTextures(1, &name);
    return uploaded && std::memcmp(back.data(), image.getData(), back.size()) == 0;
}

}  // namespace

TEST(UploaderHandOver, EveryGlEntryBeforeAnUploadHandsTheUploaderOver) {
    // The "fast" style only forks, and the child would then inherit an uploader that an earlier
    // test in this process had installed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        // The exit code carries both answers and the stderr line tells which one was wrong. The
        // uploader is looked up after the context is made, which also shows that making a context
        // does not install one.
        EXPECT_EXIT(
            {
                makeGlTestContext();
                const bool noneBefore = installedTextureUploader() == nullptr;
                entry.call();
                const bool uploads = uploadsThroughGl();
                std::fprintf(stderr, "none before: %d, uploads after: %d\n", noneBefore, uploads);
                std::exit(noneBefore && uploads ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "none before: 1, uploads after: 1");
    }
}
