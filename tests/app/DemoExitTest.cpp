// How embers-particles ends: the quit keys, a missing shader file, a driver without transform
// feedback.

#include <gtest/gtest.h>

#include "DemoRun.h"
#include "support/TestFiles.h"

namespace {

class DemoQuitKey : public testing::TestWithParam<const char*> {};

TEST_P(DemoQuitKey, EndsTheProgramWithStatusZero) {
    DemoResult run =
        runDemo(std::vector<std::string>{"wait:0.5", std::string("key:") + GetParam()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(EscAndBothCasesOfQ, DemoQuitKey, testing::Values("q", "Q", "Escape"));

// Keys that move or turn the camera must leave the program running: only the quit keys end it.
TEST(DemoKeys, MovementAndArrowKeysKeepItRunningUntilQ) {
    DemoResult run =
        runDemo(std::vector<std::string>{"wait:0.3", "key:w", "key:X", "key:a", "key:D", "key:Up",
                                         "key:Left", "key:F5", "key:z", "wait:0.5", "key:q"});
    EXPECT_EQ(run.status, 0) << run.err;
}

struct MissingShader {
    const char* file;
    const char* heading;
};

class DemoMissingShader : public testing::TestWithParam<MissingShader> {};

TEST_P(DemoMissingShader, PrintsTheProgramLogNamingTheFileAndEndsWithStatusThree) {
    TempDir root;
    DemoOptions options;
    options.workDir = copyDemoLayout(root.path(), {GetParam().file});
    DemoResult run = runDemo(options);

    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(GetParam().heading, 0), 0u) << run.out;
    EXPECT_NE(run.out.find(std::string("\"") + GetParam().file + "\""), std::string::npos)
        << run.out;
}

std::string missingFileName(const testing::TestParamInfo<MissingShader>& info) {
    std::string name = info.param.file;
    name[name.find('.')] = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    EachStage, DemoMissingShader,
    testing::Values(MissingShader{"transform.vsh", "Error loading transform shaders:\n"},
                    MissingShader{"transform.fsh", "Error loading transform shaders:\n"},
                    MissingShader{"particles.vsh", "Error loading drawing shaders:\n"},
                    MissingShader{"particles.fsh", "Error loading drawing shaders:\n"}),
    missingFileName);

// The drawing program is only loaded once the transform program has loaded.
TEST(DemoMissingShader, BrokenTransformProgramStopsBeforeTheDrawingProgram) {
    TempDir root;
    DemoOptions options;
    options.workDir = copyDemoLayout(root.path(), {"transform.vsh", "particles.vsh"});
    DemoResult run = runDemo(options);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.find("Error loading drawing shaders:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\"particles.vsh\""), std::string::npos) << run.out;
}

// Mesa hides every kind of transform feedback when told to offer OpenGL 2.1 without the
// extensions that bring it.
const char* noTransformFeedback =
    "MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE='-GL_EXT_transform_feedback "
    "-GL_ARB_transform_feedback2 -GL_ARB_transform_feedback3 -GL_ARB_transform_feedback_instanced "
    "-GL_ARB_transform_feedback_overflow_query'";

TEST(DemoWithoutTransformFeedback, TheOverrideReallyHidesIt) {
    CommandResult info = runCommand(std::string(noTransformFeedback) + " glxinfo");
    ASSERT_EQ(info.status, 0);
    // The desktop GL part of the report, before the OpenGL ES profile's.
    std::string desktop = info.output.substr(0, info.output.find("OpenGL ES profile"));
    EXPECT_NE(desktop.find("OpenGL version string: 2.1"), std::string::npos) << desktop;
    EXPECT_EQ(desktop.find("transform_feedback"), std::string::npos) << desktop;
}

TEST(DemoWithoutTransformFeedback, NamesTheExtensionOnStandardErrorAndEndsWithStatusOne) {
    DemoOptions options;
    options.environment = noTransformFeedback;
    DemoResult run = runDemo(options);

    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err, "Error - extension NV_transform_feedback not supported.\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
