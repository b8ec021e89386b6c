/*
 * Checks the vector types for memory layout, constants, arithmetic, geometry, clamping and random
 * draws. Comparisons are exact where the inputs avoid rounding or where the rounding itself is
 * being tested; the randomised geometry checks scale their tolerances with the inputs. The
 * random-vector tests share the C library's global rand stream, so they reseed it before each
 * replay. Comparing the next rand value after two replays shows whether both consumed the same
 * number of draws. The reference functions must therefore keep the order of draws and the rounding
 * steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "MathTestHelpers.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

// The layouts that float-array callers such as glUniform3fv rely on.
static_assert(sizeof(Vector2) == 8, "Vector2 is two packed floats");
static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");
static_assert(sizeof(Vector4) == 16, "Vector4 is four packed floats");
static_assert(std::is_trivially_default_constructible<Vector2>::value, "plain value");
static_assert(std::is_trivially_default_constructible<Vector3>::value, "plain value");
static_assert(std::is_trivially_default_constructible<Vector4>::value, "plain value");
static_assert(std::is_trivially_copyable<Vector3>::value, "plain value");
// Standard layout guarantees that a Vector3 and its first member share an address.
static_assert(std::is_standard_layout<Vector3>::value, "plain value");

TEST(Vector, DefaultConstructionLeavesComponentsUntouched) {
    EXPECT_TRUE(defaultConstructionKeepsBytes<Vector2>());
    EXPECT_TRUE(defaultConstructionKeepsBytes<Vector3>());
    EXPECT_TRUE(defaultConstructionKeepsBytes<Vector4>());
}

TEST(Vector, FloatPointerAndIndexSeeConsecutiveComponents) {
    Vector3 v(1.5f, -2.5f, 3.25f);
    float* p = v;
    // The conversion must yield the vector's own storage, not a copy, or writes through the
    // pointer would be lost.
    EXPECT_EQ(p, &v.x);
    EXPECT_EQ(p[1], -2.5f);
    EXPECT_EQ(p[2], 3.25f);
    v[1] = 7;
    EXPECT_EQ(v.y, 7);
    const Vector3 packed[2] = {Vector3(1, 2, 3), Vector3(4, 5, 6)};
    const float* flat = packed[0];
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(flat[i], float(i + 1)) << "an array of vectors is a float array of stride 3";
    }
    const Vector4 q(1, 2, 3, 4);
    const float* qp = q;
    EXPECT_EQ(qp[3], 4);
    const Vector2 t(8, 9);
    const float* tp = t;
    EXPECT_EQ(tp[1], 9);
}

namespace {
// Copied during this file's static construction, which the linker may run before the library's.
const Vector3 oneSeenAtStaticConstruction = Vector3::one;
const Vector2 oneSeenAtStaticConstruction2 = Vector2::one;
}  // namespace

TEST(Vector, ConstantsHoldTheirValues) {
    // Static storage is zeroed before any dynamic initialisation, so a constant that was set too
    // late would have been copied as zeros.
    EXPECT_TRUE(nearVector(oneSeenAtStaticConstruction, Vector3(1, 1, 1), 0));
    EXPECT_EQ(oneSeenAtStaticConstruction2.x, 1);
    EXPECT_EQ(oneSeenAtStaticConstruction2.y, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Vector3::zero[i], 0);
        EXPECT_EQ(Vector3::one[i], 1);
    }
    EXPECT_EQ(Vector2::zero.x, 0);
    EXPECT_EQ(Vector2::zero.y, 0);
    EXPECT_EQ(Vector2::one.x, 1);
    EXPECT_EQ(Vector2::one.y, 1);
}

TEST(Vector, ArithmeticOperators) {
    // These values and their sums and products are exact in binary, so the checks can use a
    // tolerance of 0.
    const Vector3 a(1, -2, 4), b(0.5f, 3, -1);
    EXPECT_TRUE(nearVector(a + b, Vector3(1.5f, 1, 3), 0));
    EXPECT_TRUE(nearVector(a - b, Vector3(0.5f, -5, 5), 0));
    EXPECT_TRUE(nearVector(-a, Vector3(-1, 2, -4), 0));
    EXPECT_TRUE(nearVector(a * 2.5f, Vector3(2.5f, -5, 10), 0));
    EXPECT_TRUE(nearVector(2.5f * a, Vector3(2.5f, -5, 10), 0));
    Vector3 c = a;
    EXPECT_EQ(&(c += b), &c);
    EXPECT_TRUE(nearVector(c, a + b, 0));
    EXPECT_EQ(&(c -= b), &c);
    // Subtracting b gives back a exactly only because a + b did not round for these values.
    EXPECT_TRUE(nearVector(c, a, 0));
    EXPECT_EQ(&(c *= -3), &c);
    EXPECT_TRUE(nearVector(c, Vector3(-3, 6, -12), 0));
    Vector2 d(3, -4);
    EXPECT_EQ(&(d *= 0.5f), &d);
    EXPECT_EQ(d.x, 1.5f);
    EXPECT_EQ(d.y, -2);
}

TEST(Vector, DivisionIsPerComponentNotByReciprocal) {
    // x / 3 and x * (1 / 3) differ in the last bit for some x; use such an x so the result shows
    // which of the two forms ran.
    float f = 3, value = 0;
    // The quotient rounds once, while the reciprocal form rounds twice, first for 1 / f and then
    // for the product. The search takes the first whole number where the two disagree.
    for (float candidate = 1; candidate < 1000; candidate += 1) {
        if (candidate / f != candidate * (1 / f)) {
            value = candidate;
            break;
        }
    }
    // A fatal assertion, since with value still 0 both forms would give 0 and the checks would
    // prove nothing.
    ASSERT_NE(value, 0) << "no distinguishing value found";
    Vector3 v(value, value, value);
    v /= f;
    EXPECT_EQ(v.x, value / f);
    EXPECT_EQ(v.y, value / f);
    EXPECT_EQ(v.z, value / f);

    // normalize divides too: an axis vector becomes the exact unit vector even where
    // len * (1 / len) is not 1.
    float len = 0;
    for (float candidate = 2; candidate < 1000; candidate += 1) {
        if (candidate * (1 / candidate) != 1) {
            len = candidate;
            break;
        }
    }
    ASSERT_NE(len, 0) << "no distinguishing length found";
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 u(0, 0, 0), unit(0, 0, 0);
        // With one nonzero component the squared length is len * len. For whole numbers below 1000
        // that is under 2^24 and so exact in float, and the root is exactly len. Dividing len by
        // itself then gives exactly 1.
        u[axis] = len;
        unit[axis] = 1;
        EXPECT_TRUE(nearVector(u.normalize(), unit, 0)) << "length " << len;
    }
}

TEST(Vector, LengthDotCrossAndNormalize) {
    const Vector3 v(2, -3, 6);
    // The squares are 4, 9 and 36, which sum to 49, so the length is exactly 7.
    EXPECT_EQ(v.lengthSq(), 49);
    EXPECT_EQ(v.length(), 7);
    EXPECT_EQ(Vector2(3, 4).lengthSq(), 25);
    EXPECT_EQ(Vector2(3, 4).length(), 5);
    EXPECT_EQ(dot(Vector3(1, 2, 3), Vector3(-4, 5, 0.5f)), 7.5f);

    struct CrossCase {
        Vector3 a, b, expected;
    };
    // The cyclic pairs X x Y, Z x X and Y x Z give the positive third axis, and the swapped pair Y
    // x X gives -Z. The last case is (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3).
    const CrossCase cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const CrossCase& c : cases) {
        EXPECT_TRUE(nearVector(cross(c.a, c.b), c.expected, 0));
    }

    RandomSource random(7);
    for (int i = 0; i < 200; ++i) {
        const Vector3 a = random.vector(-10, 10), b = random.vector(-10, 10);
        const Vector3 n = cross(a, b);
        const float scale = a.length() * b.length();
        // The terms that cancel in this dot product can be as large as |a| * |a| * |b|, so the
        // allowed rounding error scales with that product.
        EXPECT_NEAR(dot(n, a), 0, 1e-5f * scale * a.length());
        EXPECT_NEAR(dot(n, b), 0, 1e-5f * scale * b.length());
        Vector3 u = a;
        EXPECT_EQ(&u.normalize(), &u);
        EXPECT_NEAR(u.length(), 1, 1e-6f);
        // Scaling back by the old length must restore a, which shows that normalize kept the
        // direction.
        EXPECT_TRUE(nearVector(u * a.length(), a, 1e-5f * a.length()));
    }
}

TEST(Vector, NormalizingZeroGivesNaN) {
    Vector3 v(0, 0, 0);
    v.normalize();
    // The length is 0, so each component becomes 0 / 0, which is NaN.
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
}

TEST(Vector, ClampComparesWithHiOnlyWhenNotBelowLo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct ClampCase {
        Vector3 in;
        float lo, hi;
        Vector3 expected;
    };
    // In the last case 0 and 3 are below 5 and become 5 without being compared with 1, while 10 is
    // not below 5 and is cut to 1. Applying the upper bound last would turn all three into 1.
    const ClampCase cases[] = {
        {{-5, 0.5f, 9}, 0, 1, {0, 0.5f, 1}},
        {{0, 1, 2}, 0, 1, {0, 1, 1}},
        // lo above hi: below lo becomes lo, everything else is then compared with hi.
        {{0, 3, 10}, 5, 1, {5, 5, 1}},
    };
    for (const ClampCase& c : cases) {
        Vector3 v = c.in;
        EXPECT_EQ(&v.clamp(c.lo, c.hi), &v);
        EXPECT_TRUE(nearVector(v, c.expected, 0));
    }
    Vector3 withNaN(nan, -1, 2);
    withNaN.clamp(0, 1);
    // NaN is neither below lo nor above hi, so it passes through while its neighbours are still
    // clamped. isnan is needed because nearVector rejects NaN.
    EXPECT_TRUE(std::isnan(withNaN.x));
    EXPECT_EQ(withNaN.y, 0);
    EXPECT_EQ(withNaN.z, 1);
}

namespace {

// The documented draw, written out independently: components r * 2 / RAND_MAX - 1 in double,
// rounded to float, redrawn while the squared length is below 0.0001, then scaled.
float referenceComponent() {
    // The factor 2.0 makes the arithmetic double; an int product could overflow when RAND_MAX is
    // the largest int. A draw of 0 maps to -1 and RAND_MAX maps to 1.
    return float(std::rand() * 2.0 / RAND_MAX - 1);
}

Vector3 referenceRandomVector3(float len) {
    float x, y, z;
    do {
        // Separate statements fix the order in which x, y and z take values from the stream.
        x = referenceComponent();
        y = referenceComponent();
        z = referenceComponent();
    } while (x * x + y * y + z * z < 0.0001f);
    // The sign of len carries into the factor, so a negative length reverses the direction and 0
    // gives a zero vector. The loop above keeps the divisor at about 0.01 or more.
    const float factor = len / std::sqrt(x * x + y * y + z * z);
    return Vector3(x * factor, y * factor, z * factor);
}

Vector2 referenceRandomVector2(float len) {
    float x, y;
    do {
        x = referenceComponent();
        y = referenceComponent();
    } while (x * x + y * y < 0.0001f);
    const float factor = len / std::sqrt(x * x + y * y);
    return Vector2(x * factor, y * factor);
}

}  // namespace

TEST(RandomVector, SeededRunsAreReproducibleAndFollowTheFormula) {
    const float lengths[] = {1, 2.5f, 0.001f, 100};
    std::vector<Vector3> first;
    first.reserve(400);
    std::srand(1234);
    for (int i = 0; i < 400; ++i) {
        first.push_back(Vector3::getRandomVector(lengths[i % 4]));
    }
    // The next value marks the position in the stream, so a later replay that used more or fewer
    // draws shows up.
    const int nextAfterRun = std::rand();

    std::srand(1234);
    for (int i = 0; i < 400; ++i) {
        const Vector3 again = Vector3::getRandomVector(lengths[i % 4]);
        EXPECT_TRUE(nearVector(again, first[i], 0)) << "call " << i;
    }

    // The third replay of the same seed runs the reference, so the stored vectors are compared
    // with the formula and not just with themselves.
    std::srand(1234);
    for (int i = 0; i < 400; ++i) {
        EXPECT_TRUE(nearVector(first[i], referenceRandomVector3(lengths[i % 4]), 0)) << i;
        EXPECT_NEAR(first[i].length(), lengths[i % 4], 1e-6f * lengths[i % 4]);
    }
    EXPECT_EQ(std::rand(), nextAfterRun) << "three rand values per attempt";

    std::srand(99);
    std::vector<Vector2> flat;
    flat.reserve(400);
    for (int i = 0; i < 400; ++i) {
        flat.push_back(Vector2::getRandomVector(lengths[i % 4]));
    }
    const int nextAfterFlat = std::rand();
    std::srand(99);
    for (int i = 0; i < 400; ++i) {
        const Vector2 expected = referenceRandomVector2(lengths[i % 4]);
        EXPECT_EQ(flat[i].x, expected.x) << i;
        EXPECT_EQ(flat[i].y, expected.y) << i;
        EXPECT_NEAR(flat[i].length(), lengths[i % 4], 1e-6f * lengths[i % 4]);
    }
    EXPECT_EQ(std::rand(), nextAfterFlat) << "two rand values per attempt";
}

TEST(RandomVector, NearZeroCandidateIsDrawnAgain) {
    // Find, in a seeded stream, the first triple the draw must reject, then check that the call
    // that meets it consumes a second triple and returns that one.
    const unsigned seed = 5;
    std::srand(seed);
    long rejectedCall = -1;
    // A triple is rejected when it falls in a ball of radius 0.01 inside a cube of side 2, a
    // chance of about 4.19e-6 / 8, or one in 1.9 million. The limit of 40 million leaves ample
    // room to meet one.
    for (long call = 0; call < 40000000 && rejectedCall < 0; ++call) {
        const float x = referenceComponent(), y = referenceComponent(), z = referenceComponent();
        if (x * x + y * y + z * z < 0.0001f) {
            rejectedCall = call;
        }
    }
    ASSERT_GE(rejectedCall, 0) << "the seeded stream holds no near-zero triple";

    std::srand(seed);
    // Each earlier call accepts its first triple and uses three values, so after this loop the
    // stream stands at the rejected triple.
    for (long call = 0; call < rejectedCall; ++call) {
        Vector3::getRandomVector(1);
    }
    const Vector3 v = Vector3::getRandomVector(3);
    const int next = std::rand();

    std::srand(seed);
    // This skips the triples of the earlier calls and the rejected one. With rejectedCall = 2 that
    // is 9 values, and the next triple is the one the call should have returned.
    for (long i = 0; i < 3 * rejectedCall + 3; ++i) {
        std::rand();
    }
    const float x = referenceComponent(), y = referenceComponent(), z = referenceComponent();
    const float factor = 3 / std::sqrt(x * x + y * y + z * z);
    EXPECT_TRUE(nearVector(v, Vector3(x * factor, y * factor, z * factor), 0));
    // Equal next values show that the call used exactly six draws.
    EXPECT_EQ(std::rand(), next);
}

TEST(RandomVector, DirectionsCoverEveryOctantAndLengthSignsWork) {
    std::srand(42);
    int octants[8] = {};
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) {
        const Vector3 v = Vector3::getRandomVector(1);
        // Each positive component sets one bit, and << binds tighter than |. The signs (+, -, +)
        // give 1 | 0 | 4 = 5.
        ++octants[(v.x > 0) | (v.y > 0) << 1 | (v.z > 0) << 2];
    }
    for (int count : octants) {
        // An even spread puts about 1000 of the 8000 draws in each octant, so the limit of 500
        // leaves wide room for chance.
        EXPECT_GT(count, draws / 16) << "components are not drawn from [-1, 1]";
    }

    std::srand(43);
    const Vector3 positive = Vector3::getRandomVector(2);
    // Reseeding gives all three calls the same direction, so only the length argument differs.
    std::srand(43);
    const Vector3 negative = Vector3::getRandomVector(-2);
    std::srand(43);
    const Vector3 zero = Vector3::getRandomVector(0);
    EXPECT_TRUE(nearVector(negative, -positive, 0));
    EXPECT_NEAR(negative.length(), 2, 1e-6f);
    // Components scaled by 0 may come out as -0, which still compares equal to 0.
    EXPECT_TRUE(nearVector(zero, Vector3::zero, 0));
}
