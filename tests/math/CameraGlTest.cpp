// The camera against OpenGL itself: what Camera::apply loads into a real context must put every
// point where Camera::screenMatrix says it goes.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CameraTestHelpers.h"
#include "math/Camera.h"
#include "support/GlTestContext.h"

namespace {

// Random viewports from randomCamera stay below 640 by 480, so they fit in this window. The
// drawn-point test sets its viewport to the full window so that every pixel can be read back.
constexpr int windowWidth = 640;
constexpr int windowHeight = 480;

// Matrices are column-major, as OpenGL returns them: element 4 * column + row. The double and
// integer types are the ones gluProject takes.
struct GlMatrices {
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
};

// Reads whatever the current context holds, so call it after the apply of the camera being tested;
// a later apply makes the snapshot stale.
GlMatrices readMatrices() {
    GlMatrices m;
    glGetDoublev(GL_MODELVIEW_MATRIX, m.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, m.projection);
    glGetIntegerv(GL_VIEWPORT, m.viewport);
    return m;
}

// The third component is OpenGL's window depth between the clipping planes, not the distance along
// the view that screenPosition returns, so only x and y can be compared between the two. The check
// is an EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
// error is recorded and the test goes on.
WindowPoint gluWindowPosition(const GlMatrices& m, const Vector3& p) {
    GLdouble x = 0, y = 0, z = 0;
    EXPECT_EQ(gluProject(p.x, p.y, p.z, m.modelview, m.projection, m.viewport, &x, &y, &z),
              GL_TRUE);
    return {float(x), float(y), float(z)};
}

class CameraGl : public ::testing::Test {
  protected:
    // Runs before each test. The error query makes sure that an error found later comes from the
    // test's own calls, and a failed ASSERT here keeps the test body from running.
    void SetUp() override {
        makeGlTestContext(windowWidth, windowHeight);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

}  // namespace

TEST_F(CameraGl, ApplyLoadsViewportProjectionAndModelview) {
    RandomSource random(41);
    for (bool rightHanded : {false, true}) {
        Camera camera = randomCamera(random, rightHanded);
        // Leaves a different matrix mode selected, so that finding GL_MODELVIEW afterwards proves
        // that apply set it.
        glMatrixMode(GL_TEXTURE);
        GLint modelviewDepth = 0, projectionDepth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
        camera.apply();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        GLint mode = 0, depthAfter = 0, projectionDepthAfter = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepthAfter);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(depthAfter, modelviewDepth) << "replaced, not pushed";
        EXPECT_EQ(projectionDepthAfter, projectionDepth) << "replaced, not pushed";

        const GlMatrices m = readMatrices();
        EXPECT_EQ(m.viewport[0], 0);
        EXPECT_EQ(m.viewport[1], 0);
        EXPECT_EQ(m.viewport[2], camera.getWidth());
        EXPECT_EQ(m.viewport[3], camera.getHeight());

        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        for (int i = 0; i < 16; ++i) {
            // Exact equality is intended: the camera's copy has to be the very floats OpenGL
            // reports, not values computed separately.
            EXPECT_EQ(camera.getProjMatrix()[i], projection[i]) << i;
        }
        // gluPerspective's own values, column by column.
        const double f = 1 / std::tan(camera.getFov() * 3.14159265358979 / 360);
        // With n = 1 and fr = 101, element 10 is 102 / -100 = -1.02 and element 14 is 202 / -100 =
        // -2.02.
        const double n = camera.getZNear(), fr = camera.getZFar();
        EXPECT_NEAR(projection[0], f / camera.getAspect(), 1e-4 * f);
        EXPECT_NEAR(projection[5], f, 1e-4 * f);
        EXPECT_NEAR(projection[10], (fr + n) / (n - fr), 1e-5);
        // Element 11 copies the negated eye z into w, so the perspective divide is by the distance
        // in front of the eye.
        EXPECT_EQ(projection[11], -1);
        EXPECT_NEAR(projection[14], 2 * fr * n / (n - fr), 1e-5);

        // The modelview takes the eye to the origin and the view direction to -Z.
        GLfloat modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // Multiplies by the column-major matrix with w = 1. The translation is always added, so
        // directions are tested below as the position plus the direction.
        auto toEye = [&](const Vector3& p) {
            return Vector3(
                modelview[0] * p.x + modelview[4] * p.y + modelview[8] * p.z + modelview[12],
                modelview[1] * p.x + modelview[5] * p.y + modelview[9] * p.z + modelview[13],
                modelview[2] * p.x + modelview[6] * p.y + modelview[10] * p.z + modelview[14]);
        };
        // These three checks do not involve the side axis; a wrongly flipped side shows up in the
        // window x comparisons of the tests below.
        EXPECT_TRUE(nearVector(toEye(camera.getPos()), Vector3(0, 0, 0), 1e-5f));
        EXPECT_TRUE(
            nearVector(toEye(camera.getPos() + camera.getViewDir()), Vector3(0, 0, -1), 1e-5f));
        EXPECT_TRUE(
            nearVector(toEye(camera.getPos() + camera.getUpDir()), Vector3(0, 1, 0), 1e-5f));
    }
}

TEST_F(CameraGl, ProjectionCopyIsFilledByApplyAndNotCopied) {
    RandomSource random(46);
    Camera camera = randomCamera(random, false);
    const auto allZero = [](const Camera& c) {
        return std::all_of(c.getProjMatrix(), c.getProjMatrix() + 16,
                           [](float e) { return e == 0; });
    };
    EXPECT_TRUE(allZero(camera)) << "nothing is read back before the first apply";
    camera.apply();
    EXPECT_FALSE(allZero(camera));

    Camera copy(camera);
    EXPECT_TRUE(allZero(copy)) << "a copy has no projection until it is applied";
    copy.apply();
    // Both cameras have the same field, aspect and clipping planes, so the two projections must
    // match bit for bit.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(copy.getProjMatrix()[i], camera.getProjMatrix()[i]) << i;
    }

    // The projection copy reflects the last apply: changing the field leaves it alone until
    // the next one.
    const float before = camera.getProjMatrix()[5];
    // The size is passed unchanged, so only the field differs. Element 5 is the cotangent of half
    // the field: going from 90 to 45 degrees raises it from 1 to about 2.41.
    camera.setViewSize(camera.getWidth(), camera.getHeight(), camera.getFov() / 2);
    EXPECT_EQ(camera.getProjMatrix()[5], before);
    camera.apply();
    EXPECT_GT(camera.getProjMatrix()[5], before) << "a narrower field magnifies";
}

TEST_F(CameraGl, ScreenMatrixAgreesWithGluProject) {
    RandomSource random(42);
    float worst = 0;
    for (bool rightHanded : {false, true}) {
        for (int i = 0; i < 100; ++i) {
            Camera camera = randomCamera(random, rightHanded);
            camera.apply();
            const GlMatrices m = readMatrices();
            for (int k = 0; k < 20; ++k) {
                const Vector3 p = randomPointInFront(random, camera);
                const WindowPoint ours = screenPosition(camera, p);
                const WindowPoint gl = gluWindowPosition(m, p);
                EXPECT_NEAR(ours.x, gl.x, 0.02f) << "camera " << i << " point " << k;
                EXPECT_NEAR(ours.y, gl.y, 0.02f) << "camera " << i << " point " << k;
                // The points lie between 1.5 times the near distance and 0.9 times the far
                // distance, so a depth outside 0 to 1 means that the clipping planes did not reach
                // OpenGL correctly.
                EXPECT_GT(gl.depth, 0);
                EXPECT_LT(gl.depth, 1);
                // Keeps the largest error over both handednesses, so the test report shows how
                // much of the 0.02 pixel tolerance is used.
                worst = std::max({worst, std::abs(ours.x - gl.x), std::abs(ours.y - gl.y)});
            }
        }
    }
    RecordProperty("worstPixelDifference", std::to_string(worst));
}

TEST_F(CameraGl, CornersProjectToTheWindowCornersInOrder) {
    RandomSource random(43);
    for (bool rightHanded : {false, true}) {
        for (int i = 0; i < 50; ++i) {
            Camera camera = randomCamera(random, rightHanded);
            camera.apply();
            const GlMatrices m = readMatrices();
            const float w = float(camera.getWidth()), h = float(camera.getHeight());
            // Top right, bottom right, bottom left, top left, with the window origin at the bottom
            // left. Code using getCornersAtDistance can depend on this order.
            const float expected[4][2] = {{w, h}, {w, 0}, {0, 0}, {0, h}};
            for (float dist : {camera.getZNear(), random.uniform(1, camera.getZFar())}) {
                Vector3 corners[4];
                camera.getCornersAtDistance(dist, corners);
                for (int k = 0; k < 4; ++k) {
                    // The corners lie exactly on the frustum's edges. gluProject does not clip, so
                    // rounding slightly outside the frustum does no harm.
                    const WindowPoint gl = gluWindowPosition(m, corners[k]);
                    EXPECT_NEAR(gl.x, expected[k][0], 0.02f) << "corner " << k;
                    EXPECT_NEAR(gl.y, expected[k][1], 0.02f) << "corner " << k;
                }
            }
        }
    }
}

TEST_F(CameraGl, DrawnPointLandsOnTheScreenMatrixPixel) {
    RandomSource random(44);
    // Depth testing must be off because only the colour buffer is cleared between draws. The other
    // states could change the white colour that the scan looks for.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glPointSize(1);
    std::vector<unsigned char> pixels(windowWidth * windowHeight * 4);
    for (bool rightHanded : {false, true}) {
        for (int i = 0; i < 20; ++i) {
            Camera camera = randomCamera(random, rightHanded);
            // Keeps the random field but replaces the random size, so window positions and pixels
            // of the readback share one coordinate system.
            camera.setViewSize(windowWidth, windowHeight, camera.getFov());
            camera.apply();
            const Vector3 p = randomPointInFront(random, camera);
            const WindowPoint expected = screenPosition(camera, p);

            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor3f(1, 1, 1);
            glBegin(GL_POINTS);
            glVertex3f(p.x, p.y, p.z);
            glEnd();
            glFinish();
            // No buffer swap has happened, so the point is still in the back buffer.
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

            // Row 0 of the readback is the bottom row, so litY grows upwards like the window y and
            // needs no flip.
            int lit = 0, litX = -1, litY = -1;
            for (int y = 0; y < windowHeight; ++y) {
                for (int x = 0; x < windowWidth; ++x) {
                    if (pixels[(y * windowWidth + x) * 4] > 128) {
                        ++lit, litX = x, litY = y;
                    }
                }
            }
            // This stops the test when nothing was drawn, since litX and litY would still be -1,
            // and when several pixels are lit, since only the last one is remembered.
            ASSERT_EQ(lit, 1) << "camera " << i;
            // The pixel whose square holds the window position (a little slack for positions that
            // fall on a pixel edge).
            EXPECT_NEAR(litX + 0.5f, expected.x, 0.51f) << "camera " << i;
            // Row 10 covers y from 10 to 11 and has its centre at 10.5, so an expected y of 10.9
            // is 0.4 away and passes.
            EXPECT_NEAR(litY + 0.5f, expected.y, 0.51f) << "camera " << i;
        }
    }
}

TEST_F(CameraGl, HomogeneousExportsHandOpenGLTheTextbookRotation) {
    RandomSource random(45);
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 50; ++i) {
        const Vector3 axis = random.unitVector(), t = random.vector(-5, 5);
        const float angle = random.uniform(-3, 3);
        // Translating before rotating gives translation times rotation, which leaves t unrotated
        // in elements 12 to 14, where getHomMatrix is expected to put it. glRotatef takes degrees,
        // while the angle here is in radians.
        glLoadIdentity();
        glTranslatef(t.x, t.y, t.z);
        glRotatef(angle * 180 / 3.14159265f, axis.x, axis.y, axis.z);
        GLfloat gl[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);

        float fromMatrix[16], fromQuaternion[16];
        Matrix3::rotate(axis, angle).getHomMatrix(fromMatrix, t);
        // The quaternion's rows are the textbook matrix, which OpenGL reads transposed: the
        // quaternion of the opposite angle gives what glRotatef loads.
        Quaternion(-angle, axis).getHomMatrix(fromQuaternion);
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(fromMatrix[e], gl[e], 2e-5f) << "element " << e;
            // The quaternion export is given no translation, so elements 12 to 14 are left out;
            // the bottom row, including the 1 at element 15, is still compared.
            if (e < 12 || e == 15) {
                EXPECT_NEAR(fromQuaternion[e], gl[e], 2e-5f) << "element " << e;
            }
        }
    }
}
