// Elementary functions are evaluated in double and rounded once to float. Each check below runs
// over enough arguments that the float overloads of <cmath>, which round differently for a few
// percent of arguments, would be caught; the count of such arguments is asserted first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MathTestHelpers.h"
#include "math/Camera.h"
#include "math/Matrix3.h"
#include "math/Quaternion.h"

namespace {

// The cast selects the double overload. Widening the argument is exact, so it adds no error of its
// own.
float roundedCos(float x) {
    return float(std::cos(double(x)));
}
float roundedSin(float x) {
    return float(std::sin(double(x)));
}
float roundedTan(float x) {
    return float(std::tan(double(x)));
}
float roundedAcos(float x) {
    return float(std::acos(double(x)));
}

std::vector<float> angles(unsigned seed, float lo, float hi, int count) {
    // A local source makes the list depend only on the arguments, not on what other tests have
    // drawn.
    RandomSource random(seed);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out.push_back(random.uniform(lo, hi));
    }
    return out;
}

template <typename FloatForm, typename RoundedForm>
int countDistinguishing(const std::vector<float>& args, FloatForm floatForm, RoundedForm rounded) {
    int n = 0;
    for (float a : args) {
        // The comparison is a bool, so each differing argument adds 1.
        n += floatForm(a) != rounded(a);
    }
    return n;
}

}  // namespace

TEST(SinglePrecision, RotationsUseRoundedSineAndCosine) {
    const std::vector<float> args = angles(51, -20, 20, 5000);
    // Without such an argument the exact checks below could not tell the two forms apart, so the
    // test stops here. The lambda picks the float overload, which the overloaded name alone could
    // not do.
    ASSERT_GT(countDistinguishing(
                  args, [](float a) { return std::cos(a); }, roundedCos),
              0);
    ASSERT_GT(countDistinguishing(
                  args, [](float a) { return std::sin(a); }, roundedSin),
              0);
    for (float a : args) {
        const Matrix3 z = Matrix3::rotateZ(a);
        ASSERT_EQ(z[0][0], roundedCos(a)) << a;
        ASSERT_EQ(z[0][1], roundedSin(a)) << a;
        const Matrix3 x = Matrix3::rotateX(a);
        ASSERT_EQ(x[1][1], roundedCos(a)) << a;
        ASSERT_EQ(x[1][2], roundedSin(a)) << a;
        // The unit Z axis leaves the sine unscaled, so z holds the sine of the half angle.
        const Quaternion q(a, Vector3(0, 0, 1));
        ASSERT_EQ(q.w, roundedCos(a * 0.5f)) << a;
        ASSERT_EQ(q.z, roundedSin(a * 0.5f)) << a;
    }
}

TEST(SinglePrecision, CameraUsesRoundedTangent) {
    const std::vector<float> fovs = angles(52, 10, 150, 3000);
    ASSERT_GT(countDistinguishing(
                  fovs, [](float f) { return std::tan(f * 1.5707964f / 180); },
                  [](float f) { return roundedTan(f * 1.5707964f / 180); }),
              0);
    for (float fov : fovs) {
        const Camera camera(Vector3(0, 0, 0), 0, 0, 0, fov, 0.1f, 100, true);
        // For fov = 90 the tangent's argument is about 0.7854, so c is about 1 and the element
        // checked below is about 240.
        const float c = 1 / roundedTan(fov * 1.5707964f / 180);
        // Looking along +X with up +Z, row 1's z element is c * 0.5 * height exactly.
        ASSERT_EQ(camera.getScreenMatrix()[1][2], (0 + c * 1) * 0.5f * 480) << fov;
    }
}

TEST(SinglePrecision, SlerpUsesRoundedArcCosine) {
    RandomSource random(53);
    int checked = 0, distinguishing = 0;
    while (checked < 3000) {
        const Quaternion p = random.unitQuaternion(), q = random.unitQuaternion();
        const float cosom = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
        // Nearly equal or opposite inputs make slerp use weights that need no arc cosine. A cosom
        // of 0.99995, for instance, leaves 0.00005 and is skipped.
        if (cosom + 1 <= 0.0001f || 1 - cosom <= 0.0001f) {
            continue;
        }
        ++checked;
        // Counted during the loop because the arguments come from the pairs drawn here, so the
        // check on the count has to wait until the end.
        distinguishing += std::acos(cosom) != roundedAcos(cosom);
        const float t = random.uniform(0, 1);
        const float omega = roundedAcos(cosom), k = 1 / roundedSin(omega);
        // The weights multiply by k instead of dividing by the sine, since the exact comparison
        // depends on the same roundings. At t = 0 they are about 1 and 0.
        const float s1 = roundedSin((1 - t) * omega) * k, s2 = roundedSin(t * omega) * k;
        const Quaternion s = slerp(p, q, t);
        ASSERT_EQ(s.x, s1 * p.x + s2 * q.x);
        ASSERT_EQ(s.w, s1 * p.w + s2 * q.w);
    }
    EXPECT_GT(distinguishing, 0);
}
