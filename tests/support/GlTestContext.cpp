#include "GlTestContext.h"

#include <GL/freeglut.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace {
int window = 0;

// Mesa unloads its driver when the display closes at exit, before LeakSanitizer looks; the
// driver's own allocations then show up under no module name and no suppression can match them.
// Keeping the driver loaded leaves its frames named.
void pinGlDriver() {
#if defined(__SANITIZE_ADDRESS__)
    dlopen(EMBERS_SOFTWARE_GL_DRIVER, RTLD_NOW | RTLD_NODELETE);
#endif
}
}  // namespace

void makeGlTestContext(int width, int height) {
    if (window != 0) {
        glutSetWindow(window);
        return;
    }
    pinGlDriver();
    int argc = 1;
    char name[] = "embers-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    window = glutCreateWindow("embers test");
    // freeglut maps the window asynchronously; the context is usable at once, drawing after an
    // event.
    glutDisplayFunc([] {});
    glutMainLoopEvent();
}

int glTestWindow() {
    return window;
}
