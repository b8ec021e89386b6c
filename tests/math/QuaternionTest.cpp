#include "math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "MathTestHelpers.h"
#include "math/Matrix3.h"

static_assert(sizeof(Quaternion) == 16, "Quaternion is four packed floats");
static_assert(std::is_trivially_default_constructible<Quaternion>::value, "plain value");
static_assert(std::is_trivially_copyable<Quaternion>::value, "plain value");

namespace {

Matrix3 matrixOf(const Quaternion& q) {
    Matrix3 m;
    q.getMatrix(m);
    return m;
}

Matrix3 transposeOf(Matrix3 m) {
    return m.transpose();
}

Matrix3 diagonal(float a, float b, float c) {
    return Matrix3::scale(Vector3(a, b, c));
}

}  // namespace

TEST(Quaternion, DefaultConstructionLeavesComponentsUntouched) {
    EXPECT_TRUE(defaultConstructionKeepsBytes<Quaternion>());
}

TEST(Quaternion, ComponentAndVectorConstructors) {
    const Quaternion q(1, 2, 3, 4);
    EXPECT_TRUE(sameRotation(q, Quaternion(1, 2, 3, 4), 0));
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.w, 4);
    const Quaternion pure(Vector3(5, 6, 7));
    EXPECT_EQ(pure.x, 5);
    EXPECT_EQ(pure.y, 6);
    EXPECT_EQ(pure.z, 7);
    EXPECT_EQ(pure.w, 0);
    // The axis is not normalised: its length scales the vector part.
    const Quaternion scaledAxis(1.0f, Vector3(0, 0, 2));
    EXPECT_FLOAT_EQ(scaledAxis.z, 2 * std::sin(0.5f));
    EXPECT_FLOAT_EQ(scaledAxis.w, std::cos(0.5f));
}

TEST(Quaternion, FromMatrixWorkedValues) {
    struct Case {
        Matrix3 m;
        Quaternion expected;
        float tolerance;
    };
    const Case cases[] = {
        {Matrix3(1.0f), Quaternion(0, 0, 0, 1), 0},
        {diagonal(1, -1, -1), Quaternion(1, 0, 0, 0), 0},
        {diagonal(-1, 1, -1), Quaternion(0, 1, 0, 0), 0},
        {diagonal(-1, -1, 1), Quaternion(0, 0, 1, 0), 0},
        // Any positive trace, however small, takes the scalar-part path: w = sqrt(trace + 1) / 2.
        {Matrix3(0.1f), Quaternion(0, 0, 0, float(std::sqrt(1.3) / 2)), 1e-6f},
        // A trace of 0 or less works from the largest diagonal element, the first of a tie.
        {Matrix3(-0.1f), Quaternion(float(std::sqrt(1.1) / 2), 0, 0, 0), 1e-6f},
    };
    for (const Case& c : cases) {
        const Quaternion q(c.m);
        EXPECT_NEAR(q.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(q.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(q.z, c.expected.z, c.tolerance);
        EXPECT_NEAR(q.w, c.expected.w, c.tolerance);
    }
    // A zero matrix takes the largest-diagonal path with s = 1 and so gives (0.5, 0, 0, 0).
    const Quaternion zero(Matrix3(0.0f));
    EXPECT_EQ(zero.x, 0.5f);
    EXPECT_EQ(zero.w, 0);
}

TEST(Quaternion, MatrixRoundTripGivesPlusOrMinusQ) {
    RandomSource random(21);
    for (int i = 0; i < 2000; ++i) {
        const Quaternion q = random.unitQuaternion();
        const Matrix3 m = matrixOf(q);
        EXPECT_TRUE(sameRotation(Quaternion(m), q, 2e-6f)) << i;
        float flat[9];
        for (int k = 0; k < 9; ++k) {
            flat[k] = m[k / 3][k % 3];
        }
        const Quaternion fromFloats(flat);
        EXPECT_TRUE(sameRotation(fromFloats, Quaternion(m), 0)) << "same algorithm on floats";
    }
    // Half-turns are where the trace is at its lowest and every path of the algorithm is used.
    for (int i = 0; i < 300; ++i) {
        const Quaternion q(3.14159265f, random.unitVector());
        EXPECT_TRUE(sameRotation(Quaternion(matrixOf(q)), q, 2e-6f)) << i;
    }
}

TEST(Quaternion, MatrixIsTheTransposeOfTheMatrixBuilder) {
    const float angles[] = {0.25f, 1, -2, 3};
    RandomSource random(22);
    for (float a : angles) {
        EXPECT_TRUE(nearMatrix(matrixOf(Quaternion(a, Vector3(0, 0, 1))),
                               transposeOf(Matrix3::rotateZ(a)), 1e-6f));
        for (int i = 0; i < 20; ++i) {
            const Vector3 axis = random.unitVector();
            const Quaternion q(a, axis);
            EXPECT_TRUE(nearMatrix(matrixOf(q), transposeOf(Matrix3::rotate(axis, a)), 2e-6f));
            Matrix3 out;
            EXPECT_EQ(&q.getMatrix(out), &out);
            const Vector3 v = random.vector(-2, 2);
            // The positive sense: turning the axis' perpendicular by +a.
            EXPECT_TRUE(nearVector(q.rotate(v), transposeOf(Matrix3::rotate(axis, a)) * v, 1e-5f));
        }
    }
}

TEST(Quaternion, RotateScalesByTheSquaredNorm) {
    RandomSource random(23);
    for (int i = 0; i < 100; ++i) {
        const Quaternion unit = random.unitQuaternion();
        const float n = random.uniform(0.5f, 2);
        const Quaternion scaled(unit.x * n, unit.y * n, unit.z * n, unit.w * n);
        const Vector3 v = random.vector(-2, 2);
        const Vector3 turned = matrixOf(unit) * v;
        EXPECT_TRUE(nearVector(unit.rotate(v), turned, 1e-5f));
        EXPECT_TRUE(nearVector(scaled.rotate(v), turned * (n * n), 1e-4f * n * n));
    }
}

TEST(Quaternion, ProductComposesRotations) {
    // The basis units: i j = k, j k = i, k i = j, i i = -1.
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_TRUE(sameRotation(i * j, k, 0));
    EXPECT_EQ((i * j).z, 1);
    EXPECT_EQ((j * i).z, -1);
    EXPECT_EQ((j * k).x, 1);
    EXPECT_EQ((k * i).y, 1);
    EXPECT_EQ((i * i).w, -1);

    RandomSource random(24);
    for (int n = 0; n < 200; ++n) {
        const Quaternion p = random.unitQuaternion(), q = random.unitQuaternion();
        EXPECT_TRUE(nearMatrix(matrixOf(p * q), matrixOf(p) * matrixOf(q), 1e-5f));
    }
}

TEST(Quaternion, ThreeAnglesApplyXThenYThenZ) {
    RandomSource random(25);
    for (int n = 0; n < 200; ++n) {
        const float a = random.uniform(-3, 3), b = random.uniform(-3, 3), c = random.uniform(-3, 3);
        const Quaternion composed = Quaternion(c, Vector3(0, 0, 1)) *
                                    Quaternion(b, Vector3(0, 1, 0)) *
                                    Quaternion(a, Vector3(1, 0, 0));
        const Quaternion q(a, b, c);
        EXPECT_NEAR(q.x, composed.x, 1e-6f);
        EXPECT_NEAR(q.y, composed.y, 1e-6f);
        EXPECT_NEAR(q.z, composed.z, 1e-6f);
        EXPECT_NEAR(q.w, composed.w, 1e-6f);
    }
}

TEST(Quaternion, ComputeWCompletesAUnitQuaternion) {
    struct Case {
        Quaternion in, expected;
        float tolerance;
    };
    const Case cases[] = {
        {{0, 0, 0, 7}, {0, 0, 0, 1}, 1e-7f},
        {{2, 0, 0, 7}, {1, 0, 0, 0}, 1e-7f},
        {{0, 0.6f, 0, 7}, {0, 0.6f, 0, 0.8f}, 1e-7f},
        {{0, 3, 4, 7}, {0, 0.6f, 0.8f, 0}, 1e-7f},
        // Squared length 0.99994, past the 0.9999 threshold: the vector part is made unit.
        {{0, 0, 0.99997f, 7}, {0, 0, 1, 0}, 2e-7f},
        // Squared length 0.99980, short of it: w completes the unit length.
        {{0.9999f, 0, 0, 7}, {0.9999f, 0, 0, float(std::sqrt(1 - 0.9999 * 0.9999))}, 1e-5f},
    };
    for (const Case& c : cases) {
        Quaternion q = c.in;
        EXPECT_EQ(&q.computeW(), &q);
        EXPECT_TRUE(sameRotation(q, c.expected, c.tolerance));
        EXPECT_GE(q.w, 0);
    }
    RandomSource random(26);
    for (int n = 0; n < 100; ++n) {
        Quaternion q = random.unitQuaternion();
        const float w = std::abs(q.w);
        q.w = -5;
        EXPECT_NEAR(q.computeW().w, w, 1e-3f) << "the vector part fixes |w|";
    }
}

TEST(Quaternion, HomogeneousExportUsesTheMatrixLayout) {
    RandomSource random(27);
    const Quaternion q = random.unitQuaternion();
    float out[16], expected[16];
    q.getHomMatrix(out);
    matrixOf(q).getHomMatrix(expected);
    for (int e = 0; e < 16; ++e) {
        EXPECT_EQ(out[e], expected[e]) << e;
    }
    q.getHomMatrix(nullptr);
}

TEST(Slerp, EndpointsAndPath) {
    RandomSource random(28);
    for (int n = 0; n < 100; ++n) {
        const Quaternion p = random.unitQuaternion(), q = random.unitQuaternion();
        const float cosom = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
        if (std::abs(cosom) > 0.999f) {
            continue;
        }
        const Quaternion at0 = slerp(p, q, 0), at1 = slerp(p, q, 1);
        EXPECT_TRUE(sameRotation(at0, p, 1e-5f));
        EXPECT_TRUE(sameRotation(at1, q, 1e-5f));
        EXPECT_GT(at0.x * p.x + at0.y * p.y + at0.z * p.z + at0.w * p.w, 0) << "p, not -p";
        EXPECT_GT(at1.x * q.x + at1.y * q.y + at1.z * q.z + at1.w * q.w, 0) << "q, not -q";
        // Unit quaternions stay on the unit sphere along the whole arc.
        for (float t = 0.1f; t < 1; t += 0.2f) {
            const Quaternion s = slerp(p, q, t);
            EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w, 1, 1e-5f);
        }
    }

    // About one axis the arc runs through the intermediate angles.
    const Vector3 axis = random.unitVector();
    const Quaternion from(0.4f, axis), to(2.0f, axis);
    EXPECT_TRUE(sameRotation(slerp(from, to, 0.25f), Quaternion(0.8f, axis), 1e-6f));
    // So it does for nearly equal inputs (p.q above 0.9999), where the weights are 1 - t and t.
    const Quaternion near(0.41f, axis);
    ASSERT_LE(1 - (from.x * near.x + from.y * near.y + from.z * near.z + from.w * near.w), 0.0001f);
    for (float t : {0.25f, 0.5f, 0.9f}) {
        EXPECT_TRUE(sameRotation(slerp(from, near, t), Quaternion(0.4f + 0.01f * t, axis), 2e-5f))
            << t;
    }
}

TEST(Slerp, NoShortestPathCorrection) {
    // From the identity to a turn of 300 degrees: p.q < 0, and without the correction the midpoint
    // is the turn of 150 degrees, not of -30.
    const Vector3 axis(0, 0, 1);
    const float turn = 300 * 3.14159265f / 180;
    const Quaternion identity(0, 0, 0, 1), q(turn, axis);
    ASSERT_LT(q.w, 0);
    EXPECT_TRUE(sameRotation(slerp(identity, q, 0.5f), Quaternion(turn / 2, axis), 1e-6f));
}

TEST(Slerp, EqualAndOppositeInputs) {
    RandomSource random(29);
    for (int n = 0; n < 20; ++n) {
        const Quaternion p = random.unitQuaternion();
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            const Quaternion s = slerp(p, p, t);
            EXPECT_NEAR(s.x, p.x, 1e-6f);
            EXPECT_NEAR(s.y, p.y, 1e-6f);
            EXPECT_NEAR(s.z, p.z, 1e-6f);
            EXPECT_NEAR(s.w, p.w, 1e-6f);
        }
        const Quaternion q(-p.x, -p.y, -p.z, -p.w);
        const Quaternion at0 = slerp(p, q, 0), at1 = slerp(p, q, 1);
        EXPECT_NEAR(at0.x, p.x, 1e-7f);
        EXPECT_NEAR(at0.w, p.w, 1e-7f);
        EXPECT_NEAR(at1.x, -q.y, 1e-7f);
        EXPECT_NEAR(at1.y, q.x, 1e-7f);
        EXPECT_NEAR(at1.z, -q.w, 1e-7f);
        EXPECT_NEAR(at1.w, q.z, 1e-7f);
        // In between, the path is the quarter great circle from p to the unit quaternion r
        // perpendicular to it: unit length, at angle t * pi / 2 from p.
        const Quaternion r(-q.y, q.x, -q.w, q.z);
        for (float t : {0.25f, 0.5f, 0.8f}) {
            const Quaternion s = slerp(p, q, t);
            const double angle = t * 3.14159265358979 / 2;
            EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w, 1, 1e-5f) << t;
            EXPECT_NEAR(s.x * p.x + s.y * p.y + s.z * p.z + s.w * p.w, std::cos(angle), 1e-6) << t;
            EXPECT_NEAR(s.x * r.x + s.y * r.y + s.z * r.z + s.w * r.w, std::sin(angle), 1e-6) << t;
        }
    }
}
