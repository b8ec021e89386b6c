// A driver without the extensions the DX10 formats need: the creation functions give 0 and name
// the missing extension. Mesa hides extensions named in MESA_EXTENSION_OVERRIDE, so the checks
// run in a child process of this program started with them hidden.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DdsBuilder.h"
#include "gl/Extensions.h"
#include "resources/Errors.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "textures/gl/TextureCreation.h"

namespace {

// Set to 1 by the parent test for its child. In an ordinary run it is absent and ChildChecks
// skips, since the extensions would still be there.
constexpr const char* childVariable = "EMBERS_DDS_WITHOUT_EXTENSIONS";
// A leading minus tells Mesa to take the extension away from the list it reports.
constexpr const char* hidden =
    "-GL_ARB_texture_compression_bptc -GL_ARB_texture_compression_rgtc -GL_EXT_texture_sRGB";

std::string writeDds(const TempDir& dir, const char* name, DdsFile dds, size_t dataBytes) {
    dds.data = countingBytes(dataBytes);
    std::string path = dir.file(name);
    writeFileBytes(path, dds.bytes());
    return path;
}

TEST(DdsWithoutExtensions, ChildChecks) {
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs in the child of DdsWithoutExtensions.CreationGivesZero";
    }
    makeGlTestContext();
    // These two checks prove that the override took effect and that it removed no more than
    // intended. Without them the expected failures below could have another cause.
    ASSERT_FALSE(hasGlExtension("ARB_texture_compression_bptc"));
    ASSERT_TRUE(hasGlExtension("EXT_texture_compression_s3tc"));
    TempDir dir;
    struct Case {
        const char* file;
        DdsFile dds;
        size_t dataBytes;
        const char* missing;
    };
    DdsFile cube = dx10Dds(98, 4, 4);
    cube.miscFlag = ddsMiscTextureCube;
    const Case cases[] = {
        {"bc7.dds", dx10Dds(98, 4, 4), 16, "0x8E8C needs GL_ARB_texture_compression_bptc"},
        {"bc6h.dds", dx10Dds(96, 4, 4), 16, "0x8E8E needs GL_ARB_texture_compression_bptc"},
        {"bc4.dds", dx10Dds(80, 4, 4), 8, "0x8DBB needs GL_ARB_texture_compression_rgtc"},
        {"bc1-srgb.dds", dx10Dds(72, 4, 4), 8, "0x8C4D needs GL_EXT_texture_sRGB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeDds(dir, c.file, c.dds, c.dataBytes);
        EXPECT_EQ(createTexture2D(false, path.c_str()), 0u);
        EXPECT_EQ(std::string(getLastError()),
                  path + ": format " + c.missing + ", which the driver lacks");
    }
    // Six faces of one 16-byte block each make the cube map complete, so the extension is the one
    // thing it lacks.
    const std::string cubePath = writeDds(dir, "cube.dds", cube, 6 * 16);
    EXPECT_EQ(createCubeMapFromDds(false, cubePath.c_str()), 0u);
    EXPECT_EQ(std::string(getLastError()),
              cubePath +
                  ": format 0x8E8C needs GL_ARB_texture_compression_bptc, which the "
                  "driver lacks");
    // S3TC itself is still there.
    EXPECT_NE(createTexture2D(false, writeDds(dir, "bc1.dds", dx10Dds(71, 4, 4), 8).c_str()), 0u);
}

TEST(DdsWithoutExtensions, CreationGivesZero) {
    // The link is resolved here because inside the command's shell /proc/self would mean another
    // process.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // hidden contains spaces, so the shell needs the quotes. 2>&1 brings the child's error output
    // into run.output, where a failure shows it.
    const CommandResult run =
        runCommand(std::string(childVariable) + "=1 MESA_EXTENSION_OVERRIDE='" + hidden + "' '" +
                   self + "' --gtest_filter=DdsWithoutExtensions.ChildChecks 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    // A child that skipped its test, or whose filter matched nothing, also exits with 0. The count
    // of one passed test rules that out.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

}  // namespace
