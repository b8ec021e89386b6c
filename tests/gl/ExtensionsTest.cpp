/*
 * Tests how extension names are looked up, required and reported. Lookups on plain strings need no
 * GL, while the tests that ask the driver call makeGlTestContext first. hasGlExtension is checked
 * against two lists, the GL string and the platform's, and requireGlExtensions is checked in a
 * child process when a missing name has to end the run. The vendor texts and the texture unit
 * limit in the expected report are queried from GL, so they follow the driver in use.
 */
#include "gl/Extensions.h"

#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/GlTestContext.h"

namespace {

// One lookup: whether name should be found in the extensions list, which may be empty but is not
// null here, since the failure message streams it.
struct FindCase {
    const char* name;
    const char* extensions;
    bool found;
};

const FindCase findCases[] = {
    {"GL_NV_transform_feedback", "GL_ARB_a GL_NV_transform_feedback GL_ARB_b", true},
    {"NV_transform_feedback", "GL_ARB_a GL_NV_transform_feedback GL_ARB_b", true},
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback", true},
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback\tGL_X", true},
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback\nGL_X", true},
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback2", false},
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback2 GL_ARB_x", false},
    // The first occurrence heads a longer token; the search goes on to the whole token.
    {"GL_NV_transform_feedback", "GL_NV_transform_feedback2 GL_NV_transform_feedback", true},
    {"GL_EXT_texture", "GL_EXT_texture3D GL_EXT_texture_cube GL_EXT_texture ", true},
    // Only the end of the token is checked: a name that ends a token is found.
    {"transform_feedback", "GL_NV_transform_feedback", true},
    {"GL_NV_transform", "GL_NV_transform_feedback", false},
    {"GL_ARB_x", "", false},
    {"GL_ARB_x", "GL_ARB_y", false},
    {"", "GL_ARB_x", false},
    {"", "", false},
};

class FindExtension : public testing::TestWithParam<FindCase> {};

TEST_P(FindExtension, MatchesNamesThatEndAToken) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findExtension(c.name, c.extensions), c.found)
        << "\"" << c.name << "\" in \"" << c.extensions << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, FindExtension, testing::ValuesIn(findCases),
                         [](const testing::TestParamInfo<FindCase>& param) {
                             // Names come from the index because the same extension name heads
                             // several cases and test names must be unique. "case7" is the entry
                             // with index 7, so inserting an entry renumbers those after it.
                             return "case" + std::to_string(param.index);
                         });

// Needs a current context: without one glGetString gives null, and a std::string cannot be built
// from null.
std::string glExtensionString() {
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

}  // namespace

TEST(FindExtensionNull, NoExtensionStringFindsNothing) {
    EXPECT_FALSE(findExtension("GL_ARB_x", nullptr));
}

// The names without "GL_" are found because a match only has to reach the end of a token:
// "ARB_vertex_buffer_object" ends "GL_ARB_vertex_buffer_object". The added "2" fails, as no token
// ends that way.
TEST(HasGlExtension, FindsNamesWithAndWithoutPrefix) {
    makeGlTestContext();
    EXPECT_TRUE(hasGlExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_TRUE(hasGlExtension("ARB_vertex_buffer_object"));
    EXPECT_TRUE(hasGlExtension("GL_NV_transform_feedback"));
    EXPECT_TRUE(hasGlExtension("NV_transform_feedback"));
    EXPECT_FALSE(hasGlExtension("GL_NV_transform_feedback2"));
    EXPECT_FALSE(hasGlExtension("GL_EMBERS_no_such_extension"));
}

TEST(HasGlExtension, ConsultsThePlatformListAfterTheGlString) {
    makeGlTestContext();
    std::string platform = getWglExtensions();
    std::string gl = glExtensionString();
    // The emulated NV extension is the platform's, not the driver's.
    EXPECT_EQ(gl.find("GL_NV_transform_feedback"), std::string::npos);
    EXPECT_TRUE(findExtension("GL_NV_transform_feedback", platform.c_str()));
    // A GLX extension is known only from the platform list.
    ASSERT_TRUE(findExtension("GLX_ARB_create_context", platform.c_str())) << platform;
    EXPECT_FALSE(findExtension("GLX_ARB_create_context", gl.c_str()));
    // The GL string was just shown to lack this name, so a true result can only come from the
    // platform list.
    EXPECT_TRUE(hasGlExtension("GLX_ARB_create_context"));
}

TEST(GetGlExtensions, IsTheDriverString) {
    makeGlTestContext();
    const char* extensions = getGlExtensions();
    ASSERT_NE(extensions, nullptr);
    EXPECT_EQ(std::string(extensions), glExtensionString());
}

TEST(RequireGlExtensions, ReturnsWhenAllArePresentOrNoneAreNamed) {
    makeGlTestContext();
    requireGlExtensions("");
    // Separators alone name nothing, so a run of them must not be taken for an empty, missing
    // extension.
    requireGlExtensions(" ,;\t ;;");
    requireGlExtensions("GL_ARB_vertex_buffer_object, ARB_shader_objects;NV_transform_feedback");
    requireGlExtensions("\tGL_ARB_vertex_buffer_object\t,;");
    SUCCEED() << "returned instead of ending the process";
}

// EXPECT_EXIT runs its block in a child process, so the exit does not end the test run. The
// pattern is matched against the child's stderr.
TEST(RequireGlExtensions, ExitsWithStatusOneNamingTheMissingExtension) {
    EXPECT_EXIT(
        {
            makeGlTestContext();
            requireGlExtensions(
                "GL_ARB_vertex_buffer_object, GL_ARB_shader_objects;GL_EMBERS_gone");
        },
        testing::ExitedWithCode(1), "^Error - extension GL_EMBERS_gone not supported\\.\n$");
}

TEST(RequireGlExtensions, ReportsOnlyTheFirstMissingExtension) {
    EXPECT_EXIT(
        {
            makeGlTestContext();
            requireGlExtensions("GL_EMBERS_first;GL_ARB_vertex_buffer_object,GL_EMBERS_second");
        },
        testing::ExitedWithCode(1), "^Error - extension GL_EMBERS_first not supported\\.\n$");
}

TEST(PrintGlInfo, WritesTheReportInOrder) {
    makeGlTestContext();
    std::string expected = "Graphics card and driver information:\n";
    for (auto [label, name] :
         {std::pair{"Vendor:   ", GL_VENDOR}, std::pair{"Renderer: ", GL_RENDERER},
          std::pair{"Version:  ", GL_VERSION}}) {
        expected += label + std::string(reinterpret_cast<const char*>(glGetString(name))) + "\n";
    }
    // Mesa has multitexture, VBOs and generated mipmaps but no register combiners or NV
    // occlusion queries.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    ASSERT_GT(units, 0);
    expected += "ARB_multitexture supported.\nMax texture units " + std::to_string(units) + ".\n";
    expected += "VBO supported.\n";
    expected += "GL_SGIS_generate_mipmap extension supported.\n";
    expected += "GL_ARB_vertex_program extension supported.\n";
    // These asserts pin the driver features that the expected text takes for granted, so an
    // unsuitable driver stops here and not at a confusing text mismatch. They stand before the
    // capture starts, because a failed assert returns at once and would leave stdout captured.
    ASSERT_TRUE(hasGlExtension("GL_SGIS_generate_mipmap"));
    ASSERT_TRUE(hasGlExtension("GL_ARB_vertex_program"));
    ASSERT_FALSE(hasGlExtension("GL_NV_register_combiners"));
    ASSERT_FALSE(hasGlExtension("GL_NV_occlusion_query"));
    testing::internal::CaptureStdout();
    printGlInfo();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}
