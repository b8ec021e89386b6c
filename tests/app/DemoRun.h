#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/Camera.h"
#include "math/Vector3.h"

// Runs embers-particles as a user would: in its own process, window and private X display,
// driven through scripts/drive-window (wait:S, shot:FILE.ppm, key:NAME actions once its window is
// up, then it must end by itself).

std::string demoProgram();
// The folder the demo runs from: its shaders, with the images at "../../Textures".
std::string demoWorkDir();

struct DemoOptions {
    std::vector<std::string> actions;
    std::string workDir = demoWorkDir();
    // Put before the command, e.g. "MESA_GL_VERSION_OVERRIDE=2.1".
    std::string environment;
    // Runs the demo inside another program, e.g. "apitrace trace -o FILE".
    std::string wrapper;
};

struct DemoResult {
    int status;
    std::string out;
    std::string err;
};

DemoResult runDemo(const DemoOptions& options);
// The demo from its own folder, with these actions.
DemoResult runDemo(const std::vector<std::string>& actions);

// A copy of the demo's working directory layout under root (root/demos/particles with the four
// shaders, root/Textures with the images), leaving out the files named in omit.
std::string copyDemoLayout(const std::string& root, const std::vector<std::string>& omit);

struct Rgb {
    int r, g, b;
    int brightest() const;
};

// A window screenshot as drive-window saves it (binary PPM, rows from the top).
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool valid() const { return width > 0 && height > 0; }
    // x from the left, y from the bottom, as GL window coordinates count.
    Rgb at(int x, int y) const;
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Screenshot readScreenshot(const std::string& path);

// The demo's camera as it is once the window is up: at (-7, 0, 2), angles 0, field of view 60,
// near 0.1, far 100, made left-handed after start-up, viewport 640 x 480.
Camera demoCamera();

// Where the demo's shaders launch the sparks from: the nozzle of
// data/demos/particles/transform.vsh.
Vector3 demoNozzle();

// Where the demo's camera draws world point p, in window pixels from the lower-left corner; false
// when p is behind the eye.
bool projectToWindow(const Camera& camera, const Vector3& p, float& x, float& y);
