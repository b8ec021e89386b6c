/*
 * Draws quads in immediate mode and switches between the caller's projection and a 2D one measured
 * in pixels. Both quad functions share one routine and differ only in the texture scale they pass.
 */
#include "gl/GlUtils.h"

#include <GL/gl.h>

void initGlState() {
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

namespace {

// The quad's corners in drawing order, scaled by the quad's size.
const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// For a 640 x 480 quad the corner {1, 1} lands at (640, 480); its texture coordinate is (1, 1)
// from drawQuad and (640, 480) from drawRectQuad.
void drawQuadWithTexScale(float w, float h, float texW, float texH) {
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        // Set before the vertex, because glVertex takes the texture coordinate current at that
        // moment.
        glTexCoord2f(corner[0] * texW, corner[1] * texH);
        glVertex2f(corner[0] * w, corner[1] * h);
    }
    glEnd();
}

}  // namespace

void drawQuad(int w, int h) {
    drawQuadWithTexScale(static_cast<float>(w), static_cast<float>(h), 1, 1);
}

void drawRectQuad(int w, int h) {
    float fw = static_cast<float>(w);
    float fh = static_cast<float>(h);
    drawQuadWithTexScale(fw, fh, fw, fh);
}

void startOrtho(int w, int h) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
}

// Only the matrices return to their earlier values; depth test and depth writes end up on,
// whatever they were before startOrtho.
void endOrtho() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}
