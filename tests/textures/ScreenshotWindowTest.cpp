#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/gl/Screenshot.h"

using namespace imagetest;

namespace {

constexpr int windowWidth = 641;  // odd, so rows of 3-byte pixels are not a multiple of 4 bytes
constexpr int windowHeight = 480;

// Every pixel different from its neighbours, so a lost row, a padded row or swapped channels show.
std::vector<uint8_t> pattern(int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            rgb.push_back(static_cast<uint8_t>(x));
            rgb.push_back(static_cast<uint8_t>(y));
            rgb.push_back(static_cast<uint8_t>(x * 7 + y * 3));
        }
    }
    return rgb;
}

class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext(windowWidth, windowHeight);
        glutReshapeWindow(windowWidth, windowHeight);
        for (int i = 0; i < 500 && (glutGet(GLUT_WINDOW_WIDTH) != windowWidth ||
                                    glutGet(GLUT_WINDOW_HEIGHT) != windowHeight);
             i++) {
            glutMainLoopEvent();
            usleep(2000);
        }
        ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), windowWidth);
        ASSERT_EQ(glutGet(GLUT_WINDOW_HEIGHT), windowHeight);
    }

    // Draws the pattern straight into the front buffer, bottom row first as GL counts rows. When
    // an earlier test of this process made the window at another size, the driver may take the
    // new size only after a first drawing, whose pixels are then lost; so the pattern is drawn
    // until the front buffer shows its first row.
    void drawPattern(const std::vector<uint8_t>& rgb) {
        glViewport(0, 0, windowWidth, windowHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Fragments of glDrawPixels are textured, tested and blended like any others; earlier
        // tests in the same process may have left any of that switched on.
        for (GLenum capability :
             {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_DEPTH_TEST, GL_BLEND,
              GL_ALPHA_TEST, GL_FOG, GL_STENCIL_TEST, GL_SCISSOR_TEST}) {
            glDisable(capability);
        }
        glDrawBuffer(GL_FRONT);
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const std::vector<uint8_t> firstRow(rgb.begin(), rgb.begin() + windowWidth * 3);
        std::vector<uint8_t> shown(firstRow.size());
        for (int attempt = 0; attempt < 50 && shown != firstRow; attempt++) {
            glutMainLoopEvent();
            glRasterPos2f(-1.0f, -1.0f);
            glDrawPixels(windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            glFinish();
            glReadPixels(0, 0, windowWidth, 1, GL_RGB, GL_UNSIGNED_BYTE, shown.data());
        }
        ASSERT_EQ(shown, firstRow) << "the front buffer never showed the pattern";
    }

    TempDir dir;
};

}  // namespace

TEST_F(Screenshot, WritesTheWindowAsATgaThatPillowReadsBack) {
    const std::vector<uint8_t> rgb = pattern(windowWidth, windowHeight);
    drawPattern(rgb);
    const std::string path = dir.file("shot.tga");
    ASSERT_TRUE(saveScreenshot(path.c_str()));

    const std::vector<uint8_t> file = readFileBytes(path);
    ASSERT_EQ(file.size(), 18u + windowWidth * windowHeight * 3u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    const std::vector<uint8_t> expectedHeader = {0,
                                                 0,
                                                 2,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 windowWidth & 0xFF,
                                                 windowWidth >> 8,
                                                 windowHeight & 0xFF,
                                                 windowHeight >> 8,
                                                 24,
                                                 0};
    EXPECT_EQ(header, expectedHeader);

    const PillowImage read = pillowDecode(path, "RGB");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.width, windowWidth);
    EXPECT_EQ(read.height, windowHeight);
    EXPECT_EQ(describeDifference(read.pixels, rgb), "");
}

TEST_F(Screenshot, ReplacesALongerFileEntirely) {
    const std::string path = dir.file("old.tga");
    writeFileBytes(path, std::vector<uint8_t>(3 * 18 + windowWidth * windowHeight * 6, 0xAB));
    drawPattern(pattern(windowWidth, windowHeight));
    ASSERT_TRUE(saveScreenshot(path.c_str()));
    EXPECT_EQ(readFileBytes(path).size(), 18u + windowWidth * windowHeight * 3u);
    EXPECT_TRUE(pillowDecode(path, "RGB").ok);
}

TEST_F(Screenshot, FileThatCannotBeOpenedGivesFalse) {
    const std::string path = dir.file("missing/folder/shot.tga");
    EXPECT_FALSE(saveScreenshot(path.c_str()));
    EXPECT_REASON_HAS(getLastError(), path + ": cannot be written");
}

// A full disk must not pass for a written screenshot.
TEST_F(Screenshot, WriteThatFailsGivesFalse) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full to write to";
    }
    EXPECT_FALSE(saveScreenshot("/dev/full"));
    EXPECT_REASON_HAS(getLastError(), "/dev/full: cannot be written");
}

TEST_F(Screenshot, LeavesThePackAlignmentAsItFoundIt) {
    for (GLint alignment : {2, 8}) {
        SCOPED_TRACE(alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        ASSERT_TRUE(saveScreenshot(dir.file("shot.tga").c_str()));
        GLint after = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &after);
        EXPECT_EQ(after, alignment);
    }
}
