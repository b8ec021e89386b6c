/*
 * Runs a small vertex shader over known points and compares what lands in the capture buffers with
 * the same step computed on the CPU. The fixture makes a current context and loads the entry
 * points before each of its tests; its helpers then link a program, fill buffers, run a pass and
 * read the results back. Varying locations exist only after a relink, so marking, relinking,
 * looking up and choosing have to happen in that order. Further tests cover refused choices,
 * uniform values across a choice, buffer offsets, and program deletion both during a run and at
 * process exit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/BufferObject.h"
#include "gl/Extensions.h"
#include "gl/ShaderProgram.h"
#include "gl/platform/Platform.h"
#include "resources/FileData.h"
#include "support/GlTestContext.h"

// NV_transform_feedback as the demo drives it: mark the varyings, relink, ask for their
// locations, choose them for capture without relinking, then capture with rasterization off.

namespace {

using Vec4 = std::array<float, 4>;

// The dt added to w of newVel makes each pass leave its own trace: w starts at 0, so after steps
// of 0.25 and 0.125 it is 0.25 * 2 + 0.125 = 0.625. A skipped or repeated pass would change that
// number.
const char* const stepVertexSource = R"(#version 120
uniform float dt;
varying vec4 newPos;
varying vec4 newVel;
void main() {
    newPos = gl_Vertex + gl_MultiTexCoord0 * dt;
    newVel = gl_MultiTexCoord0 * 2.0 + vec4(0.0, 0.0, 0.0, dt);
    gl_Position = gl_Vertex;
}
)";

// Reads neither varying, so only the marking keeps them alive through the link.
const char* const plainFragmentSource = "void main() { gl_FragColor = vec4(1.0); }\n";

// The byte count excludes a terminator, so readers of the data must go by the length passed along
// with it. This function does not free the block; the pointer is handed to FileData.
std::unique_ptr<FileData> fileData(const std::string& text) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(text.size()));
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): FileData counts its bytes
    std::memcpy(bytes, text.data(), text.size());
    return std::make_unique<FileData>(bytes, static_cast<int>(text.size()));
}

// Points per pass. Drawing GL_POINTS yields one primitive and one captured record per vertex, so
// this is also the expected primitives-written count.
constexpr int count = 64;

// Lives until the process exits, like the demo's programs; its destructor then deletes its GL
// objects through the table.
ShaderProgram programDeletedAtExit;

// Values differ per point so that a shifted or reordered capture shows up. Point 8 gives {8, 16,
// -4, 1}; these are exactly representable as floats.
Vec4 startPosition(int i) {
    return {float(i), 2.0f * i, -0.5f * i, 1};
}
// Point 8 gives {2, -1, 1, 0}. The zero w leaves the position's w untouched in the first pass;
// later passes do move it, because the shader adds dt to the velocity's w.
Vec4 startVelocity(int i) {
    return {0.25f * i, -1, float(i % 7), 0};
}

// CPU copy of the newPos formula in the step shader; the two must change together. Point 8 with dt
// 0.5 goes from {8, 16, -4, 1} to {9, 15.5, -3.5, 1}.
Vec4 stepPosition(const Vec4& p, const Vec4& v, float dt) {
    return {p[0] + v[0] * dt, p[1] + v[1] * dt, p[2] + v[2] * dt, p[3] + v[3] * dt};
}
// CPU copy of the newVel formula, with dt added to w only. Point 8 with dt 0.5 goes from {2, -1,
// 1, 0} to {4, -2, 2, 0.5}.
Vec4 stepVelocity(const Vec4& v, float dt) {
    return {v[0] * 2, v[1] * 2, v[2] * 2, v[3] * 2 + dt};
}

// Returns 0 when GL rejects the name, since a failed query leaves the variable as it was. Fits
// only states that hold a single integer; a longer one would write past the variable.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Each test gets a fresh fixture object, and with it a new program. The helpers use fatal
// assertions, which return only from the helper itself, so tests wrap those calls in
// ASSERT_NO_FATAL_FAILURE to stop there as well.
class TransformFeedbackTest : public testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        // GL error flags stay set until read. Draining them here keeps an error raised during
        // setup from being blamed on the test's first check.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Loads the step program, marks both varyings, relinks and chooses them for capture in
    // separate buffers; true when all of it worked.
    void prepareProgram() {
        // Both sources stay alive until the load has returned, as the program receives only raw
        // pointers to them.
        auto vertex = fileData(stepVertexSource);
        auto fragment = fileData(plainFragmentSource);
        ASSERT_TRUE(program.loadProgramFromData(vertex.get(), fragment.get(), nullptr))
            << program.getLog();
        program.addActiveVarying("newPos");
        program.addActiveVarying("newVel");
        ASSERT_TRUE(program.relink()) << program.getLog();
        // The order fixes the capture slots: newPos goes to buffer index 0 and newVel to index 1,
        // which is how runPass binds its outputs.
        locations[0] = glGetVaryingLocationNV(program.getProgram(), "newPos");
        locations[1] = glGetVaryingLocationNV(program.getProgram(), "newVel");
        ASSERT_GE(locations[0], 0);
        ASSERT_GE(locations[1], 0);
        ASSERT_NE(locations[0], locations[1]);
        program.bind();
        glTransformFeedbackVaryingsNV(program.getProgram(), 2, locations, GL_SEPARATE_ATTRIBS_NV);
        program.unbind();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Sizes are counted in records of 16 bytes. Empty data allocates storage with undefined
    // contents, which suits a pure output; otherwise data must hold at least the given number of
    // records, because GL reads that many from it.
    static std::unique_ptr<BufferObject> makeBuffer(const std::vector<Vec4>& data, size_t records) {
        auto buffer = std::make_unique<BufferObject>();
        buffer->bind(GL_ARRAY_BUFFER_ARB);
        buffer->setData(static_cast<GLsizeiptrARB>(records * sizeof(Vec4)),
                        data.empty() ? nullptr : data.data(), GL_STREAM_COPY_ARB);
        buffer->unbind();
        return buffer;
    }

    // Takes record numbers and turns them into bytes, so starting at record 2 reads from byte 32.
    // The range must lie inside the buffer.
    static std::vector<Vec4> contents(BufferObject& buffer, size_t firstRecord, size_t records) {
        std::vector<Vec4> data(records);
        buffer.bind(GL_ARRAY_BUFFER_ARB);
        buffer.getSubData(static_cast<GLintptrARB>(firstRecord * sizeof(Vec4)),
                          static_cast<GLsizeiptrARB>(records * sizeof(Vec4)), data.data());
        buffer.unbind();
        return data;
    }

    // One simulation pass in the demo's order: reads the two input buffers as vertex and
    // texture-coordinate arrays, captures into the outputs from their offsets; gives the
    // primitives-written count.
    GLuint runPass(BufferObject& inPos, BufferObject& inVel, BufferObject& outPos,
                   GLintptr posOffset, BufferObject& outVel, GLintptr velOffset) {
        // Inputs and outputs must be different buffers: capturing into one that the same draw
        // reads gives undefined results. The outputs are bound to their indexed slots before
        // capture begins, since those bindings may not change while it is active.
        GLuint query = 0;
        glGenQueriesARB(1, &query);
        program.bind();
        glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 0, outPos.getId(), posOffset);
        glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 1, outVel.getId(), velOffset);
        glBeginTransformFeedbackNV(GL_POINTS);
        glEnable(GL_RASTERIZER_DISCARD_NV);
        glBeginQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV, query);
        // Saves the vertex array state, so the pop after the draw restores both array enables and
        // pointers and nothing leaks into the next pass.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        inPos.bind(GL_ARRAY_BUFFER_ARB);
        glEnableClientState(GL_VERTEX_ARRAY);
        // The pointer call records the buffer bound at that moment, and nullptr means byte 0 of
        // it. That is why the buffer can be unbound right away and another bound for the texture
        // coordinates.
        glVertexPointer(4, GL_FLOAT, 0, nullptr);
        inPos.unbind();
        inVel.bind(GL_ARRAY_BUFFER_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
        inVel.unbind();
        glDrawArrays(GL_POINTS, 0, count);
        glPopClientAttrib();
        glDisable(GL_RASTERIZER_DISCARD_NV);
        glEndQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV);
        glEndTransformFeedbackNV();
        program.unbind();
        GLuint written = 0;
        // Asking for the result itself waits until the GPU has finished the pass, so the count is
        // final when it is returned.
        glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &written);
        glDeleteQueriesARB(1, &query);
        return written;
    }

    // Uniform writes go to the current program, hence the bind around the call. The value stays in
    // the program, so runPass can bind it again later and still see it.
    void setDt(float dt) {
        program.bind();
        ASSERT_TRUE(program.setUniformFloat("dt", dt));
        program.unbind();
    }

    ShaderProgram program;
    // Starts at -1, the answer for a varying without a location, so a lookup that never ran cannot
    // pass for a valid one.
    GLint locations[2] = {-1, -1};
};

// The size check is fatal and comes first because the loop indexes both vectors by the length of
// one. Components are compared with a few units of rounding allowed, as the GPU and CPU may round
// differently.
void expectRecords(const std::vector<Vec4>& actual, const std::vector<Vec4>& expected,
                   const char* what) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(actual[i][c], expected[i][c]) << what << " " << i << "." << c;
        }
    }
}

}  // namespace

TEST_F(TransformFeedbackTest, ExtensionIsOfferedWithTheDemoEntryPoints) {
    EXPECT_TRUE(hasGlExtension("NV_transform_feedback"));
    // The entry points are pointers of different function types; casting them to void* lets one
    // list hold them.
    for (auto entry : {reinterpret_cast<void*>(glBeginTransformFeedbackNV),
                       reinterpret_cast<void*>(glEndTransformFeedbackNV),
                       reinterpret_cast<void*>(glBindBufferOffsetNV),
                       reinterpret_cast<void*>(glTransformFeedbackVaryingsNV),
                       reinterpret_cast<void*>(glGetVaryingLocationNV),
                       reinterpret_cast<void*>(glActiveVaryingNV)}) {
        EXPECT_NE(entry, nullptr);
    }
}

TEST_F(TransformFeedbackTest, VaryingLocationsExistOnlyAfterTheLinkThatFollowsMarking) {
    auto vertex = fileData(stepVertexSource);
    auto fragment = fileData(plainFragmentSource);
    ASSERT_TRUE(program.loadProgramFromData(vertex.get(), fragment.get(), nullptr));
    // The same name is used before and after the relink, so the test also relies on relinking
    // keeping the program object.
    GLuint name = program.getProgram();
    EXPECT_EQ(glGetVaryingLocationNV(name, "newPos"), -1) << "not marked";
    program.addActiveVarying("newPos");
    EXPECT_EQ(glGetVaryingLocationNV(name, "newPos"), -1) << "marked but not yet linked";
    ASSERT_TRUE(program.relink()) << program.getLog();
    EXPECT_GE(glGetVaryingLocationNV(name, "newPos"), 0);
    // The shader writes newVel just like newPos, so being written is not enough: an unmarked
    // varying gets no location.
    EXPECT_EQ(glGetVaryingLocationNV(name, "newVel"), -1) << "never marked";
    EXPECT_EQ(glGetVaryingLocationNV(name, "noSuchVarying"), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TransformFeedbackTest, CapturesTwoVaryingsIntoSeparateBuffers) {
    ASSERT_NO_FATAL_FAILURE(prepareProgram());
    std::vector<Vec4> positions;
    std::vector<Vec4> velocities;
    for (int i = 0; i < count; ++i) {
        positions.push_back(startPosition(i));
        velocities.push_back(startVelocity(i));
    }
    auto inPos = makeBuffer(positions, count);
    auto inVel = makeBuffer(velocities, count);
    auto outPos = makeBuffer({}, count);
    // The velocity output starts two records in; the binding runs from there to the end.
    auto outVel = makeBuffer(std::vector<Vec4>(count + 2, Vec4{-9, -9, -9, -9}), count + 2);
    // A power of two keeps the products exact, so a mismatch points at the capture and not at
    // rounding.
    const float dt = 0.5f;
    ASSERT_NO_FATAL_FAILURE(setDt(dt));

    // An offset of two records is 32 bytes. The buffer holds 66 records, leaving room for exactly
    // 64 after it, and the first two must still read -9 afterwards.
    EXPECT_EQ(runPass(*inPos, *inVel, *outPos, 0, *outVel, 2 * sizeof(Vec4)), GLuint(count));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<Vec4> expectedPos;
    std::vector<Vec4> expectedVel;
    for (int i = 0; i < count; ++i) {
        expectedPos.push_back(stepPosition(positions[i], velocities[i], dt));
        expectedVel.push_back(stepVelocity(velocities[i], dt));
    }
    expectRecords(contents(*outPos, 0, count), expectedPos, "position");
    expectRecords(contents(*outVel, 2, count), expectedVel, "velocity");
    expectRecords(contents(*outVel, 0, 2), {{-9, -9, -9, -9}, {-9, -9, -9, -9}}, "before offset");
}

TEST_F(TransformFeedbackTest, PairsSwapRolesFrameAfterFrame) {
    ASSERT_NO_FATAL_FAILURE(prepareProgram());
    std::vector<Vec4> positions;
    std::vector<Vec4> velocities;
    for (int i = 0; i < count; ++i) {
        positions.push_back(startPosition(i));
        velocities.push_back(startVelocity(i));
    }
    // Both pairs start with the same data, but only pair 0 is read before being written; pair 1 is
    // overwritten by the first pass.
    std::unique_ptr<BufferObject> pos[2] = {makeBuffer(positions, count),
                                            makeBuffer(positions, count)};
    std::unique_ptr<BufferObject> vel[2] = {makeBuffer(velocities, count),
                                            makeBuffer(velocities, count)};
    int current = 0;
    for (float dt : {0.25f, 0.125f, 1.0f}) {
        ASSERT_NO_FATAL_FAILURE(setDt(dt));
        // Flips between 0 and 1. Three passes write pairs 1, 0 and 1, so the final state sits in
        // pair 1, which current names after the loop.
        int next = current ^ 1;
        ASSERT_EQ(runPass(*pos[current], *vel[current], *pos[next], 0, *vel[next], 0),
                  GLuint(count));
        for (int i = 0; i < count; ++i) {
            // Position first: the shader computes both outputs from the old velocity, so updating
            // the velocity earlier would feed the new one into the position.
            positions[i] = stepPosition(positions[i], velocities[i], dt);
            velocities[i] = stepVelocity(velocities[i], dt);
        }
        current = next;
    }
    expectRecords(contents(*pos[current], 0, count), positions, "position");
    expectRecords(contents(*vel[current], 0, count), velocities, "velocity");
}

TEST_F(TransformFeedbackTest, ChoosingVaryingsNeedsNoRelinkAndKeepsUniformValues) {
    // Mixes float, vector array, matrix, integer, unsigned, boolean and sampler uniforms, because
    // each kind is set and read back through different calls. Unsigned uniforms need GLSL 1.30.
    const char* vertexSource = R"(#version 130
uniform float dt;
uniform vec3 offsets[3];
uniform mat4 transform;
uniform ivec2 steps;
uniform uint mask;
uniform bool enabled;
varying vec4 newPos;
varying vec4 newVel;
void main() {
    newPos = transform * gl_Vertex + vec4(offsets[0] + offsets[1] + offsets[2], dt);
    newVel = vec4(steps, float(mask), enabled ? 1.0 : 0.0);
    gl_Position = gl_Vertex;
}
)";
    const char* fragmentSource = R"(#version 130
uniform sampler2D decalMap;
void main() { gl_FragColor = texture2D(decalMap, vec2(0.5)); }
)";
    auto vertex = fileData(vertexSource);
    auto fragment = fileData(fragmentSource);
    ASSERT_TRUE(program.loadProgramFromData(vertex.get(), fragment.get(), nullptr))
        << program.getLog();
    program.addActiveVarying("newPos");
    program.addActiveVarying("newVel");
    ASSERT_TRUE(program.relink());
    GLuint name = program.getProgram();
    // Deliberately the reverse of the marking order, so a capture list that merely followed the
    // marking would fail the checks below.
    GLint varyings[2] = {glGetVaryingLocationNV(name, "newVel"),
                         glGetVaryingLocationNV(name, "newPos")};

    program.bind();
    float transform[16];
    for (int n = 0; n < 16; ++n) {
        // Sixteen different values, 0 to 7.5, so a transposed or shifted matrix would not compare
        // equal.
        transform[n] = static_cast<float>(n) * 0.5f;
    }
    ASSERT_TRUE(program.setUniformFloat("dt", 0.75f));
    glUniform3fv(program.locForUniformName("offsets[1]"), 1, Vector3(1, 2, 3));
    glUniform3fv(program.locForUniformName("offsets[2]"), 1, Vector3(4, 5, 6));
    ASSERT_TRUE(program.setUniformMatrix("transform", transform));
    glUniform2ivARB(program.locForUniformName("steps"), 1, std::array<GLint, 2>{7, -8}.data());
    // The top bit is set, so treating the value as signed anywhere on the way would turn it into a
    // negative number.
    glUniform1uivEXT(program.locForUniformName("mask"), 1,
                     std::array<GLuint, 1>{0xF0000001u}.data());
    ASSERT_TRUE(program.setUniformInt("enabled", 1));
    ASSERT_TRUE(program.setTexture("decalMap", 3));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    glTransformFeedbackVaryingsNV(name, 2, varyings, GL_INTERLEAVED_ATTRIBS_NV);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Choosing varyings must leave the caller's current program in place.
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(name));
    program.unbind();

    EXPECT_FLOAT_EQ(program.getUniformVector("dt").x, 0.75f);
    Vector4 offset = program.getUniformVector("offsets[2]");
    EXPECT_EQ(std::vector<float>({offset.x, offset.y, offset.z}), std::vector<float>({4, 5, 6}));
    offset = program.getUniformVector("offsets[1]");
    EXPECT_EQ(std::vector<float>({offset.x, offset.y, offset.z}), std::vector<float>({1, 2, 3}));
    std::vector<float> matrix(16);
    glGetUniformfv(name, program.locForUniformName("transform"), matrix.data());
    EXPECT_EQ(matrix, std::vector<float>(transform, transform + 16));
    GLint ints[2] = {};
    glGetUniformivARB(name, program.locForUniformName("steps"), ints);
    EXPECT_EQ(std::vector<GLint>(ints, ints + 2), std::vector<GLint>({7, -8}));
    glGetUniformivARB(name, program.locForUniformName("enabled"), ints);
    EXPECT_EQ(ints[0], 1);
    glGetUniformivARB(name, program.locForUniformName("decalMap"), ints);
    EXPECT_EQ(ints[0], 3);
    Vector4 mask = program.getUniformVector("mask");
    // A float cannot hold 4026531841 exactly and rounds it to 4026531840, so the expected value
    // goes through the same conversion. A signed reading would give about -268 million.
    EXPECT_FLOAT_EQ(mask.x, static_cast<float>(0xF0000001u));

    // The chosen order is the capture order, and the locations stay valid.
    GLint recorded = -1;
    glGetTransformFeedbackVaryingNV(name, 0, &recorded);
    EXPECT_EQ(recorded, varyings[0]);
    glGetTransformFeedbackVaryingNV(name, 1, &recorded);
    EXPECT_EQ(recorded, varyings[1]);
    EXPECT_EQ(glGetVaryingLocationNV(name, "newPos"), varyings[1]);
    GLchar varyingName[32] = {};
    GLsizei length = 0;
    GLsizei size = 0;
    GLenum type = 0;
    // Index 0 is expected to name newVel, the first varying chosen, although newPos was marked
    // first.
    glGetActiveVaryingNV(name, 0, sizeof varyingName, &length, &size, &type, varyingName);
    EXPECT_STREQ(varyingName, "newVel");
    EXPECT_EQ(type, GLenum(GL_FLOAT_VEC4));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TransformFeedbackTest, UnknownLocationsAreRefusedAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(prepareProgram());
    // The first entry is valid and only the second is unknown, which shows that a list is refused
    // as a whole. Two varyings were marked, and 7 is neither's location.
    GLint bad[2] = {locations[0], 7};
    glTransformFeedbackVaryingsNV(program.getProgram(), 2, bad, GL_SEPARATE_ATTRIBS_NV);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
    GLint recorded = -1;
    glGetTransformFeedbackVaryingNV(program.getProgram(), 1, &recorded);
    EXPECT_EQ(recorded, locations[1]);
    // Two varyings are recorded, so index 2 is one past the end. Reading the earlier error has
    // already cleared the flag, which makes this one new.
    glGetTransformFeedbackVaryingNV(program.getProgram(), 2, &recorded);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(TransformFeedbackTest, FixedFunctionAttribsAreRefused) {
    const GLint attribs[] = {GL_POSITION, 4, 0};
    glTransformFeedbackAttribsNV(1, attribs, GL_INTERLEAVED_ATTRIBS_NV);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(TransformFeedbackTest, DeletingAProgramForgetsItsVaryings) {
    ASSERT_NO_FATAL_FAILURE(prepareProgram());
    // Kept aside because clearing the program gives up its name, and the lookups below must ask
    // about the old one.
    GLuint name = program.getProgram();
    program.clear();
    EXPECT_EQ(glGetVaryingLocationNV(name, "newPos"), -1);
    GLint recorded = -1;
    glGetTransformFeedbackVaryingNV(name, 0, &recorded);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(TransformFeedbackTest, BindBufferOffsetBindsFromTheOffsetToTheEnd) {
    auto getIndexed =
        reinterpret_cast<PFNGLGETINTEGERI_VPROC>(getPlatformProcAddress("glGetIntegeri_v"));
    ASSERT_NE(getIndexed, nullptr);
    // Ten records make 160 bytes. Binding from byte 48 skips three of them and leaves 112 bytes,
    // the size expected below.
    auto buffer = makeBuffer({}, 10);
    glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 2, buffer->getId(), 48);
    GLint start = -1;
    GLint size = -1;
    GLint bound = -1;
    getIndexed(GL_TRANSFORM_FEEDBACK_BUFFER_START, 2, &start);
    getIndexed(GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 2, &size);
    getIndexed(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(buffer->getId()));
    EXPECT_EQ(start, 48);
    EXPECT_EQ(size, 10 * 16 - 48);
    // Binding buffer 0 empties the slot, so index 2 no longer refers to the buffer when the test
    // ends.
    glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 2, 0, 0);
    getIndexed(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The statement runs in a child process, which needs its own context setup as there is no fixture
// here. It leaves through std::exit because that runs static destructors, which _exit would skip;
// a crash in them would replace the expected status.
TEST(TransformFeedbackAtExit, ProgramsInStaticObjectsAreDeletedCleanly) {
    EXPECT_EXIT(
        {
            makeGlTestContext();
            loadGlEntryPoints();
            auto vertex = fileData(stepVertexSource);
            auto fragment = fileData(plainFragmentSource);
            programDeletedAtExit.loadProgramFromData(vertex.get(), fragment.get(), nullptr);
            programDeletedAtExit.addActiveVarying("newPos");
            programDeletedAtExit.relink();
            // Not 0: a leak report at exit would turn 0 into a failure status of its own.
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(TransformFeedbackTest, RefusedChoicesLeaveTheProgramCapturingAsBefore) {
    const char* vertexSource = R"(#version 120
uniform float dt;
varying vec4 newPos;
varying vec4 newVel;
varying vec4 extra0;
varying vec4 extra1;
varying vec4 extra2;
varying vec4 extra3;
void main() {
    newPos = gl_Vertex * dt;
    newVel = gl_Vertex + vec4(dt);
    extra0 = extra1 = extra2 = extra3 = gl_Vertex;
    gl_Position = gl_Vertex;
}
)";
    // Six varyings, meant to exceed the number of separate capture buffers; the assertion further
    // down stops the test on a driver where they do not.
    const char* const names[] = {"newPos", "newVel", "extra0", "extra1", "extra2", "extra3"};
    auto vertex = fileData(vertexSource);
    auto fragment = fileData(plainFragmentSource);
    ASSERT_TRUE(program.loadProgramFromData(vertex.get(), fragment.get(), nullptr))
        << program.getLog();
    for (const char* name : names) {
        program.addActiveVarying(name);
    }
    ASSERT_TRUE(program.relink()) << program.getLog();
    GLuint name = program.getProgram();
    auto location = [&](const char* varying) { return glGetVaryingLocationNV(name, varying); };
    std::vector<GLint> tooManySeparate;
    for (const char* varying : names) {
        tooManySeparate.push_back(location(varying));
    }
    ASSERT_GT(static_cast<GLint>(tooManySeparate.size()),
              integer(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS));

    // One choice that must be rejected: what labels failure messages, and the locations and mode
    // are passed to GL as they stand.
    struct Refused {
        const char* what;
        std::vector<GLint> locations;
        GLenum mode;
    };
    const Refused refused[] = {
        {"more separate buffers than there are", tooManySeparate, GL_SEPARATE_ATTRIBS_NV},
        {"no buffer mode", {location("newPos")}, GL_POINTS},
    };
    // Valid in both rounds, and in a different order from the marking, so a fallback to the
    // marking order would be noticed.
    const GLint chosen[2] = {location("newVel"), location("newPos")};
    for (const Refused& c : refused) {
        program.bind();
        // Made anew each round, so every refusal is measured against a known working choice and
        // uniform value, whatever the previous round left behind.
        glTransformFeedbackVaryingsNV(name, 2, chosen, GL_INTERLEAVED_ATTRIBS_NV);
        ASSERT_TRUE(program.setUniformFloat("dt", 0.5f));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;

        glTransformFeedbackVaryingsNV(name, static_cast<GLsizei>(c.locations.size()),
                                      c.locations.data(), c.mode);
        // Accepts any error code, and reading it clears the flag so that the last check of the
        // round sees only later errors.
        EXPECT_NE(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        program.unbind();
        GLint linked = GL_FALSE;
        glGetProgramiv(name, GL_LINK_STATUS, &linked);
        // A refused choice must not leave the program unlinked, since it could then no longer be
        // made current for drawing.
        EXPECT_EQ(linked, GL_TRUE) << c.what;
        GLint captured = 0;
        glGetProgramiv(name, GL_TRANSFORM_FEEDBACK_VARYINGS, &captured);
        EXPECT_EQ(captured, 2) << c.what;
        GLint recorded = -1;
        glGetTransformFeedbackVaryingNV(name, 0, &recorded);
        EXPECT_EQ(recorded, chosen[0]) << c.what;
        EXPECT_FLOAT_EQ(program.getUniformVector("dt").x, 0.5f) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}
