// What embers-particles asks of OpenGL, read from a call trace of a real run (apitrace): the
// particle buffers it fills at start-up, and frames that keep the particles on the graphics
// processor while the two buffer pairs take turns.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include "DemoRun.h"
#include "support/TestFiles.h"

namespace {

constexpr int particleCount = 2000;

struct Call {
    std::string name;
    std::string args;

    // The value printed for "key = value", or "" when the call has no such argument.
    std::string arg(const std::string& key) const {
        std::smatch found;
        std::regex pattern("\\b" + key + " = ([^,)]+)");
        return std::regex_search(args, found, pattern) ? found[1].str() : "";
    }
};

struct Trace {
    std::vector<Call> calls;
    std::string folder;  // where the dump put the blob files
};

// Runs the demo under apitrace for a moment, quits it, and dumps the trace with its blobs.
class DemoTrace : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempDir;
        trace = new Trace;
        trace->folder = folder->path();
        std::string file = folder->file("demo.trace");
        DemoOptions options;
        options.actions = {"wait:1.5", "key:q"};
        options.wrapper = "apitrace trace --output=" + file;
        DemoResult run = runDemo(options);
        ASSERT_EQ(run.status, 0) << run.err;

        CommandResult dump = runCommand("cd " + folder->path() +
                                        " && apitrace dump --color=never --multiline=false "
                                        "--blobs " +
                                        file);
        ASSERT_EQ(dump.status, 0);
        std::istringstream lines(dump.output);
        std::string line;
        std::regex callLine("^\\d+ (\\w+)\\((.*)$");
        while (std::getline(lines, line)) {
            std::smatch parts;
            if (std::regex_match(line, parts, callLine)) {
                trace->calls.push_back({parts[1].str(), parts[2].str()});
            }
        }
    }
    static void TearDownTestSuite() {
        delete trace;
        delete folder;
    }

    static TempDir* folder;
    static Trace* trace;
};

TempDir* DemoTrace::folder = nullptr;
Trace* DemoTrace::trace = nullptr;

bool isBufferUpload(const Call& call) {
    return std::regex_match(call.name, std::regex("glBufferData(ARB)?"));
}

struct Upload {
    int buffer;
    std::vector<float> floats;
};

// The 32000-byte uploads to GL_ARRAY_BUFFER, each with the buffer bound at the time.
std::vector<Upload> particleUploads(const Trace& trace) {
    std::vector<Upload> uploads;
    int bound = 0;
    for (const Call& call : trace.calls) {
        if (std::regex_match(call.name, std::regex("glBindBuffer(ARB)?")) &&
            call.arg("target") == "GL_ARRAY_BUFFER") {
            bound = std::atoi(call.arg("buffer").c_str());
        }
        if (!isBufferUpload(call) || call.arg("size") != "32000") {
            continue;
        }
        std::smatch blob;
        std::string data = call.arg("data");
        if (!std::regex_search(data, blob, std::regex("blob\\(\"([^\"]+)\""))) {
            continue;
        }
        std::vector<uint8_t> bytes = readFileBytes(trace.folder + "/" + blob[1].str());
        Upload upload{bound, std::vector<float>(bytes.size() / sizeof(float))};
        std::memcpy(upload.floats.data(), bytes.data(), upload.floats.size() * sizeof(float));
        uploads.push_back(upload);
    }
    return uploads;
}

TEST_F(DemoTrace, StartUpFillsBothPairsWithTheSameFreshParticles) {
    std::vector<Upload> uploads = particleUploads(*trace);
    // Pair 0 positions, pair 0 velocities, pair 1 positions, pair 1 velocities.
    ASSERT_EQ(uploads.size(), 4u);
    std::set<int> names;
    for (const Upload& upload : uploads) {
        ASSERT_EQ(upload.floats.size(), 4u * particleCount);
        names.insert(upload.buffer);
    }
    EXPECT_EQ(names.size(), 4u) << "the four buffers are not distinct";
    EXPECT_EQ(uploads[0].floats, uploads[2].floats);
    EXPECT_EQ(uploads[1].floats, uploads[3].floats);

    // Every particle at the nozzle with w = 1; velocities drawn from the unseeded rand() in the
    // order x, y, z, each rnd(-1, 1) x 0.4, with w = 0.
    srand(1);
    auto draw = [] { return (-1 + static_cast<float>(rand()) / RAND_MAX * 2) * 0.4f; };
    const std::vector<float>& pos = uploads[0].floats;
    const std::vector<float>& vel = uploads[1].floats;
    for (int i = 0; i < particleCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pos[4 * i], 0);
        ASSERT_EQ(pos[4 * i + 1], 0);
        ASSERT_EQ(pos[4 * i + 2], 5);
        ASSERT_EQ(pos[4 * i + 3], 1);
        for (int axis = 0; axis < 3; axis++) {
            float expected = draw();
            ASSERT_NEAR(vel[4 * i + axis], expected, 1e-6f);
            ASSERT_LE(std::abs(vel[4 * i + axis]), 0.4f);
        }
        ASSERT_EQ(vel[4 * i + 3], 0);
    }
}

// The calls of each frame, from the clear that starts it to its buffer swap.
std::vector<std::vector<Call>> frames(const Trace& trace) {
    std::vector<std::vector<Call>> result;
    bool inFrame = false;
    for (const Call& call : trace.calls) {
        if (call.name == "glClear") {
            result.emplace_back();
            inFrame = true;
        }
        if (inFrame) {
            result.back().push_back(call);
        }
        if (call.name == "glXSwapBuffers") {
            inFrame = false;
        }
    }
    if (inFrame) {
        result.pop_back();  // cut off by the quit key
    }
    return result;
}

TEST_F(DemoTrace, ParticleDataNeverGoesThroughTheProcessorInTheFrameLoop) {
    std::regex dataTransfer(
        "gl(Named)?(BufferData|BufferSubData|GetBufferSubData|GetNamedBufferSubData|MapBuffer|"
        "MapBufferRange|MapNamedBuffer|MapNamedBufferRange|UnmapBuffer|UnmapNamedBuffer|"
        "GetBufferPointerv|CopyBufferSubData|FlushMappedBufferRange)(ARB|EXT|NV)?");
    std::vector<std::vector<Call>> loop = frames(*trace);
    ASSERT_GE(loop.size(), 3u);
    bool started = false;
    for (const Call& call : trace->calls) {
        started = started || call.name == "glClear";
        if (started) {
            EXPECT_FALSE(std::regex_match(call.name, dataTransfer))
                << call.name << "(" << call.args;
        }
    }
}

struct FrameUse {
    std::vector<int> captured;            // buffers bound to feedback points 0 and 1
    std::vector<std::vector<int>> drawn;  // per point draw: vertex and texture-coordinate arrays
    std::vector<bool> discarded;          // was rasterization off for that draw
    std::vector<bool> feedbackActive;
    std::vector<std::string> primitivesWritten;
};

FrameUse use(const std::vector<Call>& frame) {
    FrameUse result;
    result.captured.assign(2, 0);
    int arrayBuffer = 0;
    int vertexArray = 0;
    int texCoordArray = 0;
    bool discard = false;
    bool feedback = false;
    std::regex feedbackBind("glBindBuffer(Range|Base|Offset)(NV|EXT)?");
    for (const Call& call : frame) {
        const std::string& name = call.name;
        if (std::regex_match(name, feedbackBind) &&
            call.arg("target").rfind("GL_TRANSFORM_FEEDBACK_BUFFER", 0) == 0) {
            int index = std::atoi(call.arg("index").c_str());
            if (index == 0 || index == 1) {
                result.captured[index] = std::atoi(call.arg("buffer").c_str());
            }
        } else if (std::regex_match(name, std::regex("glBindBuffer(ARB)?")) &&
                   call.arg("target") == "GL_ARRAY_BUFFER") {
            arrayBuffer = std::atoi(call.arg("buffer").c_str());
        } else if (name == "glVertexPointer") {
            vertexArray = arrayBuffer;
        } else if (name == "glTexCoordPointer") {
            texCoordArray = arrayBuffer;
        } else if ((name == "glEnable" || name == "glDisable") &&
                   call.arg("cap").rfind("GL_RASTERIZER_DISCARD", 0) == 0) {
            discard = name == "glEnable";
        } else if (std::regex_match(name, std::regex("glBeginTransformFeedback(NV|EXT)?"))) {
            feedback = true;
        } else if (std::regex_match(name, std::regex("glEndTransformFeedback(NV|EXT)?"))) {
            feedback = false;
        } else if (name == "glDrawArrays" && call.arg("mode") == "GL_POINTS") {
            EXPECT_EQ(call.arg("count"), std::to_string(particleCount));
            result.drawn.push_back({vertexArray, texCoordArray});
            result.discarded.push_back(discard);
            result.feedbackActive.push_back(feedback);
        } else if (std::regex_match(name, std::regex("glGetQueryObjectu?iv(ARB)?"))) {
            result.primitivesWritten.push_back(call.arg("params"));
        }
    }
    return result;
}

TEST_F(DemoTrace, FramesWritePairOneThenPairZeroAndDrawThePairJustWritten) {
    std::vector<Upload> uploads = particleUploads(*trace);
    ASSERT_EQ(uploads.size(), 4u);
    const std::vector<int> pair[2] = {{uploads[0].buffer, uploads[1].buffer},
                                      {uploads[2].buffer, uploads[3].buffer}};
    std::vector<std::vector<Call>> loop = frames(*trace);
    ASSERT_GE(loop.size(), 3u);

    for (size_t k = 0; k < loop.size(); k++) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        int read = k % 2;
        int written = read ^ 1;
        FrameUse frame = use(loop[k]);
        ASSERT_EQ(frame.drawn.size(), 2u) << "a simulation pass and a drawing pass";
        EXPECT_EQ(frame.captured, pair[written]);
        EXPECT_EQ(frame.drawn[0], pair[read]);
        EXPECT_EQ(frame.drawn[1], pair[written]);
        EXPECT_TRUE(frame.discarded[0] && frame.feedbackActive[0]);
        EXPECT_FALSE(frame.discarded[1] || frame.feedbackActive[1]);
        // The query the frame waits on counts every particle captured.
        EXPECT_EQ(frame.primitivesWritten, std::vector<std::string>{"&2000"});
    }
}

}  // namespace
