#include "GlTestContext.h"

#include <GL/freeglut.h>

namespace {
int window = 0;
}

void makeGlTestContext(int width, int height) {
    if (window != 0) {
        glutSetWindow(window);
        return;
    }
    int argc = 1;
    char name[] = "embers-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    window = glutCreateWindow("embers test");
    // freeglut maps the window asynchronously; the context is usable at once, drawing after an event.
    glutDisplayFunc([] {});
    glutMainLoopEvent();
}

int glTestWindow() { return window; }
