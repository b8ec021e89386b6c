/*
 * Drives ShaderProgram against a real GL context, through loading, logging, uniforms, attributes
 * and limits. The fixture drains old GL errors before each test, since a pending error alone makes
 * a load fail. Sources reach the class either as files in a temporary folder or wrapped in
 * FileData, and the tests then compare getLog and the state read back from GL. Compiler messages
 * are not written out here: compileLog gets them from the same driver, and shaderWithLogLength
 * searches for a source whose log has a wanted size.
 */
#include "gl/ShaderProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/Extensions.h"
#include "resources/FileData.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"

namespace {

// Every uniform and the attribute feed the colour, because a linker may drop the ones that do not
// affect the result, and a dropped name has location -1. A new uniform tested here must be used in
// main too.
const char* const vertexSource = R"(#version 120
uniform float f;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
uniform int i;
uniform mat3 m3;
uniform mat4 m4;
attribute vec4 a;
varying vec4 color;
void main() {
    color = a * f + vec4(v2, v3.x, float(i)) + v4 + vec4(m3[0], 1.0) + m4[0] + vec4(v3, 0.0);
    gl_Position = gl_Vertex;
}
)";

// The sampler is read for the same reason: unused, it could lose its location and setTexture would
// fail.
const char* const fragmentSource = R"(#version 120
uniform sampler2D s;
varying vec4 color;
void main() { gl_FragColor = color * texture2D(s, vec2(0.5)); }
)";

const char* const geometrySource = R"(#version 150 compatibility
layout(points) in;
layout(points, max_vertices = 1) out;
void main() {
    gl_Position = gl_in[0].gl_Position;
    EmitVertex();
}
)";

// A pair without varyings, for the geometry test: geometrySource passes on only the position, so a
// fragment shader that reads color would have no input.
const char* const plainVertexSource = "void main() { gl_Position = gl_Vertex; }\n";
const char* const plainFragmentSource = "void main() { gl_FragColor = vec4(1.0); }\n";

// A FileData holding a copy of text, as a loader would give it.
std::unique_ptr<FileData> fileData(const std::string& text) {
    // The extra byte keeps the request above zero for an empty text, as malloc(0) may return null.
    // It is not initialised and not counted in the size handed to FileData.
    auto* bytes = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): FileData counts its bytes
    std::memcpy(bytes, text.data(), text.size());
    return std::make_unique<FileData>(bytes, static_cast<int>(text.size()));
}

class ShaderProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        // An error left by the context setup would otherwise make the first load fail, as
        // PendingGlErrorFailsTheLoadWithoutLogging shows.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Writes the shader files into the temporary folder and gives their paths.
    std::string file(const std::string& name, const std::string& text) {
        writeFileText(dir.file(name), text);
        return dir.file(name);
    }

    bool loadGood(ShaderProgram& program) {
        // The path strings are temporaries that live until the end of this full expression, so the
        // pointers stay valid for the whole call but not after it.
        return program.loadProgram(file("good.vsh", vertexSource).c_str(),
                                   file("good.fsh", fragmentSource).c_str());
    }

    TempDir dir;
};

// Mesa's info logs of a shader made of one undeclared identifier per statement: about 40 bytes
// each, so a few dozen of them pass 2048.
std::string erroneousShader(int statements, int padding) {
    std::string source = "#version 120\nvoid main() {\n";
    for (int n = 0; n < statements; ++n) {
        std::string name = "undeclared" + std::to_string(n);
        if (n == 0) {
            // Only the first identifier is padded, which lets the caller tune the log length in
            // small steps after the number of statements has set it roughly.
            name += std::string(static_cast<size_t>(padding), 'x');
        }
        source += "    gl_Position = vec4(" + name + ");\n";
    }
    return source + "}\n";
}

// The two sizes differ by one for a log that is not empty: length counts the terminating zero and
// text does not.
struct CompiledLog {
    GLint length;  // GL_INFO_LOG_LENGTH, terminating zero included
    std::string text;
};

// Compiles the source as a vertex shader outside ShaderProgram, giving the message the class is
// expected to log for the same source. The shader is deleted before returning.
CompiledLog compileLog(const std::string& source) {
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    CompiledLog log{0, ""};
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log.length);
    // One element more than reported, so the buffer has storage even when the driver reports a
    // length of 0.
    std::vector<GLchar> buffer(static_cast<size_t>(log.length) + 1);
    GLsizei written = 0;
    glGetShaderInfoLog(shader, log.length, &written, buffer.data());
    log.text.assign(buffer.data(), static_cast<size_t>(written));
    glDeleteShader(shader);
    return log;
}

// A source whose compile log is exactly length bytes long, terminating zero included: the
// padding of the first identifier is grown until the log reaches the length.
std::string shaderWithLogLength(GLint length) {
    int statements = 1;
    // Coarse step: adds statements until the log is within 200 bytes of the target or beyond. For
    // 2048 it stops at the first log of at least 1848 bytes, leaving the rest to the padding.
    while (compileLog(erroneousShader(statements, 0)).length < length - 200) {
        ++statements;
    }
    for (int padding = 0; padding < 400; ++padding) {
        std::string source = erroneousShader(statements, padding);
        GLint found = compileLog(source).length;
        if (found == length) {
            return source;
        }
        // A longer identifier does not shorten the message, so once the target is passed, more
        // padding cannot hit it.
        if (found > length) {
            break;
        }
    }
    // An empty source means no match was found; the caller has to check for it.
    return "";
}

}  // namespace

TEST_F(ShaderProgramTest, SuccessfulLoadLogsEachStepAndLinks) {
    ShaderProgram program;
    EXPECT_EQ(program.getProgram(), 0u);
    ASSERT_TRUE(loadGood(program)) << program.getLog();
    EXPECT_NE(program.getProgram(), 0u);
    // Mesa compiles and links these without a message.
    EXPECT_EQ(program.getLog(),
              "Loading vertex shader\nLoading fragment shader\nLinking programs\n");
    // relink adds its own step to the log and does not start a new one, so the second text repeats
    // the link line.
    EXPECT_TRUE(program.relink());
    EXPECT_EQ(
        program.getLog(),
        "Loading vertex shader\nLoading fragment shader\nLinking programs\nLinking programs\n");
}

TEST_F(ShaderProgramTest, MissingVertexFileIsNamedBeforeTheFragmentStep) {
    ShaderProgram program;
    std::string missing = dir.file("absent.vsh");
    EXPECT_FALSE(program.loadProgram(missing.c_str(), file("good.fsh", fragmentSource).c_str()));
    // The "Cannot open" message ends without a line break, so the next step follows directly after
    // the closing quote. Only the start is compared, because what comes after depends on the
    // driver.
    std::string expectedStart = "Cannot open \"" + missing + "\"Loading fragment shader\n";
    EXPECT_EQ(program.getLog().substr(0, expectedStart.size()), expectedStart);
}

TEST_F(ShaderProgramTest, MissingFragmentFileFailsTheLoad) {
    ShaderProgram program;
    std::string missing = dir.file("absent.fsh");
    EXPECT_FALSE(program.loadProgram(file("good.vsh", vertexSource).c_str(), missing.c_str()));
    // The message about the missing fragment file comes before the vertex step, which shows that
    // the files are read before the first stage is compiled.
    std::string expectedStart = "Cannot open \"" + missing + "\"Loading vertex shader\n";
    EXPECT_EQ(program.getLog().substr(0, expectedStart.size()), expectedStart);
}

// Callers must name both files; a null name is refused with a log line naming the argument, and
// the other stages still compile so the log shows them.
TEST_F(ShaderProgramTest, NullFileNamesFailWithALogLine) {
    const std::string vertex = file("good.vsh", vertexSource);
    const std::string fragment = file("good.fsh", fragmentSource);
    struct Case {
        const char* vertexName;
        const char* fragmentName;
        const char* expectedStart;
    };
    // The expected starts name the first step that still runs: with one name missing the other
    // stage is compiled, and with both missing only the link step is left.
    const Case cases[] = {
        {vertex.c_str(), nullptr, "Loading vertex shader\n"},
        {nullptr, fragment.c_str(), "Loading fragment shader\n"},
        {nullptr, nullptr, "Linking programs\n"},
    };
    for (const Case& c : cases) {
        ShaderProgram program;
        EXPECT_FALSE(program.loadProgram(c.vertexName, c.fragmentName));
        std::string expected;
        // Missing names are reported in the order vertex, fragment, and both lines come before any
        // compile step.
        if (c.vertexName == nullptr) {
            expected += "No vertex shader file name (vertexFileName is null)\n";
        }
        if (c.fragmentName == nullptr) {
            expected += "No fragment shader file name (fragmentFileName is null)\n";
        }
        expected += c.expectedStart;
        EXPECT_EQ(program.getLog().substr(0, expected.size()), expected) << program.getLog();
    }
}

TEST_F(ShaderProgramTest, EmptySourcesNameTheirStage) {
    struct Case {
        const char* emptyStage;
        const char* expectedStart;
    };
    // In each case one file exists but has no bytes, which is reported differently from a file
    // that cannot be opened. The message again has no line break, and the first remaining stage
    // follows it.
    const Case cases[] = {
        {"vertex", "Error loading vertex shaderLoading fragment shader\n"},
        {"fragment", "Error loading fragment shaderLoading vertex shader\n"},
        {"geometry", "Error loading geometry shaderLoading vertex shader\n"},
    };
    for (const Case& c : cases) {
        std::string stage = c.emptyStage;
        std::string vertex = file("v.vsh", stage == "vertex" ? "" : vertexSource);
        std::string fragment = file("f.fsh", stage == "fragment" ? "" : fragmentSource);
        std::string geometry = file("g.gsh", stage == "geometry" ? "" : geometrySource);
        ShaderProgram program;
        EXPECT_FALSE(program.loadProgram(vertex.c_str(), fragment.c_str(), geometry.c_str()))
            << stage;
        EXPECT_EQ(program.getLog().substr(0, std::strlen(c.expectedStart)), c.expectedStart)
            << program.getLog();
    }
}

TEST_F(ShaderProgramTest, GeometryShaderIsCompiledWhenNamed) {
    ShaderProgram program;
    ASSERT_TRUE(program.loadProgram(file("plain.vsh", plainVertexSource).c_str(),
                                    file("plain.fsh", plainFragmentSource).c_str(),
                                    file("good.gsh", geometrySource).c_str()))
        << program.getLog();
    GLint attached = 0;
    glGetProgramiv(program.getProgram(), GL_ATTACHED_SHADERS, &attached);
    // One shader for each stage. A geometry shader that was compiled but not attached would leave
    // 2 here.
    EXPECT_EQ(attached, 3);
    EXPECT_EQ(program.getLog(),
              "Loading vertex shader\nLoading fragment shader\nLoading geometry shader\n"
              "Linking programs\n");
}

TEST_F(ShaderProgramTest, CompileErrorStopsBeforeLaterStagesAndTheLink) {
    ShaderProgram program;
    std::string broken = "#version 120\nvoid main() { gl_Position = nothing; }\n";
    CompiledLog expected = compileLog(broken);
    // A length of 1 would be the terminating zero alone, and the comparison below would then prove
    // nothing about the driver's message reaching the log.
    ASSERT_GT(expected.length, 1);
    EXPECT_FALSE(program.loadProgram(file("bad.vsh", broken).c_str(),
                                     file("good.fsh", fragmentSource).c_str()));
    // The whole log is compared, not just its start, so a fragment or link step after the failed
    // compile would show up.
    EXPECT_EQ(program.getLog(), "Loading vertex shader\n" + expected.text);
}

TEST_F(ShaderProgramTest, LinkErrorLogsTheProgramLog) {
    // Valid for the compiler but without a main, so both stages compile and the failure appears
    // only at the link.
    std::string noMain = "#version 120\nvoid helper() {}\n";
    ShaderProgram program;
    auto vertex = fileData(noMain);
    auto fragment = fileData(fragmentSource);
    EXPECT_FALSE(program.loadProgramFromData(vertex.get(), fragment.get(), nullptr));
    std::string log = program.getLog();
    const std::string steps = "Loading vertex shader\nLoading fragment shader\nLinking programs\n";
    ASSERT_EQ(log.substr(0, steps.size()), steps);
    GLint linked = GL_TRUE;
    glGetProgramiv(program.getProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_FALSE);
    EXPECT_GT(log.size(), steps.size()) << "the driver's link log is missing";
    // The wording belongs to the driver, so only the name of the absent function is looked for.
    EXPECT_NE(log.find("main"), std::string::npos) << log;
    // Still usable for another try after clear().
    program.clear();
    auto goodVertex = fileData(vertexSource);
    // The fragment data is the same object as in the failed load, so loading must leave a FileData
    // usable for another call.
    EXPECT_TRUE(program.loadProgramFromData(goodVertex.get(), fragment.get(), nullptr));
}

TEST_F(ShaderProgramTest, InfoLogsAroundTheFixedBufferSizeArriveWhole) {
    // The lengths include the terminating zero, so the texts have 2046 to 2049 characters. They
    // lie on both sides of 2048, where a cut or an off-by-one would lose the last characters.
    for (GLint length : {2047, 2048, 2049, 2050}) {
        std::string source = shaderWithLogLength(length);
        ASSERT_FALSE(source.empty()) << "no source gives a log of " << length << " bytes";
        CompiledLog expected = compileLog(source);
        ASSERT_EQ(expected.text.size(), static_cast<size_t>(length - 1));
        ShaderProgram program;
        auto vertex = fileData(source);
        // The null fragment adds no log line, as the vertex compile fails and ends the load first.
        EXPECT_FALSE(program.loadProgramFromData(vertex.get(), nullptr, nullptr));
        EXPECT_EQ(program.getLog(), "Loading vertex shader\n" + expected.text) << length;
    }
}

TEST_F(ShaderProgramTest, PendingGlErrorFailsTheLoadWithoutLogging) {
    ShaderProgram program;
    glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
    EXPECT_FALSE(loadGood(program));
    // Not even the first step is logged, so an empty log after a failed load can mean that an
    // earlier GL call went wrong.
    EXPECT_EQ(program.getLog(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the load consumes the pending error";
}

TEST_F(ShaderProgramTest, LoadingAgainWithoutClearAttachesBothSets) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    GLuint first = program.getProgram();
    EXPECT_FALSE(loadGood(program)) << "two mains in one stage must not link";
    // The second load reuses the program object and leaves the first two shaders attached, giving
    // 2 + 2 = 4. A caller who wants to replace the shaders has to call clear() first.
    EXPECT_EQ(program.getProgram(), first);
    GLint attached = 0;
    glGetProgramiv(first, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 4);
}

TEST_F(ShaderProgramTest, ClearDeletesTheGlObjectsAndKeepsTheLog) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    GLuint name = program.getProgram();
    std::string log = program.getLog();
    program.clear();
    EXPECT_EQ(program.getProgram(), 0u);
    GLint status = 0;
    // Asking GL about a name it no longer knows raises GL_INVALID_VALUE. The program is never
    // bound in this test, since GL would put off deleting a program in use.
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE)) << "the program still exists";
    EXPECT_EQ(program.getLog(), log);
}

TEST_F(ShaderProgramTest, UniformsBySetterAndReadBack) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    // The glUniform calls write to the program in use, so it is bound before the setters and stays
    // bound until the last one.
    program.bind();
    EXPECT_TRUE(program.setUniformFloat("f", 2.5f));
    EXPECT_TRUE(program.setUniformVector("v2", Vector2(1, 2)));
    EXPECT_TRUE(program.setUniformVector("v3", Vector3(3, 4, 5)));
    EXPECT_TRUE(program.setUniformVector("v4", Vector4(6, 7, 8, 9)));
    EXPECT_TRUE(program.setUniformInt("i", 11));
    auto expectVector = [&](const char* name, Vector4 expected) {
        Vector4 v = program.getUniformVector(name);
        EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.w}),
                  std::vector<float>({expected.x, expected.y, expected.z, expected.w}))
            << name;
    };
    // getUniformVector gives four components whatever the type of the uniform, and those the
    // uniform lacks must be 0.
    expectVector("f", Vector4(2.5f, 0, 0, 0));
    expectVector("v2", Vector4(1, 2, 0, 0));
    expectVector("v3", Vector4(3, 4, 5, 0));
    expectVector("v4", Vector4(6, 7, 8, 9));
    GLint i = 0;
    // The integer is read straight from GL, which checks the stored value without passing through
    // the class again.
    glGetUniformivARB(program.getProgram(), program.locForUniformName("i"), &i);
    EXPECT_EQ(i, 11);

    // The overloads taking a location get new, negated values, so a setter that did nothing would
    // leave the old value and fail.
    EXPECT_TRUE(program.setUniformFloat(program.locForUniformName("f"), -1.5f));
    EXPECT_TRUE(program.setUniformVector(program.locForUniformName("v2"), Vector2(-1, -2)));
    EXPECT_TRUE(program.setUniformVector(program.locForUniformName("v3"), Vector3(-3, -4, -5)));
    EXPECT_TRUE(program.setUniformVector(program.locForUniformName("v4"), Vector4(-6, -7, -8, -9)));
    EXPECT_TRUE(program.setUniformInt(program.locForUniformName("i"), -11));
    expectVector("f", Vector4(-1.5f, 0, 0, 0));
    expectVector("v2", Vector4(-1, -2, 0, 0));
    expectVector("v3", Vector4(-3, -4, -5, 0));
    expectVector("v4", Vector4(-6, -7, -8, -9));
    glGetUniformivARB(program.getProgram(), program.locForUniformName("i"), &i);
    EXPECT_EQ(i, -11);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    program.unbind();
}

TEST_F(ShaderProgramTest, MatricesArriveInStorageOrder) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    program.bind();
    Matrix4 m4;
    float raw[16];
    Matrix3 m3;
    for (int n = 0; n < 16; ++n) {
        // Numbers the elements 1 to 16 in memory order: n = 6 goes to m[1][2] and holds 7. As no
        // two are equal, a transposed upload cannot pass.
        m4.m[n / 4][n % 4] = static_cast<float>(n + 1);
        // 100 to 115 shares no value with m4, so the second upload to the same uniform cannot be
        // mistaken for the first.
        raw[n] = static_cast<float>(100 + n);
    }
    for (int n = 0; n < 9; ++n) {
        m3[n / 3][n % 3] = static_cast<float>(50 + n);
    }
    auto readBack = [&](const char* name, size_t count) {
        // Room for the larger matrix. GL writes as many floats as the uniform has, 9 for a mat3,
        // and the rest is cut off afterwards.
        std::vector<float> values(16);
        glGetUniformfv(program.getProgram(), program.locForUniformName(name), values.data());
        values.resize(count);
        return values;
    };
    EXPECT_TRUE(program.setUniformMatrix("m4", m4));
    EXPECT_EQ(readBack("m4", 16), std::vector<float>(&m4.m[0][0], &m4.m[0][0] + 16));
    EXPECT_TRUE(program.setUniformMatrix("m4", raw));
    EXPECT_EQ(readBack("m4", 16), std::vector<float>(raw, raw + 16));
    EXPECT_TRUE(program.setUniformMatrix("m3", m3));
    // Reads nine floats starting at the first row, which relies on the rows of Matrix3 lying one
    // after another in memory.
    EXPECT_EQ(readBack("m3", 9), std::vector<float>(m3[0], m3[0] + 9));
    program.unbind();
}

TEST_F(ShaderProgramTest, UnknownNamesAndNegativeLocations) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    program.bind();
    const char* unknown = "notThere";
    // -1 is GL's answer for a name that is not active. The setters that take a name turn it into
    // false.
    EXPECT_EQ(program.locForUniformName(unknown), -1);
    EXPECT_FALSE(program.setUniformFloat(unknown, 1));
    EXPECT_FALSE(program.setUniformInt(unknown, 1));
    EXPECT_FALSE(program.setUniformVector(unknown, Vector2(1, 1)));
    EXPECT_FALSE(program.setUniformVector(unknown, Vector3(1, 1, 1)));
    EXPECT_FALSE(program.setUniformVector(unknown, Vector4(1, 1, 1, 1)));
    EXPECT_FALSE(program.setUniformMatrix(unknown, Matrix4()));
    EXPECT_FALSE(program.setUniformMatrix(unknown, Matrix3()));
    EXPECT_FALSE(program.setTexture(unknown, 2));
    // setTexture refuses a negative location itself, unlike setUniformFloat below, which passes -1
    // on and returns true.
    EXPECT_FALSE(program.setTexture(-1, 2));
    EXPECT_FALSE(program.setTexture(-7, 2));
    EXPECT_FALSE(program.setAttribute(unknown, Vector4(1, 1, 1, 1)));
    EXPECT_EQ(program.indexForAttribName(unknown), -1);
    Vector4 zero = program.getUniformVector(unknown);
    // A failed read gives four zeros, the same as a uniform that holds zero, so the result alone
    // does not tell a caller that the name is unknown.
    EXPECT_EQ(std::vector<float>({zero.x, zero.y, zero.z, zero.w}), std::vector<float>(4, 0));
    zero = program.getAttribute(unknown);
    EXPECT_EQ(std::vector<float>({zero.x, zero.y, zero.z, zero.w}), std::vector<float>(4, 0));
    // By location, -1 still goes to GL, which ignores it without an error.
    EXPECT_TRUE(program.setUniformFloat(-1, 3));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    program.unbind();
}

TEST_F(ShaderProgramTest, SetTextureSetsTheSamplerUnit) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    program.bind();
    // Starts at a value no texture unit has, so a query that writes nothing cannot pass.
    GLint unit = -1;
    EXPECT_TRUE(program.setTexture("s", 3));
    glGetUniformivARB(program.getProgram(), program.locForUniformName("s"), &unit);
    EXPECT_EQ(unit, 3);
    // The unit changes from 3 to 5, so the second check cannot pass on the value left by the first
    // call.
    EXPECT_TRUE(program.setTexture(program.locForUniformName("s"), 5));
    glGetUniformivARB(program.getProgram(), program.locForUniformName("s"), &unit);
    EXPECT_EQ(unit, 5);
    program.unbind();
}

TEST_F(ShaderProgramTest, AttributesBoundBeforeRelinkAndCurrentValues) {
    ShaderProgram program;
    ASSERT_TRUE(loadGood(program));
    // GL accepts the binding at once but applies it at the next link, so the index is looked up
    // again after relink().
    EXPECT_TRUE(program.bindAttribTo(5, "a"));
    EXPECT_NE(program.indexForAttribName("a"), 5) << "the binding waits for the next link";
    ASSERT_TRUE(program.relink());
    EXPECT_EQ(program.indexForAttribName("a"), 5);
    // The current value of a generic attribute belongs to the context, not to the program, so no
    // bind() is needed. Writing by name and reading by index 5, then the other way round, shows
    // that both reach the same slot.
    EXPECT_TRUE(program.setAttribute("a", Vector4(1, 2, 3, 4)));
    Vector4 v = program.getAttribute(5);
    EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.w}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_TRUE(program.setAttribute(5, Vector4(-1, -2, -3, -4)));
    v = program.getAttribute("a");
    EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.w}), std::vector<float>({-1, -2, -3, -4}));
}

TEST_F(ShaderProgramTest, VersionAndSupportQueries) {
    EXPECT_TRUE(ShaderProgram::isSupported());
    std::string version = ShaderProgram::version();
    EXPECT_EQ(version, reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    // One pending error is enough for the query to count as refused.
    glEnable(0xFFFF);
    // With an error pending, version() returns this fixed text in place of the driver's string,
    // and it takes the error off the queue.
    EXPECT_EQ(ShaderProgram::version(), "1.051");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // 16 is the least number of vertex attributes that GL allows.
    EXPECT_GE(ShaderProgram::maxVertexAttribs(), 16);
    EXPECT_GE(ShaderProgram::maxCombinedTextureUnits(), ShaderProgram::maxFragmentTextureUnits());
    EXPECT_GE(ShaderProgram::maxTextureCoords(), 1);
}

// Pairs each static query with the GL constant it must report. The table holds plain function
// pointers, so a new limit needs only one more entry.
TEST_F(ShaderProgramTest, LimitsAreTheDriversOwn) {
    struct Limit {
        const char* name;
        int (*query)();
        GLenum glName;
    };
    const Limit limits[] = {
        {"maxVertexUniformComponents", ShaderProgram::maxVertexUniformComponents,
         GL_MAX_VERTEX_UNIFORM_COMPONENTS},
        {"maxVertexAttribs", ShaderProgram::maxVertexAttribs, GL_MAX_VERTEX_ATTRIBS},
        {"maxFragmentTextureUnits", ShaderProgram::maxFragmentTextureUnits,
         GL_MAX_TEXTURE_IMAGE_UNITS},
        {"maxVertexTextureUnits", ShaderProgram::maxVertexTextureUnits,
         GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS},
        {"maxCombinedTextureUnits", ShaderProgram::maxCombinedTextureUnits,
         GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS},
        {"maxVaryingFloats", ShaderProgram::maxVaryingFloats, GL_MAX_VARYING_FLOATS},
        {"maxFragmentUniformComponents", ShaderProgram::maxFragmentUniformComponents,
         GL_MAX_FRAGMENT_UNIFORM_COMPONENTS},
        {"maxTextureCoords", ShaderProgram::maxTextureCoords, GL_MAX_TEXTURE_COORDS},
    };
    for (const Limit& limit : limits) {
        GLint expected = 0;
        glGetIntegerv(limit.glName, &expected);
        // Shows that the driver knows the constant; otherwise expected would stay 0, and the
        // pending error could disturb the query under test.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << limit.name;
        EXPECT_GT(expected, 0) << limit.name;
        EXPECT_EQ(limit.query(), expected) << limit.name;
    }
}
