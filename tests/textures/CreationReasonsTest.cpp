// Why a texture was not made: the image's reason carried through, and the creation functions' own.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/GlTestContext.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "textures/gl/NormalMaps.h"
#include "textures/gl/TextureCreation.h"

namespace {

// Gives each test a GL context and no remembered reason, and keeps the loaders' messages on stderr
// out of the test output.
class CreationReasons : public testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        // A reason left by an earlier test could otherwise satisfy a check in this one.
        forgetReason();
        testing::internal::CaptureStderr();
    }
    // GoogleTest allows one stderr capture at a time, so this one must end before the next SetUp
    // starts another. The captured text is dropped.
    void TearDown() override { testing::internal::GetCapturedStderr(); }

    TempDir dir;
};

// Both paths are appended to corpusDir(), hence the leading slash.
const std::string compressedFile = "/images/dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds";
const std::string plainDds = "/images/dds/uncompressed_rgb.dds";

}  // namespace

TEST_F(CreationReasons, TheImagesReasonIsCarriedThrough) {
    // This file exists but has no BMP content, so the test can tell an unreadable format from a
    // missing file.
    writeFileText(dir.file("text.bmp"), "not a bitmap");
    const std::string missing = dir.file("missing.bmp");
    const std::string text = dir.file("text.bmp");
    EXPECT_EQ(createTexture2D(false, missing.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), missing + ": no such file");
    EXPECT_EQ(createTexture1D(false, text.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), text + ": not a BMP file");
    EXPECT_EQ(createRectTexture(missing.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), "missing.bmp: no such file");
    const char* faces[6] = {text.c_str(), text.c_str(), text.c_str(),
                            text.c_str(), text.c_str(), text.c_str()};
    EXPECT_EQ(createCubeMap(false, faces), 0u);
    EXPECT_REASON_HAS(getLastError(), "text.bmp: not a BMP file");
    EXPECT_EQ(createNormalMap(true, missing.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), "missing.bmp: no such file");
    EXPECT_EQ(createCubeMapFromDds(false, missing.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), "missing.bmp: no such file");
}

TEST_F(CreationReasons, NormalMapsNeedPlainPixels) {
    const std::string compressed = corpusDir() + compressedFile;
    EXPECT_EQ(createNormalMap(false, compressed.c_str()), 0u);
    EXPECT_REASON_HAS(getLastError(), compressed + ": a compressed image");
    EXPECT_EQ(createNormalMapFromHeightMap(false, compressed.c_str(), 1.0f), 0u);
    EXPECT_REASON_HAS(getLastError(), "compressed");
    // The call above left a reason that also contains "compressed"; clearing it makes the next
    // check depend on createNormalHeightMap alone.
    forgetReason();
    EXPECT_EQ(createNormalHeightMap(false, compressed.c_str(), 1.0f), 0u);
    EXPECT_REASON_HAS(getLastError(), "compressed");
}

// A DDS file of one face is no cube map.
TEST_F(CreationReasons, ADdsFileThatIsNoCubeMap) {
    const std::string plain = corpusDir() + plainDds;
    EXPECT_EQ(createCubeMapFromDds(false, plain.c_str()), 0u);
    // The file name and the cause are checked separately, which leaves the wording between them
    // free.
    EXPECT_REASON_HAS(getLastError(), "uncompressed_rgb.dds: ");
    EXPECT_REASON_HAS(getLastError(), "cube map");
}

TEST_F(CreationReasons, ANormalizationCubeMapNeedsAFace) {
    EXPECT_EQ(createNormalizationCubeMap(0, false), 0u);
    EXPECT_REASON_HAS(getLastError(), "normalization cube map");
    // The reason must also name the size that was refused.
    EXPECT_REASON_HAS(getLastError(), "size 0");
}
