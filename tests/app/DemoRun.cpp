/*
 * Runs the demo by composing one shell command around the window driver, then gathers what the run
 * left behind: exit status, output, error text and screenshots. Paths and actions are quoted for
 * the shell, whereas the environment and the wrapper go in as raw shell text and so may hold
 * several words. The camera functions predict where a world point should land, in the same
 * lower-left pixel coordinates that Screenshot::at takes, so a test can compare prediction and
 * picture.
 */
#include "DemoRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "math/Matrix3.h"
#include "support/TestFiles.h"

namespace {

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: it's becomes 'it'\''s'.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string demoProgram() {
    return binDir() + "/embers-particles";
}

std::string demoWorkDir() {
    return sourceDir() + "/data/demos/particles";
}

DemoResult runDemo(const DemoOptions& options) {
    TempDir scratch;
    std::string errFile = scratch.file("stderr");
    // In a sanitizer build: Mesa's allocations still held at exit() come from driver modules the
    // leak report cannot name, so suppressions cannot reach them; and a preloaded tracer must be
    // allowed to come before the sanitizer runtime.
    std::string sanitizer =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0 ";
    // Variable assignments only count as such before the command word, so both sets of settings
    // must come first.
    std::string command = sanitizer + options.environment + " " +
                          shellQuoted(sourceDir() + "/scripts/drive-window") +
                          " --private-display --cwd " + shellQuoted(options.workDir);
    for (const std::string& action : options.actions) {
        command += " " + shellQuoted(action);
    }
    command +=
        " -- " + options.wrapper + " " + shellQuoted(demoProgram()) + " 2>" + shellQuoted(errFile);
    CommandResult run = runCommand(command);
    return {run.status, run.output, readText(errFile)};
}

DemoResult runDemo(const std::vector<std::string>& actions) {
    DemoOptions options;
    options.actions = actions;
    return runDemo(options);
}

std::string copyDemoLayout(const std::string& root, const std::vector<std::string>& omit) {
    namespace fs = std::filesystem;
    std::string work = root + "/demos/particles";
    fs::create_directories(work);
    fs::copy(sourceDir() + "/data/Textures", root + "/Textures", fs::copy_options::recursive);
    for (const char* name : {"transform.vsh", "transform.fsh", "particles.vsh", "particles.fsh"}) {
        if (std::find(omit.begin(), omit.end(), name) == omit.end()) {
            fs::copy_file(demoWorkDir() + "/" + name, work + "/" + name);
        }
    }
    return work;
}

int Rgb::brightest() const {
    return std::max(r, std::max(g, b));
}

Rgb Screenshot::at(int x, int y) const {
    // Rows are stored from the top but y counts from the bottom: with height 480, y = 0 reads row
    // 479. There is no range check here; callers test contains() first.
    size_t offset = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
}

Screenshot readScreenshot(const std::string& path) {
    Screenshot shot;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    // One whitespace byte separates the header from the pixels. Left unread, it would shift every
    // colour by one byte.
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0 ||
        shot.width > 8192 || shot.height > 8192) {
        return Screenshot();
    }
    shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()),
            static_cast<std::streamsize>(shot.rgb.size()));
    return in ? shot : Screenshot();
}

Camera demoCamera() {
    Camera camera(Vector3(-7, 0, 2), 0, 0, 0, 60, 0.1f, 100, true);
    camera.setRightHanded(false);
    camera.setViewSize(640, 480, 60);
    return camera;
}

Vector3 demoNozzle() {
    return Vector3(4.5f, 0, -1.5f);
}

bool projectToWindow(const Camera& camera, const Vector3& p, float& x, float& y) {
    Vector3 window = camera.getScreenMatrix() * (p - camera.getPos());
    // Dividing by a z of zero or less gives no usable position, so x and y keep their old values.
    if (window.z <= 0) {
        return false;
    }
    x = window.x / window.z;
    y = window.y / window.z;
    return true;
}
