#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gl/BufferObject.h"
#include "gl/Extensions.h"
#include "gl/ShaderProgram.h"
#include "resources/FileData.h"
#include "support/GlTestContext.h"

// The NV entry points on drivers with less than OpenGL 3.0. Mesa is told at context creation to
// report OpenGL 2.1, with or without EXT_transform_feedback; each case runs in a fresh process of
// its own so that the setting reaches the context. The children leave with _exit: the status
// is their answer, and the driver's allocations at exit are not.

namespace {

const char* const vertexSource = R"(#version 120
uniform float scale;
varying vec4 doubled;
varying vec4 scaled;
void main() {
    doubled = gl_Vertex * 2.0;
    scaled = gl_Vertex * scale;
    gl_Position = gl_Vertex;
}
)";

const char* const fragmentSource = "void main() { gl_FragColor = vec4(1.0); }\n";

std::unique_ptr<FileData> fileData(const char* text) {
    size_t length = std::strlen(text);
    auto* bytes = static_cast<uint8_t*>(std::malloc(length));
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): FileData counts its bytes
    std::memcpy(bytes, text, length);
    return std::make_unique<FileData>(bytes, static_cast<int>(length));
}

void makeContextReporting21(bool withExtTransformFeedback) {
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    if (!withExtTransformFeedback) {
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_transform_feedback", 1);
    }
    makeGlTestContext();
    loadGlEntryPoints();
}

// Exit statuses of the child: 0 when everything held, otherwise the failed step.
enum Step { passed, wrongDriver, notOffered, loadFailed, noLocation, wrongCapture };

// Captures "scaled" then "doubled" of three points into two buffers through the NV entries.
int roundTrip() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (std::strncmp(version, "2.1", 3) != 0 || !hasGlExtension("GL_EXT_transform_feedback")) {
        return wrongDriver;
    }
    if (!hasGlExtension("NV_transform_feedback")) {
        return notOffered;
    }
    ShaderProgram program;
    auto vertex = fileData(vertexSource);
    auto fragment = fileData(fragmentSource);
    if (!program.loadProgramFromData(vertex.get(), fragment.get(), nullptr)) {
        return loadFailed;
    }
    program.addActiveVarying("doubled");
    program.addActiveVarying("scaled");
    program.relink();
    GLint locations[2] = {glGetVaryingLocationNV(program.getProgram(), "scaled"),
                          glGetVaryingLocationNV(program.getProgram(), "doubled")};
    if (locations[0] < 0 || locations[1] < 0) {
        return noLocation;
    }
    program.bind();
    program.setUniformFloat("scale", 3);
    glTransformFeedbackVaryingsNV(program.getProgram(), 2, locations, GL_SEPARATE_ATTRIBS_NV);
    const float points[3][4] = {{1, 2, 3, 1}, {-1, 0, 0.5f, 1}, {4, 4, 4, 1}};
    BufferObject outputs[2];
    for (int i = 0; i < 2; ++i) {
        outputs[i].bind(GL_ARRAY_BUFFER_ARB);
        outputs[i].setData(sizeof points, nullptr, GL_STREAM_COPY_ARB);
        outputs[i].unbind();
        glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, i, outputs[i].getId(), 0);
    }
    glBeginTransformFeedbackNV(GL_POINTS);
    glEnable(GL_RASTERIZER_DISCARD_NV);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, points);
    glDrawArrays(GL_POINTS, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_RASTERIZER_DISCARD_NV);
    glEndTransformFeedbackNV();
    program.unbind();
    float captured[2][3][4] = {};
    for (int i = 0; i < 2; ++i) {
        outputs[i].bind(GL_ARRAY_BUFFER_ARB);
        outputs[i].getSubData(0, sizeof points, captured[i]);
        outputs[i].unbind();
    }
    for (int p = 0; p < 3; ++p) {
        for (int c = 0; c < 4; ++c) {
            if (captured[0][p][c] != points[p][c] * 3 || captured[1][p][c] != points[p][c] * 2) {
                return wrongCapture;
            }
        }
    }
    return glGetError() == GL_NO_ERROR ? passed : wrongCapture;
}

}  // namespace

TEST(TransformFeedbackBackends, EmulatedOnExtTransformFeedback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            makeContextReporting21(true);
            _exit(roundTrip());
        },
        testing::ExitedWithCode(passed), "");
}

TEST(TransformFeedbackBackends, AbsentWithoutAnyTransformFeedback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            makeContextReporting21(false);
            bool absent = !hasGlExtension("GL_EXT_transform_feedback") &&
                          !hasGlExtension("NV_transform_feedback") && !glBeginTransformFeedbackNV &&
                          !glTransformFeedbackVaryingsNV && !glGetVaryingLocationNV;
            _exit(absent ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
