// The GL calls each creation function makes, in order, read from a call trace (apitrace) of this
// test program running that one function in a process of its own. A fresh texture object already
// repeats, and GL's defaults hide a missing call; only the trace shows that the wrap modes and the
// unpack alignment come before the upload, the filters after it, and nothing after a failure.

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/gl/NormalMaps.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;

namespace {

// The environment variable that carries a scenario's name from CreationCallOrder to the traced
// child process.
constexpr const char* scenarioVariable = "EMBERS_TRACED_CREATION";

// One creation call and the trace it must leave. The name is also the value of the environment
// variable, unquoted in a shell command, and the suffix of the gtest name, so it must be unique
// and made of letters, digits and underscores.
struct Scenario {
    const char* name;
    // Writes the files it needs into the folder and calls the function under test.
    std::function<GLuint(const TempDir&)> create;
    // Whether create returns a texture name other than 0.
    bool succeeds;
    // The calls of the function, as the trace dump prints them without argument names.
    std::vector<std::string> calls;
};

// Names the case in test output instead of dumping its fields.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// A single colour is enough, because the expected calls show only the size of the uploaded data,
// as in blob(18) for 3 x 2 pixels of 3 bytes, and not its contents.
std::string rgbImage(const TempDir& dir, int width, int height) {
    std::string path = dir.file("image.bmp");
    writeBmp(path, width, height, 3, solid(width, height, {128, 128, 255}));
    return path;
}

// A 24-bit cube-map DDS of six 1 x 1 faces, each row padded to 4 bytes.
std::string cubeDds(const TempDir& dir) {
    DdsFields fields;
    fields.caps = 0x1008;
    // In the DDS header 0x200 marks a cube map and 0xFC00 is the sum of the six face bits, 0x400
    // to 0x8000, so all faces are declared present.
    fields.caps2 = 0x200 | 0xFC00;
    std::string path = dir.file("cube.dds");
    // Six pixels of four bytes stand for six faces of one 3-byte pixel and one padding byte. The
    // expected uploads are blob(3), so the padding must not reach GL.
    writeDds(path, fields, solid(6, 1, {10, 20, 30, 0}));
    return path;
}

// Indexed by face number, in the order of GL's face constants. The face files are numbered the
// same way, so file i must be uploaded to target i.
const char* const cubeFaceNames[] = {
    "GL_TEXTURE_CUBE_MAP_POSITIVE_X", "GL_TEXTURE_CUBE_MAP_NEGATIVE_X",
    "GL_TEXTURE_CUBE_MAP_POSITIVE_Y", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Y",
    "GL_TEXTURE_CUBE_MAP_POSITIVE_Z", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Z"};

// The expected upload of a 1 x 1 face at level 0. The formats text is the internal format as the
// trace prints it: "3" where the function passes a channel count, "GL_RGB" where it passes the
// constant.
std::string faceImage(int face, const std::string& formats, int bytes) {
    return std::string("glTexImage2D(") + cubeFaceNames[face] + ", 0, " + formats +
           ", 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, blob(" + std::to_string(bytes) + "))";
}

// The set-up shared by the 2D, 1D and rectangle targets, and the entire trace when the image file
// is missing. The texture name is 1 because the traced process has a context of its own and runs a
// single scenario, so this is the first name generated.
std::vector<std::string> texture2DCalls(const std::string& target, const std::string& wrap) {
    return {"glGenTextures(1, &1)", "glBindTexture(" + target + ", 1)",
            "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
            "glTexParameteri(" + target + ", GL_TEXTURE_WRAP_S, " + wrap + ")",
            "glTexParameteri(" + target + ", GL_TEXTURE_WRAP_T, " + wrap + ")"};
}

// The trace records which entry point was called, so S and T set through glTexParameterf and R
// through glTexParameteri are part of what is checked. The normalization map uses glTexParameteri
// for all three and enables the target before binding, which is why it spells out its own list.
std::vector<std::string> cubeMapSetUp() {
    return {"glGenTextures(1, &1)",
            "glBindTexture(GL_TEXTURE_CUBE_MAP, 1)",
            "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
            "glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)",
            "glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)",
            "glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE)"};
}

// Minification comes first here and magnification first in normalMapFilters. The lists are
// compared in order, so the two helpers cannot be merged.
std::vector<std::string> cubeMapFilters(const std::string& minFilter) {
    return {"glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, " + minFilter + ")",
            "glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR)"};
}

std::vector<std::string> normalMapFilters(const std::string& minFilter) {
    return {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, " + minFilter + ")"};
}

// Strings the parts together in the order given, which is the order the calls must have in the
// trace.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Six 1 x 1 face files; the one numbered missing is not written.
std::vector<std::string> faceFiles(const TempDir& dir, int missing) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(dir.file("face" + std::to_string(i) + ".bmp"));
        // The path of the missing face stays in the list, so the function under test is handed a
        // name for which the fresh folder has no file. A value of -1 matches no face and all six
        // are written.
        if (i != missing) {
            writeBmp(names.back(), 1, 1, 3, {1, 2, 3});
        }
    }
    return names;
}

GLuint cubeMapOfFiles(const TempDir& dir, int missing) {
    // The strings must stay alive until createCubeMap returns, since the array below holds only
    // pointers into them.
    const std::vector<std::string> names = faceFiles(dir, missing);
    const char* pointers[6];
    for (int i = 0; i < 6; ++i) {
        pointers[i] = names[i].c_str();
    }
    return createCubeMap(false, pointers);
}

// Each face upload followed by the minification call that a face target refuses.
std::vector<std::string> faceLoads(int count) {
    // The count is the number of faces loaded before a failure. With face 2 missing, faces 0 and 1
    // leave their two calls each and nothing follows, neither further faces nor the enable and the
    // filters.
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i) {
        calls.push_back(faceImage(i, "3", 3));
        calls.push_back(std::string("glTexParameteri(") + cubeFaceNames[i] +
                        ", GL_TEXTURE_MIN_FILTER, GL_LINEAR)");
    }
    return calls;
}

// The six uploads in a row with no parameter call between them, unlike faceLoads; each face is one
// pixel of 3 bytes.
std::vector<std::string> allFaces(const std::string& formats) {
    std::vector<std::string> calls;
    calls.reserve(6);
    for (int i = 0; i < 6; ++i) {
        calls.push_back(faceImage(i, formats, 3));
    }
    return calls;
}

// Read on both sides: the parent takes the names and the expected calls, the child takes the
// functions to run. As a static inside a function the table is built at the first call, so it is
// ready when gtest asks for the parameters. The blob sizes follow from the pixels: 2 x 2 is 12
// bytes as RGB and 16 as RGBA, and its 1 x 1 mipmap level is 4.
const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"Texture2D",
         [](const TempDir& dir) { return createTexture2D(false, rgbImage(dir, 3, 2).c_str()); },
         true,
         joined({texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT"),
                 {"glTexImage2D(GL_TEXTURE_2D, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, blob(18))",
                  "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                  "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)"}})},
        {"Texture2DOfAMissingFile",
         [](const TempDir& dir) { return createTexture2D(true, dir.file("absent.bmp").c_str()); },
         false, texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT")},
        {"Texture1D",
         [](const TempDir& dir) { return createTexture1D(false, rgbImage(dir, 3, 1).c_str()); },
         true,
         joined({texture2DCalls("GL_TEXTURE_1D", "GL_REPEAT"),
                 {"glTexImage1D(GL_TEXTURE_1D, 0, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, blob(9))",
                  "glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                  "glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)"}})},
        {"RectTexture",
         [](const TempDir& dir) { return createRectTexture(rgbImage(dir, 3, 2).c_str()); }, true,
         joined({texture2DCalls("GL_TEXTURE_RECTANGLE", "GL_CLAMP"),
                 {"glTexImage2D(GL_TEXTURE_RECTANGLE, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, "
                  "blob(18))",
                  "glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                  "glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST)"}})},
        {"CubeMap", [](const TempDir& dir) { return cubeMapOfFiles(dir, -1); }, true,
         joined({cubeMapSetUp(),
                 faceLoads(6),
                 {"glEnable(GL_TEXTURE_CUBE_MAP)"},
                 cubeMapFilters("GL_LINEAR")})},
        {"CubeMapWithAMissingFace", [](const TempDir& dir) { return cubeMapOfFiles(dir, 2); },
         false, joined({cubeMapSetUp(), faceLoads(2)})},
        {"CubeMapFromDds",
         [](const TempDir& dir) { return createCubeMapFromDds(true, cubeDds(dir).c_str()); }, true,
         joined({cubeMapSetUp(),
                 {"glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, 1)"},
                 allFaces("3"),
                 {"glEnable(GL_TEXTURE_CUBE_MAP)"},
                 cubeMapFilters("GL_LINEAR_MIPMAP_LINEAR")})},
        {"NormalizationCubeMap",
         [](const TempDir&) { return createNormalizationCubeMap(1, false); }, true,
         joined({{"glGenTextures(1, &1)", "glEnable(GL_TEXTURE_CUBE_MAP)",
                  "glBindTexture(GL_TEXTURE_CUBE_MAP, 1)", "glPixelStorei(GL_UNPACK_ALIGNMENT, 1)",
                  "glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)",
                  "glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)",
                  "glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE)"},
                 allFaces("GL_RGB"),
                 cubeMapFilters("GL_LINEAR"),
                 {"glDisable(GL_TEXTURE_CUBE_MAP)"}})},
        {"NormalizationCubeMapOfNoSize",
         [](const TempDir&) { return createNormalizationCubeMap(0, true); },
         false,
         {}},
        {"NormalMap",
         [](const TempDir& dir) { return createNormalMap(false, rgbImage(dir, 2, 2).c_str()); },
         true,
         joined({texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT"),
                 {"glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, "
                  "blob(12))"},
                 normalMapFilters("GL_LINEAR")})},
        {"NormalMapWithMipmaps",
         [](const TempDir& dir) { return createNormalMap(true, rgbImage(dir, 2, 2).c_str()); },
         true,
         joined({texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT"),
                 {"glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                  "blob(16))",
                  "glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                  "blob(4))"},
                 normalMapFilters("GL_LINEAR_MIPMAP_LINEAR")})},
        {"NormalMapFromHeightMap",
         [](const TempDir& dir) {
             // A 2 x 1 image tests the halving of uneven sides: the level after it is 1 x 1, the
             // height staying at 1 instead of reaching 0. The uploads are 2 * 1 * 4 = 8 bytes and
             // then 4.
             return createNormalMapFromHeightMap(true, rgbImage(dir, 2, 1).c_str(), 1.0f);
         },
         true,
         joined({texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT"),
                 {"glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                  "blob(8))",
                  "glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                  "blob(4))"},
                 normalMapFilters("GL_LINEAR_MIPMAP_LINEAR")})},
        {"NormalHeightMap",
         [](const TempDir& dir) {
             // Here GL builds the smaller levels, so just level 0 is uploaded. GL_GENERATE_MIPMAP
             // has to be set before that upload, because the levels are generated when the base
             // level is specified.
             return createNormalHeightMap(true, rgbImage(dir, 2, 2).c_str(), 1.0f);
         },
         true,
         joined({texture2DCalls("GL_TEXTURE_2D", "GL_REPEAT"),
                 {"glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1)",
                  "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, "
                  "blob(16))"},
                 normalMapFilters("GL_LINEAR_MIPMAP_LINEAR")})},
    };
    return all;
}

// As the traced child of CreationCallOrder, which names the scenario in the environment, runs that
// one function, with glFinish bracketing its calls so that the trace shows where they start and
// end. Run by itself it runs every scenario, each of which must give the result its trace expects.
TEST(TracedCreationScenario, RunsTheNamedFunction) {
    const char* wanted = std::getenv(scenarioVariable);
    // Whatever GL calls the context needs are made before the first glFinish and so stay out of
    // the compared list.
    makeGlTestContext();
    bool ran = false;
    for (const Scenario& scenario : scenarios()) {
        // Comparing with a std::string compares the text; two char pointers would compare
        // addresses.
        if (wanted != nullptr && scenario.name != std::string(wanted)) {
            continue;
        }
        SCOPED_TRACE(scenario.name);
        ran = true;
        TempDir dir;
        testing::internal::CaptureStderr();
        // The marker works only as long as no creation function calls glFinish itself, as the
        // reader of the trace stops at the second one.
        glFinish();
        const GLuint name = scenario.create(dir);
        glFinish();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(name != 0, scenario.succeeds);
    }
    // Without this a name that matches no scenario would pass with nothing run. When no name is
    // set the loop skips nothing, so the null pointer is not printed.
    EXPECT_TRUE(ran) << "no scenario " << wanted;
}

// Quotes a path for the shell, so that a space in it does not split the argument.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// The calls between the two glFinish calls of the dump, each without its number and argument
// names.
std::vector<std::string> bracketedCalls(const std::string& dump) {
    // Takes lines made of a call number, a GL call and perhaps the mark "// fake", which is
    // dropped. A line with anything else after the closing parenthesis, such as a returned value,
    // does not match and is passed over.
    const std::regex callLine("^\\d+ (gl\\w+\\(.*\\))( // fake)?$");
    // Turns "glBindTexture(target = GL_TEXTURE_2D, texture = 1)" into
    // "glBindTexture(GL_TEXTURE_2D, 1)", the form used in the scenarios.
    const std::regex argumentName("\\b\\w+ = ");
    std::vector<std::string> calls;
    bool inside = false;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch parts;
        if (!std::regex_match(line, parts, callLine)) {
            continue;
        }
        const std::string call = std::regex_replace(parts[1].str(), argumentName, "");
        // The first glFinish starts the collection and the second ends it, so calls made while the
        // context is set up or torn down are ignored.
        if (call == "glFinish()") {
            if (inside) {
                return calls;
            }
            inside = true;
        } else if (inside) {
            calls.push_back(call);
        }
    }
    // An empty list would be wrong here: one scenario expects no calls at all and would pass on a
    // trace that was cut short or never reached the function. This text equals no expected list.
    return {"(the trace holds no pair of glFinish calls)"};
}

class CreationCallOrder : public ::testing::TestWithParam<Scenario> {};

// Runs this same program again under apitrace, filtered to the one child test, then dumps the
// trace and compares. The parent makes no GL calls of its own.
TEST_P(CreationCallOrder, SetsUpUploadsAndFiltersInOrder) {
    TempDir dir;
    const std::string trace = dir.file("calls.trace");
    // The link is resolved here because inside the shell command /proc/self/exe would name another
    // process's program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A sanitizer runtime must let the preloaded tracer come first; Mesa's allocations held at
    // exit are no concern of this test.
    const CommandResult run = runCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0 " +
        std::string(scenarioVariable) + "=" + GetParam().name +
        " apitrace trace --output=" + quoted(trace) + " " + quoted(self) +
        " --gtest_filter=TracedCreationScenario.RunsTheNamedFunction 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    // A gtest filter that selects nothing can also exit with status 0, so the child's own OK line
    // is required as proof that the scenario ran.
    ASSERT_NE(run.output.find("[       OK ] TracedCreationScenario"), std::string::npos)
        << run.output;
    // One call per line without colour codes is what the pattern in bracketedCalls relies on.
    const CommandResult dump =
        runCommand("apitrace dump --color=never --multiline=false " + quoted(trace));
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(bracketedCalls(dump.output), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Creation, CreationCallOrder, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                             // Names each instance after its scenario instead of its index, so a
                             // failure or a filter shows which creation function is meant.
                             return std::string(param.param.name);
                         });

}  // namespace
