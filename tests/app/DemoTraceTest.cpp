// What embers-particles asks of OpenGL, read from a call trace of a real run (apitrace): the
// particle buffers it fills at start-up, and frames that keep the particles on the graphics
// processor while the two buffer pairs take turns.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "DemoRun.h"
#include "support/GlTestContext.h"
#include "support/TestFiles.h"

namespace {

// Each particle has four floats per buffer, 16 bytes, so a full buffer is 2000 x 16 = 32000 bytes,
// the size particleUploads looks for.
constexpr int particleCount = 2000;

// One line of the dump. args is the raw text after the opening parenthesis, such as "target =
// GL_ARRAY_BUFFER, buffer = 3)", and is only taken apart when arg() is asked for a key.
struct Call {
    std::string name;
    std::string args;

    // The value printed for "key = value", or "" when the call has no such argument.
    std::string arg(const std::string& key) const {
        std::smatch found;
        // The word boundary keeps "buffer" from matching inside "framebuffer". The value stops at
        // the first comma or closing parenthesis, so a blob argument comes back without its final
        // parenthesis.
        std::regex pattern("\\b" + key + " = ([^,)]+)");
        return std::regex_search(args, found, pattern) ? found[1].str() : "";
    }
};

struct Trace {
    std::vector<Call> calls;
    std::string folder;  // where the dump put the blob files
};

// Runs the demo under apitrace through the actions (then Q) and dumps the trace, with its blobs,
// into the folder.
void recordTrace(std::vector<std::string> actions, const TempDir& folder, Trace& trace) {
    trace.folder = folder.path();
    std::string file = folder.file("demo.trace");
    DemoOptions options;
    options.actions = std::move(actions);
    options.actions.push_back("key:q");
    options.wrapper = "apitrace trace --output=" + file;
    DemoResult run = runDemo(options);
    // A failed ASSERT leaves only this function, with trace.calls still empty, so callers have to
    // check the trace before relying on it.
    ASSERT_EQ(run.status, 0) << run.err;

    // The blobs are written to the current directory, hence the cd: particleUploads later looks
    // for them under trace.folder. Colour and multi-line output are off because the parser below
    // expects one plain call per line.
    CommandResult dump =
        runCommand("cd " + folder.path() +
                   " && apitrace dump --color=never --multiline=false --blobs " + file);
    ASSERT_EQ(dump.status, 0);
    std::istringstream lines(dump.output);
    std::string line;
    // Matches a call number, a name and the rest, as in "12 glClear(mask = ...)". Lines of another
    // form are skipped.
    std::regex callLine("^\\d+ (\\w+)\\((.*)$");
    while (std::getline(lines, line)) {
        std::smatch parts;
        if (std::regex_match(line, parts, callLine)) {
            trace.calls.push_back({parts[1].str(), parts[2].str()});
        }
    }
}

// A moment of the demo left to itself.
class DemoTrace : public testing::Test {
  protected:
    // The demo is run once and all tests of the suite read the same trace. The folder is kept as
    // long as the trace because the blob files are opened by the tests, not while recording.
    static void SetUpTestSuite() {
        folder = new TempDir;
        trace = new Trace;
        recordTrace({"drawn", "wait:1.5"}, *folder, *trace);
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
    // The whole name must match, so glBufferSubData does not count as an upload.
    return std::regex_match(call.name, std::regex("glBufferData(ARB)?"));
}

struct Upload {
    int buffer;
    std::vector<float> floats;
};

// The 32000-byte uploads to GL_ARRAY_BUFFER, each with the buffer bound at the time.
std::vector<Upload> particleUploads(const Trace& trace) {
    std::vector<Upload> uploads;
    // An upload names only its target, so the binding has to be followed through the whole trace
    // to know which buffer receives the data.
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
            // An allocation without initial data has no blob in the dump and is left out of the
            // result.
            continue;
        }
        std::vector<uint8_t> bytes = readFileBytes(trace.folder + "/" + blob[1].str());
        Upload upload{bound, std::vector<float>(bytes.size() / sizeof(float))};
        // Copying the bytes avoids reading a byte array through a float pointer. A blob of 32000
        // bytes becomes 8000 floats.
        std::memcpy(upload.floats.data(), bytes.data(), upload.floats.size() * sizeof(float));
        uploads.push_back(upload);
    }
    return uploads;
}

TEST_F(DemoTrace, StartUpFillsBothPairsWithTheSameFreshParticles) {
    std::vector<Upload> uploads = particleUploads(*trace);
    // Pair 0 positions, pair 0 velocities, pair 1 positions, pair 1 velocities.
    ASSERT_EQ(uploads.size(), 4u);
    // A set drops duplicates, so fewer than four names means that two uploads went to the same
    // buffer.
    std::set<int> names;
    for (const Upload& upload : uploads) {
        ASSERT_EQ(upload.floats.size(), 4u * particleCount);
        names.insert(upload.buffer);
    }
    EXPECT_EQ(names.size(), 4u) << "the four buffers are not distinct";
    EXPECT_EQ(uploads[0].floats, uploads[2].floats);
    EXPECT_EQ(uploads[1].floats, uploads[3].floats);

    // Every particle at (0, 0, 5) with w = 1; velocities drawn from the unseeded rand() in the
    // order x, y, z, each rnd(-1, 1) x 0.4, with w = 0.
    srand(1);
    // A program that never calls srand gets the sequence of srand(1), so the test can draw the
    // same numbers. A rand() of 0 gives -0.4 and RAND_MAX gives 0.4.
    auto draw = [] { return (-1 + static_cast<float>(rand()) / RAND_MAX * 2) * 0.4f; };
    const std::vector<float>& pos = uploads[0].floats;
    const std::vector<float>& vel = uploads[1].floats;
    for (int i = 0; i < particleCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pos[4 * i], 0);
        ASSERT_EQ(pos[4 * i + 1], 0);
        ASSERT_EQ(pos[4 * i + 2], 5);
        ASSERT_EQ(pos[4 * i + 3], 1);
        // One number is drawn per axis, in step with the demo. A single draw more or less on
        // either side would shift every later value, so nothing else may call rand() within this
        // loop.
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
    // Calls before the first clear, and those between a swap and the next clear, belong to no
    // frame. Each glClear opens a new entry, so the split relies on one clear per frame.
    bool inFrame = false;
    for (const Call& call : trace.calls) {
        if (call.name == "glClear") {
            result.emplace_back();
            inFrame = true;
        }
        if (inFrame) {
            result.back().push_back(call);
        }
        // Tested after the call is stored, so that the swap is the last call of its own frame.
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
    // Requires real frames, since a trace without any glClear would pass the loop below with
    // nothing checked.
    ASSERT_GE(loop.size(), 3u);
    bool started = false;
    for (const Call& call : trace->calls) {
        // Once set, this stays true to the end of the trace, so transfers between a swap and the
        // next clear are caught too; frames() would leave those out.
        started = started || call.name == "glClear";
        if (started) {
            EXPECT_FALSE(std::regex_match(call.name, dataTransfer))
                << call.name << "(" << call.args;
        }
    }
}

// What one frame did with the particle buffers. The entries at the same index of drawn, discarded
// and feedbackActive describe the same draw.
struct FrameUse {
    std::vector<int> captured;            // buffers bound to feedback points 0 and 1
    std::vector<std::vector<int>> drawn;  // per point draw: vertex and texture-coordinate arrays
    std::vector<bool> discarded;          // was rasterization off for that draw
    std::vector<bool> feedbackActive;
    std::vector<std::string> primitivesWritten;
};

// Replays the frame's calls on a small model of the GL state and notes that state at each point
// draw. The model starts from zero, so a binding inherited from the previous frame shows up as
// buffer 0: a frame has to set what it uses.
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
        // Comparing only the start of the target accepts the plain constant as well as the ones
        // with a vendor suffix.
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
            // GL ties an array to the buffer bound when the pointer call is made. Later binds do
            // not change it, so the name is saved here and not looked up at the draw.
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
            // Every read of a query result is recorded, so a frame that polled repeatedly would
            // give several entries and fail the comparison with a single "&2000".
            result.primitivesWritten.push_back(call.arg("params"));
        }
    }
    return result;
}

TEST_F(DemoTrace, FramesWritePairOneThenPairZeroAndDrawThePairJustWritten) {
    std::vector<Upload> uploads = particleUploads(*trace);
    ASSERT_EQ(uploads.size(), 4u);
    // Positions come first and velocities second, the same order as feedback points 0 and 1 and as
    // the vertex and texture-coordinate arrays in FrameUse. That lets whole vectors be compared.
    const std::vector<int> pair[2] = {{uploads[0].buffer, uploads[1].buffer},
                                      {uploads[2].buffer, uploads[3].buffer}};
    std::vector<std::vector<Call>> loop = frames(*trace);
    ASSERT_GE(loop.size(), 3u);

    for (size_t k = 0; k < loop.size(); k++) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        // The first frame, k = 0, reads pair 0 and writes pair 1; the next reads pair 1 and writes
        // pair 0. The parity is right only if frames() starts with the very first frame of the
        // run.
        int read = k % 2;
        int written = read ^ 1;
        FrameUse frame = use(loop[k]);
        ASSERT_EQ(frame.drawn.size(), 2u) << "a simulation pass and a drawing pass";
        EXPECT_EQ(frame.captured, pair[written]);
        EXPECT_EQ(frame.drawn[0], pair[read]);
        EXPECT_EQ(frame.drawn[1], pair[written]);
        // The first draw only captures: nothing is rasterized. The second does the reverse, since
        // it draws from the buffers that were just captured.
        EXPECT_TRUE(frame.discarded[0] && frame.feedbackActive[0]);
        EXPECT_FALSE(frame.discarded[1] || frame.feedbackActive[1]);
        // The query the frame waits on counts every particle captured.
        EXPECT_EQ(frame.primitivesWritten, std::vector<std::string>{"&2000"});
    }
}

// What was bound for one draw of a frame: the particle draws, and the floor and decal batches.
struct DrawBinding {
    std::string what;  // "points", or "quads N" for an immediate-mode batch of N vertices
    int program;
    int texture;
    // EXPECT_EQ needs this comparison, and the stream operator below lets a failure print both
    // bindings readably.
    bool operator==(const DrawBinding& other) const {
        return what == other.what && program == other.program && texture == other.texture;
    }
};

std::ostream& operator<<(std::ostream& out, const DrawBinding& draw) {
    return out << draw.what << " program " << draw.program << " texture " << draw.texture;
}

int number(const std::string& value) {
    // Values returned through a pointer are printed with a leading ampersand, so "&5" and "5" both
    // give 5. An absent argument is an empty string and gives 0.
    return std::atoi(value.c_str() + (value.rfind('&', 0) == 0 ? 1 : 0));
}

// Lists the draws of one frame with the program and texture in force at each. program is both
// input and output: the caller passes the one bound before the frame and finds the one bound after
// it.
std::vector<DrawBinding> drawBindings(const std::vector<Call>& frame, int& program) {
    std::vector<DrawBinding> draws;
    int texture = 0;
    int batchVertices = -1;  // -1 outside glBegin/glEnd
    std::string batchMode;
    for (const Call& call : frame) {
        if (std::regex_match(call.name, std::regex("glUseProgram(ObjectARB)?"))) {
            // The two forms of the call name their parameter differently, so the key depends on
            // the call.
            program = number(call.arg(call.name == "glUseProgram" ? "program" : "programObj"));
        } else if (call.name == "glBindTexture" && call.arg("target") == "GL_TEXTURE_2D") {
            texture = number(call.arg("texture"));
        } else if (call.name == "glDrawArrays" && call.arg("mode") == "GL_POINTS") {
            draws.push_back({"points", program, texture});
        } else if (call.name == "glBegin") {
            batchVertices = 0;
            batchMode = call.arg("mode") == "GL_QUADS" ? "quads " : call.arg("mode") + " ";
        } else if (call.name.rfind("glVertex", 0) == 0 && batchVertices >= 0) {
            // glVertexPointer starts with the same letters; the check for an open batch keeps it
            // from being counted as a vertex.
            batchVertices++;
        } else if (call.name == "glEnd") {
            // The batch is recorded at its end, when its size is known: two quads in one batch
            // give "quads 8".
            draws.push_back({batchMode + std::to_string(batchVertices), program, texture});
            batchVertices = -1;
        }
    }
    return draws;
}

// The simulation pass runs the program idle gives "dt" to and the drawing pass another one; the
// floor and the decals use no program. The textures are the ones made at start-up in the order
// spark, floor, decal.
TEST_F(DemoTrace, EachPassDrawsWithItsProgramAndTexture) {
    std::vector<int> textures;
    int program = 0;
    int transformProgram = 0;
    bool looping = false;
    for (const Call& call : trace->calls) {
        looping = looping || call.name == "glClear";
        if (call.name == "glGenTextures") {
            // Only the first name of each call is kept, so the count of three below expects one
            // glGenTextures call per texture.
            textures.push_back(number(call.arg("textures")));
        } else if (std::regex_match(call.name, std::regex("glUseProgram(ObjectARB)?"))) {
            program = number(call.arg(call.name == "glUseProgram" ? "program" : "programObj"));
        } else if (looping && transformProgram == 0 &&
                   std::regex_match(call.name, std::regex("glUniform1f(ARB)?"))) {
            // Takes the program bound at the first float uniform after the first clear. Uniforms
            // set during start-up are ignored, but program changes are followed from the beginning
            // so that the binding is known here.
            transformProgram = program;
        }
    }
    ASSERT_EQ(textures.size(), 3u);
    ASSERT_NE(transformProgram, 0) << "no dt was set in the frame loop";

    std::vector<std::vector<Call>> loop = frames(*trace);
    ASSERT_GE(loop.size(), 3u);
    int particlesProgram = 0;
    for (size_t k = 0; k < loop.size(); k++) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        // Each frame starts from program 0, which holds because the check at the end of this loop
        // requires every frame to leave none bound.
        int bound = 0;
        std::vector<DrawBinding> draws = drawBindings(loop[k], bound);
        ASSERT_EQ(draws.size(), 4u);
        // The first frame decides which program draws the particles, and later frames are held to
        // the same one.
        particlesProgram = particlesProgram ? particlesProgram : draws[3].program;
        EXPECT_EQ(draws[0], (DrawBinding{"points", transformProgram, textures[0]}));
        EXPECT_EQ(draws[1], (DrawBinding{"quads 4", 0, textures[1]}));
        EXPECT_EQ(draws[2], (DrawBinding{"quads 8", 0, textures[2]}));
        EXPECT_EQ(draws[3], (DrawBinding{"points", particlesProgram, textures[0]}));
        EXPECT_NE(particlesProgram, transformProgram);
        EXPECT_NE(particlesProgram, 0);
        EXPECT_EQ(bound, 0) << "a program is left bound at the end of the frame";
    }
}

// The camera the demo should have after each input, by its rules for keys and the mouse.
struct Controls {
    Camera camera = demoCamera();
    float angles[3] = {0, 0, 0};
    int mouseOldX = -1;
    int mouseOldY = -1;

    // The angles are summed here and set as absolute values, so pointer motion and arrow keys add
    // up in the same array.
    void turn(int angle, float by) {
        angles[angle] += by;
        camera.setEulerAngles(angles[0], angles[1], angles[2]);
    }
    // Callers pass a direction taken from the camera as it is now, so a step after a turn goes the
    // new way and the order of the inputs matters.
    void move(const Vector3& direction) { camera.moveBy(direction * 0.2f); }
    void pointer(int x, int y) {
        // With no earlier position the first event becomes its own reference and turns nothing.
        // After (100, 100), the event (150, 100) adds 50 x 0.02 = 1 to angles[2], and (150, 80)
        // then adds 20 x 0.02 = 0.4 to angles[0].
        if (mouseOldX == -1) {
            mouseOldX = x;
            mouseOldY = y;
        }
        angles[0] -= (y - mouseOldY) * 0.02f;
        angles[2] += (x - mouseOldX) * 0.02f;
        mouseOldX = x;
        mouseOldY = y;
        camera.setEulerAngles(angles[0], angles[1], angles[2]);
    }
};

struct Input {
    const char* action;
    std::function<void(Controls&)> effect;
};

const float turnStep = 0.034906585f;

// The action goes to the window driver and the effect to the model camera, in the same order.
// Entries with an empty effect check that the demo ignores those keys.
const Input inputs[] = {
    // The first motion only tells where the pointer is.
    {"pointer:100,100", [](Controls& c) { c.pointer(100, 100); }},
    {"pointer:150,100", [](Controls& c) { c.pointer(150, 100); }},
    {"pointer:150,80", [](Controls& c) { c.pointer(150, 80); }},
    {"key:Up", [](Controls& c) { c.turn(0, turnStep); }},
    {"key:Right", [](Controls& c) { c.turn(2, turnStep); }},
    {"key:Left", [](Controls& c) { c.turn(2, -turnStep); }},
    {"key:Left", [](Controls& c) { c.turn(2, -turnStep); }},
    {"key:Down", [](Controls& c) { c.turn(0, -turnStep); }},
    {"key:F5", [](Controls&) {}},
    {"key:w", [](Controls& c) { c.move(c.camera.getViewDir()); }},
    {"key:W", [](Controls& c) { c.move(c.camera.getViewDir()); }},
    {"key:X", [](Controls& c) { c.move(-c.camera.getViewDir()); }},
    {"key:a", [](Controls& c) { c.move(-c.camera.getSideDir()); }},
    {"key:D", [](Controls& c) { c.move(c.camera.getSideDir()); }},
    {"key:d", [](Controls& c) { c.move(c.camera.getSideDir()); }},
    {"key:z", [](Controls&) {}},
};

using ModelView = std::array<float, 16>;

ModelView currentModelView() {
    ModelView m;
    // Needs a current GL context. The 16 values come in GL's column order, the same order in which
    // the trace prints a matrix argument.
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

std::vector<float> numbers(const std::string& text) {
    std::vector<float> result;
    // The exponent letter and signs are part of the pattern, so "1e-05" is read as one number and
    // not as 1 and -5.
    std::regex number("-?[0-9][0-9.e+-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
        result.push_back(std::strtof(it->str().c_str(), nullptr));
    }
    return result;
}

// Replays a frame's modelview calls on the test's own context: the view the frame drew with.
ModelView frameModelView(const std::vector<Call>& frame) {
    // The replay begins with an identity modelview matrix so that nothing is left over from the
    // frame replayed before. Matrix calls made in another mode, such as projection, are skipped.
    bool modelview = true;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const Call& call : frame) {
        if (call.name == "glMatrixMode") {
            modelview = call.arg("mode") == "GL_MODELVIEW";
        } else if (!modelview) {
            continue;
        } else if (call.name == "glLoadIdentity") {
            glLoadIdentity();
        } else if (call.name == "glMultMatrixf" || call.name == "glLoadMatrixf") {
            std::vector<float> m = numbers(call.args);
            EXPECT_EQ(m.size(), 16u) << call.args;
            // EXPECT does not stop the function, so the size is forced to 16 before GL reads that
            // many floats from the pointer.
            m.resize(16);
            (call.name == "glMultMatrixf" ? glMultMatrixf : glLoadMatrixf)(m.data());
        } else if (call.name == "glTranslatef") {
            std::vector<float> v = numbers(call.args);
            EXPECT_EQ(v.size(), 3u) << call.args;
            v.resize(3);
            glTranslatef(v[0], v[1], v[2]);
        }
    }
    return currentModelView();
}

// Works on a copy, so applying the camera cannot alter the one in Controls. Reading the matrix
// back from GL gives it the same form as the replayed frames.
ModelView cameraModelView(Camera camera) {
    camera.apply();
    return currentModelView();
}

bool near(const ModelView& a, const ModelView& b) {
    for (int i = 0; i < 16; i++) {
        // The traced values have been through decimal text and both sides through float
        // arithmetic, so exact equality would be too strict.
        if (std::abs(a[i] - b[i]) > 1e-4f) {
            return false;
        }
    }
    return true;
}

// Collapses runs of equal views: A A B B A becomes A B A. Only the last entry is compared, so a
// view that returns later is kept as a step of its own.
void appendChange(std::vector<ModelView>& views, const ModelView& view) {
    if (views.empty() || !near(views.back(), view)) {
        views.push_back(view);
    }
}

std::string describe(const ModelView& m) {
    std::string text;
    for (float value : m) {
        text += std::to_string(value) + " ";
    }
    return text;
}

// Each key and pointer motion changes the camera by the demo's rules, and the frames after it
// draw with that camera.
TEST(DemoControls, KeysAndPointerMoveAndTurnTheCameraTheFramesDrawWith) {
    TempDir folder;
    Trace trace;
    std::vector<std::string> actions = {"drawn", "wait:0.3"};
    for (const Input& input : inputs) {
        actions.push_back(input.action);
        // The pause after each input gives the demo time to draw a frame with the new camera
        // before the next input arrives.
        actions.push_back("wait:0.3");
    }
    recordTrace(actions, folder, trace);
    // Stops here if recording failed, because that failure does not end the test by itself.
    ASSERT_FALSE(trace.calls.empty());

    // Both cameraModelView and frameModelView call GL, so the context has to exist before either
    // is used.
    makeGlTestContext();
    Controls controls;
    std::vector<ModelView> expected;
    appendChange(expected, cameraModelView(controls.camera));
    for (const Input& input : inputs) {
        input.effect(controls);
        appendChange(expected, cameraModelView(controls.camera));
    }
    std::vector<ModelView> drawn;
    for (const std::vector<Call>& frame : frames(trace)) {
        appendChange(drawn, frameModelView(frame));
    }

    // A frame may come too late to show every step, but every view drawn is one of the expected
    // ones, in order, from the first to the last.
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(near(drawn.front(), expected.front())) << describe(drawn.front());
    EXPECT_TRUE(near(drawn.back(), expected.back())) << describe(drawn.back());
    // The search only moves forward, which enforces the order while allowing skipped steps. Right
    // followed by Left returns to an earlier view; it can still match, because expected lists it
    // again further on. Once a view is not found, next stays at the end and all later views fail
    // as well.
    size_t next = 0;
    for (const ModelView& view : drawn) {
        while (next < expected.size() && !near(expected[next], view)) {
            next++;
        }
        EXPECT_LT(next, expected.size()) << "an unexpected view: " << describe(view);
    }
    // Guards against a run that skipped nearly everything. If each of the 13 inputs with an effect
    // changes the view, expected has 14 entries and at least 8 must have been drawn.
    EXPECT_GT(drawn.size(), expected.size() / 2) << "too few of the steps were drawn";
}

}  // namespace
