/*
 * Checks the camera's arithmetic without an OpenGL context. Cameras are built from angles or a
 * quaternion, then resized, moved, mirrored or transformed, and the results are compared with
 * closed formulas or with an untouched copy. Many checks go through screenPosition, so an
 * operation that updates the directions but leaves the screen matrix stale fails as well. Tests
 * share no state, and those using random input seed their own source, so they can run in any
 * order.
 */
#include "math/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "CameraTestHelpers.h"

// The argument types are packed floats in their documented order.
static_assert(offsetof(Plane, dist) == sizeof(Vector3) && sizeof(Plane) == 16, "n, then dist");
// With a 36-byte matrix and a 12-byte vector, 48 bytes leave no room for padding. The brace
// initialisers in the tests below also depend on this member order.
static_assert(offsetof(Transform, translation) == sizeof(Matrix3) && sizeof(Transform) == 48,
              "matrix, then translation");

namespace {

::testing::AssertionResult hasOrthonormalBasis(const Camera& camera) {
    const Vector3 &v = camera.getViewDir(), &u = camera.getUpDir(), &s = camera.getSideDir();
    // Six values that must all be zero: three lengths less one, and the dot products of the three
    // pairs.
    const float values[] = {v.length() - 1, u.length() - 1, s.length() - 1,
                            dot(v, u),      dot(v, s),      dot(u, s)};
    for (float e : values) {
        // Written as a negated less-than so that NaN, for which every comparison is false, counts
        // as a failure.
        if (!(std::abs(e) < 2e-6f)) {
            return ::testing::AssertionFailure() << "basis is off by " << e;
        }
    }
    // Unit length and right angles alone would accept a side pointing either way, so the sign is
    // checked against the flag. With view (1, 0, 0) and up (0, 0, 1), cross(u, v) is (0, 1, 0),
    // the right-handed side.
    const Vector3 expectedSide = camera.isRightHanded() ? cross(u, v) : cross(v, u);
    return nearVector(s, expectedSide, 2e-6f);
}

// Does not compare field of view, clipping planes or window size; a test that cares about those
// checks them itself.
void expectSameCamera(const Camera& a, const Camera& b, float tolerance) {
    EXPECT_TRUE(nearVector(a.getPos(), b.getPos(), tolerance));
    EXPECT_TRUE(nearVector(a.getViewDir(), b.getViewDir(), tolerance));
    EXPECT_TRUE(nearVector(a.getUpDir(), b.getUpDir(), tolerance));
    EXPECT_TRUE(nearVector(a.getSideDir(), b.getSideDir(), tolerance));
    EXPECT_EQ(a.isRightHanded(), b.isRightHanded());
    // Screen matrix entries are in pixels, so their rounding error grows with the window. A 640 by
    // 480 camera gets 1120 times the tolerance, while a tolerance of 0 still demands equality.
    const float scale = float(a.getWidth() + a.getHeight());
    EXPECT_TRUE(nearMatrix(a.getScreenMatrix(), b.getScreenMatrix(), tolerance * scale));
}

}  // namespace

TEST(Camera, ZeroAnglesLookAlongXWithUpZ) {
    for (bool rightHanded : {true, false}) {
        const Camera camera(Vector3(1, 2, 3), 0, 0, 0, 60, 0.1f, 100, rightHanded);
        EXPECT_TRUE(nearVector(camera.getViewDir(), Vector3(1, 0, 0), 0));
        EXPECT_TRUE(nearVector(camera.getUpDir(), Vector3(0, 0, 1), 0));
        EXPECT_TRUE(nearVector(camera.getSideDir(), Vector3(0, rightHanded ? 1.0f : -1.0f, 0), 0));
        EXPECT_TRUE(nearVector(camera.getPos(), Vector3(1, 2, 3), 0));
        // The constructor takes no window size, so these are its defaults, and the aspect ratio
        // has to match them before any setViewSize.
        EXPECT_EQ(camera.getWidth(), 640);
        EXPECT_EQ(camera.getHeight(), 480);
        EXPECT_EQ(camera.getAspect(), 640.0f / 480.0f);
        EXPECT_EQ(camera.getFov(), 60);
        EXPECT_EQ(camera.getZNear(), 0.1f);
        EXPECT_EQ(camera.getZFar(), 100);
        EXPECT_EQ(camera.isRightHanded(), rightHanded);
    }
}

// Pitch is absent from the expected view because it only turns the camera about its view axis. A
// yaw of a quarter turn looks along (0, 0, 1), and a roll of a quarter turn with no yaw looks
// along (0, -1, 0).
TEST(Camera, EulerAnglesTurnTheViewAsDocumented) {
    RandomSource random(31);
    for (int i = 0; i < 200; ++i) {
        const float yaw = random.uniform(-3, 3), pitch = random.uniform(-3, 3),
                    roll = random.uniform(-3, 3);
        const bool rightHanded = i % 2 == 0;
        Camera camera(Vector3(0, 0, 0), yaw, pitch, roll, 60, 0.1f, 100, rightHanded);
        EXPECT_TRUE(nearVector(
            camera.getViewDir(),
            Vector3(std::cos(yaw) * std::cos(roll), -std::cos(yaw) * std::sin(roll), std::sin(yaw)),
            2e-6f));
        EXPECT_TRUE(hasOrthonormalBasis(camera));
        if (rightHanded) {
            // Follows from side = cross(up, view) for perpendicular unit vectors; in the zero
            // pose, X cross Y gives Z.
            EXPECT_TRUE(nearVector(cross(camera.getViewDir(), camera.getSideDir()),
                                   camera.getUpDir(), 2e-6f));
        }
    }
}

TEST(Camera, ScreenMatrixMapsTheViewAxisToTheViewportCentre) {
    RandomSource random(32);
    for (int i = 0; i < 100; ++i) {
        const Camera camera = randomCamera(random, i % 2 == 0);
        const float depth = random.uniform(0.5f, 50);
        const WindowPoint w = screenPosition(camera, camera.getPos() + depth * camera.getViewDir());
        EXPECT_NEAR(w.x, camera.getWidth() / 2.0f, 1e-3f);
        EXPECT_NEAR(w.y, camera.getHeight() / 2.0f, 1e-3f);
        // Depth is the distance along the view direction in world units. The tolerance is
        // relative: at depth 10 it is 1e-4.
        EXPECT_NEAR(w.depth, depth, 1e-5f * depth);
    }
}

TEST(Camera, CornersAtDistanceMapToTheWindowCornersInOrder) {
    RandomSource random(33);
    for (int i = 0; i < 200; ++i) {
        const Camera camera = randomCamera(random, i % 2 == 0);
        const float w = float(camera.getWidth()), h = float(camera.getHeight());
        // The same corner order as OpenGL's window has, starting at the top right and going down,
        // with y growing upwards.
        const float expected[4][2] = {{w, h}, {w, 0}, {0, 0}, {0, h}};
        for (float dist : {camera.getZNear(), random.uniform(0.5f, 100)}) {
            Vector3 corners[4];
            camera.getCornersAtDistance(dist, corners);
            for (int k = 0; k < 4; ++k) {
                const WindowPoint p = screenPosition(camera, corners[k]);
                // The tolerance is a share of the window size, so a 640-pixel width allows 1.28
                // pixels.
                EXPECT_NEAR(p.x, expected[k][0], 2e-3f * w) << "corner " << k;
                EXPECT_NEAR(p.y, expected[k][1], 2e-3f * h) << "corner " << k;
                // The distance is measured along the view axis, not along the slanted frustum
                // edge, so all four corners share one depth.
                EXPECT_NEAR(p.depth, dist, 1e-4f * dist);
            }
        }
    }
}

TEST(Camera, SetRightHandedFlipsOnlyTheSide) {
    RandomSource random(34);
    Camera camera = randomCamera(random, true);
    const Camera before = camera;

    // Setting the handedness it already has must leave the camera exactly as it was, hence the
    // zero tolerance.
    camera.setRightHanded(true);
    expectSameCamera(camera, before, 0);

    camera.setRightHanded(false);
    EXPECT_FALSE(camera.isRightHanded());
    EXPECT_TRUE(nearVector(camera.getSideDir(), -before.getSideDir(), 1e-6f));
    EXPECT_TRUE(nearVector(camera.getViewDir(), before.getViewDir(), 1e-6f));
    EXPECT_TRUE(nearVector(camera.getUpDir(), before.getUpDir(), 1e-6f));
    // c is the cotangent of half the vertical field, and h is its horizontal counterpart. With a
    // 90 degree field and aspect 4, c is 1 and h is 0.25.
    const float c = 1 / std::tan(camera.getFov() * 1.5707964f / 180), h = c / camera.getAspect();
    for (int k = 0; k < 3; ++k) {
        // Row 0 adds the view direction to the scaled side, so after the divide by depth x is
        // width / 2 * (1 + h * side / depth). With h = 0.25 and a width of 800, a point 4 to the
        // side at depth 1 lands at 400 * 2 = 800, the right edge.
        EXPECT_NEAR(
            camera.getScreenMatrix()[0][k],
            (camera.getViewDir()[k] + h * camera.getSideDir()[k]) * 0.5f * camera.getWidth(),
            1e-3f);
        // Rows 1 and 2 do not depend on the side direction, so they must stay identical, not just
        // close.
        EXPECT_EQ(camera.getScreenMatrix()[1][k], before.getScreenMatrix()[1][k]);
        EXPECT_EQ(camera.getScreenMatrix()[2][k], before.getScreenMatrix()[2][k]);
    }
    // Left and right swap: a point on the side axis moves to the other half of the window.
    const Vector3 p = camera.getPos() + 5 * camera.getViewDir() + 1 * before.getSideDir();
    // At depth 5 and one unit along the old side, x is width / 2 * (1 + h / 5) before the flip and
    // width / 2 * (1 - h / 5) after it.
    EXPECT_GT(screenPosition(before, p).x, before.getWidth() / 2.0f);
    EXPECT_LT(screenPosition(camera, p).x, camera.getWidth() / 2.0f);
}

TEST(Camera, OrientationRoundTrip) {
    RandomSource random(35);
    for (int i = 0; i < 200; ++i) {
        const Quaternion q = random.unitQuaternion();
        const Camera camera(random.vector(-5, 5), q, 60, 0.1f, 100, true);
        EXPECT_TRUE(sameRotation(camera.getOrientation(), q, 3e-6f)) << i;
        EXPECT_TRUE(hasOrthonormalBasis(camera));
        Matrix3 rotation;
        q.getMatrix(rotation);
        // The orientation is the turn away from the zero-angle pose, so it must carry that pose's
        // view +X and up +Z to the current directions.
        EXPECT_TRUE(nearVector(camera.getViewDir(), rotation * Vector3(1, 0, 0), 2e-6f));
        EXPECT_TRUE(nearVector(camera.getUpDir(), rotation * Vector3(0, 0, 1), 2e-6f));
    }
    // The Euler and quaternion constructors agree on the same turn.
    const Camera zero(Vector3(0, 0, 0), Quaternion(0, 0, 0, 1), 60, 0.1f, 100, false);
    // The quaternion (0, 0, 0, 1), with its scalar part last, is no turn at all, so both
    // constructors have to agree exactly.
    expectSameCamera(zero, Camera(Vector3(0, 0, 0), 0, 0, 0, 60, 0.1f, 100, false), 0);
}

TEST(Camera, ViewSizeAndFovFeedTheScreenMatrix) {
    Camera camera(Vector3(0, 0, 0), 0, 0, 0, 60, 0.1f, 100, false);
    camera.setViewSize(800, 200, 90);
    EXPECT_EQ(camera.getWidth(), 800);
    EXPECT_EQ(camera.getHeight(), 200);
    EXPECT_EQ(camera.getFov(), 90);
    EXPECT_EQ(camera.getAspect(), 4);
    // With a 90 degree vertical field, a point one unit up at depth one sits on the top edge.
    EXPECT_NEAR(screenPosition(camera, Vector3(1, 0, 1)).y, 200, 1e-3f);
    // This camera is left-handed, so its side is -Y and y = -4 means four units to the right. At
    // depth 1 the half width is aspect 4 times half height 1, which puts the point on the right
    // edge.
    EXPECT_NEAR(screenPosition(camera, Vector3(1, -4, 0)).x, 800, 1e-3f);
    camera.setFov(60);
    EXPECT_EQ(camera.getFov(), 60);
    // 0.5235988 is 30 degrees in radians, half the new field, so the point is on the top edge only
    // if setFov also rebuilt the screen matrix.
    EXPECT_NEAR(screenPosition(camera, Vector3(1, 0, std::tan(0.5235988f))).y, 200, 1e-3f);

    // The floating-point division 100 / 0 gives infinity. A zero height is therefore accepted
    // without an error, but the aspect ratio is no longer a usable number.
    camera.setViewSize(100, 0, 60);
    EXPECT_TRUE(std::isinf(camera.getAspect()));
}

TEST(Camera, MoveByAndCopy) {
    RandomSource random(36);
    Camera camera = randomCamera(random, false);
    const Camera before = camera;
    camera.moveBy(Vector3(0, 0, 0));
    expectSameCamera(camera, before, 0);

    const Vector3 offset = random.vector(-3, 3);
    camera.moveBy(offset);
    EXPECT_TRUE(nearVector(camera.getPos(), before.getPos() + offset, 0));
    const Vector3 p = randomPointInFront(random, before);
    // Moving the camera and the point by the same offset keeps their difference, so the window
    // position stays put. The tolerance covers the rounding of the two additions.
    const WindowPoint a = screenPosition(before, p), b = screenPosition(camera, p + offset);
    EXPECT_NEAR(a.x, b.x, 1e-2f);
    EXPECT_NEAR(a.y, b.y, 1e-2f);

    const Camera copy(camera);
    expectSameCamera(copy, camera, 0);
    // These are the values that expectSameCamera leaves out, so a copy that missed one of them
    // would otherwise go unnoticed.
    EXPECT_EQ(copy.getFov(), camera.getFov());
    EXPECT_EQ(copy.getZNear(), camera.getZNear());
    EXPECT_EQ(copy.getZFar(), camera.getZFar());
    EXPECT_EQ(copy.getWidth(), camera.getWidth());
    EXPECT_EQ(copy.getHeight(), camera.getHeight());
    EXPECT_EQ(copy.getAspect(), camera.getAspect());
}

TEST(Camera, MirrorShowsTheReflectedWorld) {
    RandomSource random(37);
    for (int i = 0; i < 50; ++i) {
        const Camera original = randomCamera(random, i % 2 == 0);
        const Plane plane{random.unitVector(), random.uniform(-5, 5)};
        Camera mirrored = original;
        mirrored.mirror(plane);
        // A reflection reverses handedness. If the flag stayed the same, the side would be rebuilt
        // pointing the wrong way and the image would be flipped left to right.
        EXPECT_NE(mirrored.isRightHanded(), original.isRightHanded());
        EXPECT_TRUE(hasOrthonormalBasis(mirrored));
        Vector3 reflectedPos = original.getPos();
        plane.reflectPos(reflectedPos);
        EXPECT_TRUE(nearVector(mirrored.getPos(), reflectedPos, 1e-5f));
        // The mirror camera draws the reflection of a point where the original draws the point.
        for (int k = 0; k < 5; ++k) {
            const Vector3 p = randomPointInFront(random, original);
            Vector3 reflected = p;
            plane.reflectPos(reflected);
            const WindowPoint a = screenPosition(original, p),
                              b = screenPosition(mirrored, reflected);
            EXPECT_NEAR(a.x, b.x, 0.05f);
            EXPECT_NEAR(a.y, b.y, 0.05f);
        }
        // Mirroring twice in the same plane is the identity, including the flag, apart from
        // rounding.
        mirrored.mirror(plane);
        expectSameCamera(mirrored, original, 2e-5f);
    }
}

TEST(Camera, TransformCarriesTheViewAlong) {
    RandomSource random(38);
    const Transform identity{Matrix3(1.0f), Vector3(0, 0, 0)};
    for (int i = 0; i < 50; ++i) {
        const Camera original = randomCamera(random, i % 2 == 0);
        Camera same = original;
        same.transform(identity);
        // The tolerance is not zero because transform normalises the directions again, which can
        // change the last bits even for the identity.
        expectSameCamera(same, original, 1e-6f);

        const Transform rigid{Matrix3::rotate(random.unitVector(), random.uniform(-3, 3)),
                              random.vector(-5, 5)};
        Camera moved = original;
        moved.transform(rigid);
        EXPECT_EQ(moved.isRightHanded(), original.isRightHanded()) << "a rotation keeps handedness";
        EXPECT_TRUE(hasOrthonormalBasis(moved));
        for (int k = 0; k < 5; ++k) {
            const Vector3 p = randomPointInFront(random, original);
            const WindowPoint a = screenPosition(original, p),
                              b = screenPosition(moved, rigid.transformPoint(p));
            EXPECT_NEAR(a.x, b.x, 0.05f);
            EXPECT_NEAR(a.y, b.y, 0.05f);
        }

        // A transform that also scales leaves the directions longer than one; the camera makes
        // them unit again and so draws the scaled world as it drew the original.
        const Transform similar{Matrix3::rotate(random.unitVector(), random.uniform(-3, 3)) * 2.5f,
                                random.vector(-5, 5)};
        Camera scaled = original;
        scaled.transform(similar);
        EXPECT_EQ(scaled.isRightHanded(), original.isRightHanded());
        EXPECT_TRUE(hasOrthonormalBasis(scaled));
        for (int k = 0; k < 5; ++k) {
            const Vector3 p = randomPointInFront(random, original);
            const WindowPoint a = screenPosition(original, p),
                              b = screenPosition(scaled, similar.transformPoint(p));
            EXPECT_NEAR(a.x, b.x, 0.05f);
            EXPECT_NEAR(a.y, b.y, 0.05f);
            // Depth scales with the world, so a point at depth 4 moves to depth 10. The offsets
            // along side and up grow by the same 2.5, which is why x and y do not change.
            EXPECT_NEAR(b.depth, 2.5f * a.depth, 1e-4f * b.depth);
        }

        // However small the scale, only a reflection changes the handedness.
        for (float factor : {0.01f, 1e-3f}) {
            // The determinant of a uniform scale is the factor cubed, only 1e-9 for 1e-3, yet
            // still positive. Handedness has to follow its sign, however close to zero it is.
            Camera shrunk = original;
            shrunk.transform(Transform{Matrix3(factor), Vector3(0, 0, 0)});
            Camera translated = original;
            // Scaling about the origin keeps the directions and takes a position p to factor * p,
            // which is a move by p * (factor - 1). For p.x = 10 and factor 0.01 the move is -9.9,
            // ending at 0.1.
            translated.moveBy(original.getPos() * (factor - 1));
            expectSameCamera(shrunk, translated, 1e-5f);
        }

        // A reflecting transform reverses the handedness, which the flag must record.
        Camera reflected = original;
        reflected.transform(Transform{Matrix3::mirrorX(), Vector3(0, 0, 0)});
        EXPECT_NE(reflected.isRightHanded(), original.isRightHanded());
    }
}

TEST(PlaneAndTransform, ReflectAndTransform) {
    const Plane plane{Vector3(0, 0, 1), -2};  // z = 2
    Vector3 p(1, 2, 5), v(1, 2, 5);
    // Both calls change their argument in place. The point at z = 5 is 3 above the plane and ends
    // 3 below it, at -1; the direction ignores the plane's offset, so its z simply changes sign.
    plane.reflectPos(p);
    plane.reflectDir(v);
    EXPECT_TRUE(nearVector(p, Vector3(1, 2, -1), 0));
    EXPECT_TRUE(nearVector(v, Vector3(1, 2, -5), 0));

    // The three vectors are the matrix's columns. For q the result is column 0 minus column 1 plus
    // twice column 2, which is (11, 13, 15); only transformPoint adds the translation, giving (21,
    // 33, 45).
    const Transform t{Matrix3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)),
                      Vector3(10, 20, 30)};
    const Vector3 q(1, -1, 2);
    EXPECT_TRUE(nearVector(t.transformDir(q), Vector3(1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 18), 0));
    EXPECT_TRUE(nearVector(t.transformPoint(q), Vector3(21, 33, 45), 0));
}

TEST(Camera, DegenerateDirectionsGiveNaN) {
    // Zero angles put up along +Z; a transform that flattens Z leaves up parallel to nothing.
    Camera camera(Vector3(0, 0, 0), 0, 0, 0, 60, 0.1f, 100, true);
    // Up becomes the zero vector, and normalising it divides zero by zero. The camera reports no
    // error and substitutes no direction, so callers have to keep such transforms away from it.
    camera.transform(Transform{Matrix3::scale(Vector3(1, 1, 0)), Vector3(0, 0, 0)});
    EXPECT_TRUE(std::isnan(camera.getUpDir().x));
}
