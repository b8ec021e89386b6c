/*
 * Checks Matrix3 against references worked out separately in double precision: a rotation formula,
 * a determinant and a product. The conventions pinned down are that constructor vectors are
 * columns, indexing selects a row, vectors multiply from the right, and rotation builders turn by
 * the negative angle. A tolerance of 0 is used where both sides must round alike, and a small one
 * where they take different routes. Tests with random input seed their own RandomSource, so they
 * do not depend on the order in which tests run.
 */
#include "math/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "MathTestHelpers.h"

static_assert(sizeof(Matrix3) == 36, "Matrix3 is nine packed floats");
static_assert(std::is_trivially_default_constructible<Matrix3>::value, "plain value");
static_assert(std::is_trivially_copyable<Matrix3>::value, "plain value");

namespace {

Matrix3 randomMatrix(RandomSource& random) {
    return Matrix3(random.vector(-2, 2), random.vector(-2, 2), random.vector(-2, 2));
}

// Textbook (counter-clockwise) rotation of v about a unit axis by angle, in double precision.
Vector3 rodrigues(const Vector3& axis, double angle, const Vector3& v) {
    // The result is v cos(angle) + (k x v) sin(angle) + k (k . v)(1 - cos(angle)). Turning (1, 0,
    // 0) by 90 degrees about Z has k . v = 0 and k x v = (0, 1, 0), which gives (0, 1, 0). The
    // axis must have unit length, or the last two terms are scaled wrongly.
    const double c = std::cos(angle), s = std::sin(angle);
    const double k[3] = {axis.x, axis.y, axis.z}, p[3] = {v.x, v.y, v.z};
    const double kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
    const double kxp[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2],
                           k[0] * p[1] - k[1] * p[0]};
    double r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = p[i] * c + kxp[i] * s + k[i] * kp * (1 - c);
    }
    return Vector3(float(r[0]), float(r[1]), float(r[2]));
}

double detInDouble(const Matrix3& a) {
    // Elements are widened before they are multiplied; the product of two floats is exact in
    // double, so rounding starts only at the subtractions and the outer products.
    auto e = [&](int r, int c) { return double(a[r][c]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

Matrix3 productInDouble(const Matrix3& a, const Matrix3& b) {
    Matrix3 p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                // The cast on one factor makes the whole multiplication double. Without it the
                // product would be rounded to float before it reached the sum.
                sum += double(a[r][k]) * b[k][c];
            }
            p[r][c] = float(sum);
        }
    }
    return p;
}

}  // namespace

TEST(Matrix3, DefaultConstructionLeavesElementsUntouched) {
    EXPECT_TRUE(defaultConstructionKeepsBytes<Matrix3>());
}

TEST(Matrix3, ConstructorsAndRowAccess) {
    // Each argument is a column while [] picks a row, so columns[0] reads 1, 4, 7.
    const Matrix3 columns(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(columns[r][0], float(r + 1));
        EXPECT_EQ(columns[r][1], float(r + 4));
        EXPECT_EQ(columns[r][2], float(r + 7));
    }
    // Row 0's pointer is the whole matrix as nine row-major floats.
    const float* flat = columns[0];
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(flat[i], columns.m[i / 3][i % 3]);
    }
    // This compares addresses, not values: row 2 starts six floats after row 0 in the same
    // storage.
    EXPECT_EQ(columns[2], flat + 6);

    const Matrix3 scalar(2.5f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(scalar[r][c], r == c ? 2.5f : 0.0f);
        }
    }
    Matrix3 writable = scalar;
    writable[1][2] = -4;
    EXPECT_EQ(writable.m[1][2], -4);
}

TEST(Matrix3, BuildersMatchTheirDefinitions) {
    EXPECT_TRUE(nearMatrix(Matrix3::identity(), Matrix3(1.0f), 0));
    // Zero angles can be checked exactly because cos(0) is 1 and sin(0) is 0 without rounding.
    EXPECT_TRUE(nearMatrix(Matrix3::rotateEuler(0, 0, 0), Matrix3(1.0f), 0));
    EXPECT_TRUE(nearMatrix(Matrix3::scale(Vector3(2, 3, 4)),
                           Matrix3(Vector3(2, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 4)), 0));
    const Matrix3 mirrors[] = {Matrix3::mirrorX(), Matrix3::mirrorY(), Matrix3::mirrorZ()};
    for (int axis = 0; axis < 3; ++axis) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Only the diagonal element of the mirrored axis is negative; mirrorY, for
                // example, is diag(1, -1, 1).
                const float expected = r != c ? 0.0f : r == axis ? -1.0f : 1.0f;
                EXPECT_EQ(mirrors[axis][r][c], expected) << axis << r << c;
            }
        }
    }
}

TEST(Matrix3, RotationBuildersTurnByTheNegativeAngle) {
    const float angles[] = {0.0f, 0.3f, -1.2f, 2.0f, 3.14159f, 5.5f};
    const Vector3 axes[] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    RandomSource random(11);
    for (float a : angles) {
        // At a = pi / 2 the X axis goes to -Y, which is the clockwise turn seen from +Z.
        EXPECT_TRUE(nearVector(Matrix3::rotateZ(a) * Vector3(1, 0, 0),
                               Vector3(std::cos(a), -std::sin(a), 0), 1e-6f));
        EXPECT_TRUE(nearVector(Matrix3::rotateX(a) * Vector3(0, 1, 0),
                               Vector3(0, std::cos(a), -std::sin(a)), 1e-6f));
        // The general builder reduces to the single-axis ones exactly.
        EXPECT_TRUE(nearMatrix(Matrix3::rotate(axes[0], a), Matrix3::rotateX(a), 0));
        EXPECT_TRUE(nearMatrix(Matrix3::rotate(axes[1], a), Matrix3::rotateY(a), 0));
        EXPECT_TRUE(nearMatrix(Matrix3::rotate(axes[2], a), Matrix3::rotateZ(a), 0));

        for (int i = 0; i < 20; ++i) {
            const Vector3 axis = random.unitVector(), v = random.vector(-3, 3);
            // The reference turns counter-clockwise, so it gets -a to match the builder.
            EXPECT_TRUE(nearVector(Matrix3::rotate(axis, a) * v, rodrigues(axis, -a, v), 1e-5f));
        }
        for (const Vector3& axis : axes) {
            const Vector3 v = random.vector(-3, 3);
            // Each entry of axes has a single nonzero component, so the first nonzero test
            // identifies the matching builder.
            const Matrix3 single = axis.x   ? Matrix3::rotateX(a)
                                   : axis.y ? Matrix3::rotateY(a)
                                            : Matrix3::rotateZ(a);
            EXPECT_TRUE(nearVector(single * v, rodrigues(axis, -a, v), 1e-5f));
        }
    }
}

TEST(Matrix3, RotateEulerTurnsTheViewAxisAsDocumented) {
    RandomSource random(12);
    for (int i = 0; i < 100; ++i) {
        const float yaw = random.uniform(-3, 3), pitch = random.uniform(-3, 3),
                    roll = random.uniform(-3, 3);
        const Matrix3 r = Matrix3::rotateEuler(yaw, pitch, roll);
        // Pitch does not appear in the expected vector. Yaw takes X to (cos yaw, 0, sin yaw), and
        // roll then turns the first component within the XY plane and leaves Z alone.
        EXPECT_TRUE(nearVector(
            r * Vector3(1, 0, 0),
            Vector3(std::cos(yaw) * std::cos(roll), -std::cos(yaw) * std::sin(roll), std::sin(yaw)),
            1e-6f));
        // Pitch is applied first, about X, so it leaves X alone and turns Y and Z within its plane.
        const Vector3 v = random.vector(-1, 1);
        // The innermost call acts first, so the order is pitch about X, yaw about Y, roll about Z,
        // each with its angle negated.
        const Vector3 expected =
            rodrigues(Vector3(0, 0, 1), -roll,
                      rodrigues(Vector3(0, 1, 0), -yaw, rodrigues(Vector3(1, 0, 0), -pitch, v)));
        EXPECT_TRUE(nearVector(r * v, expected, 1e-5f));
    }
}

TEST(Matrix3, ElementwiseOperators) {
    RandomSource random(13);
    const Matrix3 a = randomMatrix(random), b = randomMatrix(random);
    const Matrix3 sum = a + b, difference = a - b, scaled = a * 3.0f, scaledLeft = 3.0f * a;
    Matrix3 inPlace = a;
    // Comparing addresses shows that the compound operator returns the receiver itself and not a
    // copy.
    EXPECT_EQ(&(inPlace += b), &inPlace);
    EXPECT_TRUE(nearMatrix(inPlace, sum, 0));
    EXPECT_EQ(&(inPlace -= b), &inPlace);
    Matrix3 divided = a;
    EXPECT_EQ(&(divided /= 3.0f), &divided);
    Matrix3 multiplied = a;
    EXPECT_EQ(&(multiplied *= 3.0f), &multiplied);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sum[r][c], a[r][c] + b[r][c]);
            EXPECT_EQ(difference[r][c], a[r][c] - b[r][c]);
            EXPECT_EQ(scaled[r][c], a[r][c] * 3.0f);
            EXPECT_EQ(scaledLeft[r][c], a[r][c] * 3.0f);
            EXPECT_EQ(multiplied[r][c], a[r][c] * 3.0f);
            EXPECT_EQ(divided[r][c], a[r][c] / 3.0f) << "a division per element";
            // In float, (a + b) - b need not give back a, so the expected value repeats both
            // roundings instead of using a.
            EXPECT_EQ(inPlace[r][c], (a[r][c] + b[r][c]) - b[r][c]);
        }
    }
}

TEST(Matrix3, ProductsComposeMaps) {
    RandomSource random(14);
    for (int i = 0; i < 100; ++i) {
        const Matrix3 a = randomMatrix(random), b = randomMatrix(random);
        const Vector3 v = random.vector(-2, 2);
        const Matrix3 ab = a * b;
        EXPECT_TRUE(nearMatrix(ab, productInDouble(a, b), 1e-5f));
        // The two sides round at different points and the values are larger here: with inputs up
        // to 2 in size, elements of ab can reach 12 and components of ab * v can reach 72. Hence
        // the wider tolerance than for the product alone.
        EXPECT_TRUE(nearVector(ab * v, a * (b * v), 1e-4f));
        Vector3 rows(0, 0, 0);
        for (int r = 0; r < 3; ++r) {
            rows[r] = a[r][0] * v.x + a[r][1] * v.y + a[r][2] * v.z;
        }
        // The tolerance of 0 requires the operator to round as the left-to-right sum above does.
        EXPECT_TRUE(nearVector(a * v, rows, 0)) << "M * v takes row dot products";

        Matrix3 receiver = a;
        EXPECT_EQ(&(receiver *= b), &receiver);
        EXPECT_TRUE(nearMatrix(receiver, ab, 0)) << "the receiver is the left factor";
    }
}

TEST(Matrix3, MultiplyAssignWithItselfSquares) {
    RandomSource random(15);
    for (int i = 0; i < 50; ++i) {
        const Matrix3 a = randomMatrix(random);
        Matrix3 squared = a;
        // The receiver is also the argument. If the operator overwrote elements while still
        // reading its operand, later sums would mix old and new values.
        squared *= squared;
        EXPECT_TRUE(nearMatrix(squared, a * a, 0));
        EXPECT_TRUE(nearMatrix(squared, productInDouble(a, a), 1e-5f));
    }
}

TEST(Matrix3, DeterminantInverseAndTranspose) {
    RandomSource random(16);
    int tested = 0;
    // Only accepted matrices are counted, so 200 are checked however many are skipped.
    while (tested < 200) {
        const Matrix3 a = randomMatrix(random);
        const double d = detInDouble(a);
        if (std::abs(d) < 0.5) {
            continue;  // keep the round trip well conditioned
        }
        ++tested;
        // The allowed error grows with the determinant: 2e-5 at |d| = 1, but 1.1e-4 at |d| = 10.
        EXPECT_NEAR(a.det(), d, 1e-5 * (1 + std::abs(d)));
        Matrix3 inverse = a;
        EXPECT_EQ(&inverse.invert(), &inverse);
        // Both products are checked, so the result must act as a left inverse and as a right
        // inverse.
        EXPECT_TRUE(nearMatrix(inverse * a, Matrix3(1.0f), 2e-4f));
        EXPECT_TRUE(nearMatrix(a * inverse, Matrix3(1.0f), 2e-4f));
        EXPECT_NEAR(inverse.det() * a.det(), 1, 1e-4);

        Matrix3 transposed = a;
        EXPECT_EQ(&transposed.transpose(), &transposed);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(transposed[r][c], a[c][r]);
            }
        }
        // transpose works in place, so this second call undoes the first. It only moves elements,
        // so the match is exact.
        EXPECT_TRUE(nearMatrix(transposed.transpose(), a, 0));
    }

    Matrix3 rotation = Matrix3::rotate(random.unitVector(), 0.7f);
    Matrix3 transposed = rotation;
    // Both calls modify their objects, so each needs its own copy of the rotation; the order in
    // which the arguments are evaluated then makes no difference.
    EXPECT_TRUE(nearMatrix(rotation.invert(), transposed.transpose(), 1e-6f))
        << "a rotation's inverse is its transpose";
}

TEST(Matrix3, InverseDividesEachCofactorByTheDeterminant) {
    // diag(1, 1, x) has determinant x and cofactors x, x, 1, so its inverse is diag(1, 1, 1 / x)
    // exactly when each cofactor is divided by x. Multiplying by 1 / x instead turns x / x into
    // x * (1 / x), which is not 1 for some x; use such an x.
    float x = 0;
    // The search stops at the first whole number whose reciprocal does not multiply back to 1 in
    // float. If there is none, x stays 0.
    for (float candidate = 2; candidate < 1000; candidate += 1) {
        if (candidate * (1 / candidate) != 1) {
            x = candidate;
            break;
        }
    }
    // A fatal assertion, because with x = 0 the matrix below would be singular and the comparison
    // meaningless.
    ASSERT_NE(x, 0) << "no distinguishing value found";
    Matrix3 a = Matrix3::scale(Vector3(1, 1, x));
    a.invert();
    EXPECT_TRUE(nearMatrix(a, Matrix3::scale(Vector3(1, 1, 1 / x)), 0)) << "x = " << x;
}

TEST(Matrix3, SingularMatrixInvertsToNonFiniteElements) {
    // The second column is twice the first. The small whole numbers make the determinant exact: 1
    // * (4 * 5 - 1 * 6) - 2 * (2 * 5 - 1 * 3) = 14 - 14 = 0. The cofactor 14 is not zero, so
    // dividing it by the determinant gives an infinity.
    Matrix3 singular(Vector3(1, 2, 3), Vector3(2, 4, 6), Vector3(0, 1, 5));
    EXPECT_EQ(singular.det(), 0);
    singular.invert();
    bool allFinite = true;
    for (int i = 0; i < 9; ++i) {
        allFinite = allFinite && std::isfinite(singular[i / 3][i % 3]);
    }
    EXPECT_FALSE(allFinite);
}

TEST(Matrix3, HomogeneousExportPadsRowsAndPlacesTranslation) {
    const Matrix3 a(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    float out[16], withTranslation[16];
    // The sentinel exposes an element that the call leaves unwritten, including those that are
    // expected to be 0.
    for (float& f : out) {
        f = -99;
    }
    a.getHomMatrix(out);
    a.getHomMatrix(withTranslation, Vector3(10, 20, 30));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(out[4 * r + c], a[r][c]);
            EXPECT_EQ(withTranslation[4 * r + c], a[r][c]);
        }
        // In the 4 by 4 layout, index 4 * r + 3 ends row r, and 12 to 14 begin the last row. The
        // translation therefore sits in the last row, while the fourth column holds 0, 0, 0, 1.
        EXPECT_EQ(out[4 * r + 3], 0);
        EXPECT_EQ(withTranslation[4 * r + 3], 0);
        EXPECT_EQ(out[12 + r], 0);
        EXPECT_EQ(withTranslation[12 + r], 10.0f * (r + 1));
    }
    EXPECT_EQ(out[15], 1);
    EXPECT_EQ(withTranslation[15], 1);
    // A null destination is ignored rather than written through.
    a.getHomMatrix(nullptr);
    a.getHomMatrix(nullptr, Vector3(1, 2, 3));
}
