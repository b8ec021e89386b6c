#include <GL/glx.h>

#include <cstring>
#include <string>

#include "gl/platform/Platform.h"
#include "gl/platform/TransformFeedbackEmulation.h"

namespace {

// The GLX list of one display, with the extensions this layer provides appended.
struct ExtensionList {
    Display* display = nullptr;
    bool withEmulation = false;
    std::string text;
};

int currentScreen(Display* display) {
    int screen = DefaultScreen(display);
    if (GLXContext context = glXGetCurrentContext()) {
        glXQueryContext(display, context, GLX_SCREEN, &screen);
    }
    return screen;
}

}  // namespace

GlProc getPlatformProcAddress(const char* name) {
    // There is no WGL under GLX; asked for a wgl name, GLX could only give a stub.
    if (std::strncmp(name, "wgl", 3) == 0) {
        return nullptr;
    }
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

PlatformDevice getCurrentPlatformDevice() {
    return glXGetCurrentDisplay();
}

const char* getPlatformExtensions(PlatformDevice device) {
    if (!device) {
        return nullptr;
    }
    // Built once per display so that the text handed out stays valid.
    static ExtensionList list;
    Display* display = static_cast<Display*>(device);
    bool withEmulation = transformFeedbackEmulated();
    if (list.text.empty() || list.display != display || list.withEmulation != withEmulation) {
        const char* glx = glXQueryExtensionsString(display, currentScreen(display));
        list.display = display;
        list.withEmulation = withEmulation;
        list.text = glx ? glx : "";
        if (withEmulation) {
            list.text += list.text.empty() || list.text.back() == ' ' ? "" : " ";
            list.text += "GL_NV_transform_feedback ";
        }
    }
    return list.text.c_str();
}

void installPlatformEntryPoints() {
    installTransformFeedbackEmulation();
}
