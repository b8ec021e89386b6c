// The demo's simulation at a million particles: one transform-feedback pass of its own shader
// against the same step on one processor thread followed by uploading both buffers, as a program
// without transform feedback would have to do every frame. Needs a display (scripts/bench runs
// it under Xvfb with Mesa when there is none).
#include "gl/GlEntryPoints.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRunner.h"
#include "bench/ParticleStep.h"
#include "gl/BufferObject.h"
#include "gl/Extensions.h"
#include "gl/ShaderProgram.h"
#include "resources/FileData.h"

namespace {

constexpr size_t particleCount = 1000000;
constexpr GLsizeiptrARB bufferBytes = particleCount * sizeof(ParticleRecord);
constexpr float frameStep = 1.0f / 60;
constexpr float stepTolerance = 1e-3f;

struct ParticleState {
    std::vector<ParticleRecord> positions;
    std::vector<ParticleRecord> velocities;
};

// As the demo starts them, then a second and a half of frames, so that the timed passes see
// sparks waiting, flying, bouncing and being launched again.
ParticleState startState() {
    ParticleState state{std::vector<ParticleRecord>(particleCount),
                        std::vector<ParticleRecord>(particleCount)};
    uint32_t random = 12345;
    auto spread = [&random] {
        random = random * 1664525u + 1013904223u;
        return (static_cast<float>(random >> 8) / 8388608.0f - 1.0f) * 0.4f;
    };
    for (size_t i = 0; i < particleCount; ++i) {
        state.positions[i] = {0, 0, 5, 1};
        state.velocities[i].x = spread();
        state.velocities[i].y = spread();
        state.velocities[i].z = spread();
        state.velocities[i].w = 0;
    }
    for (int frame = 0; frame < 90; ++frame) {
        stepParticles(state.positions.data(), state.velocities.data(), particleCount, frameStep);
    }
    return state;
}

void createContext(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    glutCreateWindow("embers particle benchmark");
    glutDisplayFunc([] {});
    glutMainLoopEvent();
    loadGlEntryPoints();
}

std::unique_ptr<BufferObject> filledBuffer(const std::vector<ParticleRecord>& records) {
    auto buffer = std::make_unique<BufferObject>();
    buffer->bind(GL_ARRAY_BUFFER_ARB);
    buffer->setData(bufferBytes, records.data(), GL_STREAM_COPY_ARB);
    buffer->unbind();
    return buffer;
}

// The demo's program with its two outputs chosen for capture into separate buffers.
bool prepareProgram(ShaderProgram& program, const std::string& shaderFolder) {
    FileData vertex((shaderFolder + "/transform.vsh").c_str());
    FileData fragment((shaderFolder + "/transform.fsh").c_str());
    if (!vertex.isOk() || !fragment.isOk() ||
        !program.loadProgramFromData(&vertex, &fragment, nullptr)) {
        return false;
    }
    program.addActiveVarying("newPos");
    program.addActiveVarying("newVel");
    if (!program.relink()) {
        return false;
    }
    GLint locations[2] = {glGetVaryingLocationNV(program.getProgram(), "newPos"),
                          glGetVaryingLocationNV(program.getProgram(), "newVel")};
    program.bind();
    glTransformFeedbackVaryingsNV(program.getProgram(), 2, locations, GL_SEPARATE_ATTRIBS_NV);
    program.setUniformFloat("dt", frameStep);
    program.unbind();
    return locations[0] >= 0 && locations[1] >= 0;
}

class FeedbackPass {
  public:
    explicit FeedbackPass(const ParticleState& start) {
        for (int i = 0; i < 2; ++i) {
            positions[i] = filledBuffer(start.positions);
            velocities[i] = filledBuffer(start.velocities);
        }
        glGenQueriesARB(1, &query);
    }
    ~FeedbackPass() { glDeleteQueriesARB(1, &query); }

    // Reads one pair, captures into the other and waits for the count of records written, as the
    // demo does each frame.
    GLuint run(ShaderProgram& program) {
        program.bind();
        glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 0, positions[current ^ 1]->getId(),
                             0);
        glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 1, velocities[current ^ 1]->getId(),
                             0);
        glBeginTransformFeedbackNV(GL_POINTS);
        glEnable(GL_RASTERIZER_DISCARD_NV);
        glBeginQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV, query);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        positions[current]->bind(GL_ARRAY_BUFFER_ARB);
        glVertexPointer(4, GL_FLOAT, 0, nullptr);
        velocities[current]->bind(GL_ARRAY_BUFFER_ARB);
        glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
        velocities[current]->unbind();
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(particleCount));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glEndQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV);
        glDisable(GL_RASTERIZER_DISCARD_NV);
        glEndTransformFeedbackNV();
        program.unbind();
        GLuint written = 0;
        glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &written);
        current ^= 1;
        return written;
    }

    // The pair the last pass wrote.
    ParticleState latest() {
        ParticleState state{std::vector<ParticleRecord>(particleCount),
                            std::vector<ParticleRecord>(particleCount)};
        positions[current]->bind(GL_ARRAY_BUFFER_ARB);
        positions[current]->getSubData(0, bufferBytes, state.positions.data());
        velocities[current]->bind(GL_ARRAY_BUFFER_ARB);
        velocities[current]->getSubData(0, bufferBytes, state.velocities.data());
        velocities[current]->unbind();
        return state;
    }

  private:
    std::unique_ptr<BufferObject> positions[2];
    std::unique_ptr<BufferObject> velocities[2];
    GLuint query = 0;
    int current = 0;
};

float largestDifference(const ParticleRecord& a, const ParticleRecord& b) {
    return std::max(
        {std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z), std::fabs(a.w - b.w)});
}

// The two sides must do the same work: after the first pass from the start state, all but a few
// particles (the driver's sin may round differently, and the shader's hash magnifies that) must
// be where the processor's step puts them.
bool sameAsProcessor(FeedbackPass& pass, const ParticleState& start) {
    ParticleState expected = start;
    stepParticles(expected.positions.data(), expected.velocities.data(), particleCount, frameStep);
    const ParticleState captured = pass.latest();
    size_t differing = 0;
    for (size_t i = 0; i < particleCount; ++i) {
        const float difference =
            std::max(largestDifference(captured.positions[i], expected.positions[i]),
                     largestDifference(captured.velocities[i], expected.velocities[i]));
        differing += difference > stepTolerance ? 1 : 0;
    }
    return differing <= particleCount / 100;
}

void timeFeedback(benchmark::State& state, ShaderProgram& program, const ParticleState& start) {
    FeedbackPass pass(start);
    if (pass.run(program) != particleCount) {
        state.SkipWithError("the pass did not capture every particle");
        return;
    }
    if (!sameAsProcessor(pass, start)) {
        state.SkipWithError("the processor's step does not give what the shader gives");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass.run(program));
    }
}

void timeProcessor(benchmark::State& state, const ParticleState& start) {
    ParticleState particles = start;
    auto positions = filledBuffer(particles.positions);
    auto velocities = filledBuffer(particles.velocities);
    for (auto _ : state) {
        stepParticles(particles.positions.data(), particles.velocities.data(), particleCount,
                      frameStep);
        positions->bind(GL_ARRAY_BUFFER_ARB);
        positions->setSubData(0, bufferBytes, particles.positions.data());
        velocities->bind(GL_ARRAY_BUFFER_ARB);
        velocities->setSubData(0, bufferBytes, particles.velocities.data());
        velocities->unbind();
        // The upload counts only once the driver has taken the bytes.
        glFinish();
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options = takeBenchOptions(&argc, argv);
    createContext(&argc, argv);
    if (!hasGlExtension("NV_transform_feedback")) {
        std::fprintf(stderr, "bench_particles: the driver has no NV_transform_feedback\n");
        return 1;
    }
    static ShaderProgram program;
    if (!prepareProgram(program, EMBERS_SHADER_DIR)) {
        std::fprintf(stderr, "bench_particles: cannot build the transform program:\n%s\n",
                     program.getLog().c_str());
        return 1;
    }
    static const ParticleState start = startState();
    addCase(options, "ours/particles_feedback",
            [](benchmark::State& state) { timeFeedback(state, program, start); });
    addCase(options, "cpu/particles_feedback",
            [](benchmark::State& state) { timeProcessor(state, start); });
    return runCases(argc, argv);
}
