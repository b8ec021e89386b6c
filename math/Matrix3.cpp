/*
 * Implements the in-place arithmetic, inversion, export and builders of the 3 x 3 matrix. The free
 * sum, difference and scaling operators copy a matrix and apply the compound form to the copy; the
 * product works the other way round, with operator*= calling the free operator and assigning its
 * result. Element-wise work shares one loop helper.
 */
#include "math/Matrix3.h"

#include "math/SinglePrecision.h"

namespace {

Matrix3 fromRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                 float m21, float m22) {
    Matrix3 r;
    r.m[0][0] = m00, r.m[0][1] = m01, r.m[0][2] = m02;
    r.m[1][0] = m10, r.m[1][1] = m11, r.m[1][2] = m12;
    r.m[2][0] = m20, r.m[2][1] = m21, r.m[2][2] = m22;
    return r;
}

// Calls op(element, row, column) for every element of a, in row-major order.
template <typename Op>
Matrix3& eachElement(Matrix3& a, Op op) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            op(a.m[r][c], r, c);
        }
    }
    return a;
}

}  // namespace

Matrix3::Matrix3(float a) : Matrix3(Vector3(a, 0, 0), Vector3(0, a, 0), Vector3(0, 0, a)) {}

Matrix3::Matrix3(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    for (int r = 0; r < 3; ++r) {
        m[r][0] = c0[r];
        m[r][1] = c1[r];
        m[r][2] = c2[r];
    }
}

// b may be the receiver, since each element depends only on its own position: a += a doubles a.
Matrix3& Matrix3::operator+=(const Matrix3& b) {
    return eachElement(*this, [&b](float& e, int r, int c) { e += b.m[r][c]; });
}

Matrix3& Matrix3::operator-=(const Matrix3& b) {
    return eachElement(*this, [&b](float& e, int r, int c) { e -= b.m[r][c]; });
}

// The product goes to a temporary first, so b may be the receiver itself.
Matrix3& Matrix3::operator*=(const Matrix3& b) {
    return *this = *this * b;
}

Matrix3& Matrix3::operator*=(float f) {
    return eachElement(*this, [f](float& e, int, int) { e *= f; });
}

Matrix3& Matrix3::operator/=(float f) {
    return eachElement(*this, [f](float& e, int, int) { e /= f; });
}

// Expands along row 0, with a minus on the middle term.
float Matrix3::det() const {
    return (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * m[0][0] -
           (m[1][0] * m[2][2] - m[1][2] * m[2][0]) * m[0][1] +
           (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * m[0][2];
}

Matrix3& Matrix3::invert() {
    const float d = det();
    // The cofactors are already transposed: element (r, c) belongs to position (c, r), so dividing
    // by d gives the inverse. They and d must be computed before *this is overwritten. The
    // diagonal matrix (2, 4, 5) has d = 40 and cofactors 20, 10, 8, giving 0.5, 0.25, 0.2.
    const Matrix3 cofactors =
        fromRows(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                 m[0][1] * m[1][2] - m[0][2] * m[1][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                 m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                 m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                 m[0][0] * m[1][1] - m[0][1] * m[1][0]);
    *this = cofactors;
    return *this /= d;
}

Matrix3& Matrix3::transpose() {
    // Without the copy, writing (0, 1) would destroy the value that (1, 0) still needs.
    const Matrix3 old = *this;
    return eachElement(*this, [&old](float& e, int r, int c) { e = old.m[c][r]; });
}

void Matrix3::getHomMatrix(float* out) const {
    getHomMatrix(out, Vector3::zero);
}

void Matrix3::getHomMatrix(float* out, const Vector3& t) const {
    if (!out) {
        return;
    }
    // Row 1, for example, fills out[4] to out[6], with 0 in out[7] and t.y in out[13].
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[4 * r + c] = m[r][c];
        }
        out[4 * r + 3] = 0;
        out[12 + r] = t[r];
    }
    out[15] = 1;
}

Matrix3 Matrix3::identity() {
    return Matrix3(1.0f);
}

Matrix3 Matrix3::scale(const Vector3& v) {
    return fromRows(v.x, 0, 0, 0, v.y, 0, 0, 0, v.z);
}

// A quarter turn takes +Y to -Z here, where the textbook rotation gives +Z.
Matrix3 Matrix3::rotateX(float angle) {
    const float c = singleCos(angle), s = singleSin(angle);
    return fromRows(1, 0, 0, 0, c, s, 0, -s, c);
}

Matrix3 Matrix3::rotateY(float angle) {
    const float c = singleCos(angle), s = singleSin(angle);
    return fromRows(c, 0, -s, 0, 1, 0, s, 0, c);
}

Matrix3 Matrix3::rotateZ(float angle) {
    const float c = singleCos(angle), s = singleSin(angle);
    return fromRows(c, s, 0, -s, c, 0, 0, 0, 1);
}

// Rodrigues' formula, transposed. The axis (0, 0, 1) reduces it to rotateZ; an axis of another
// length generally gives a matrix that is no rotation.
Matrix3 Matrix3::rotate(const Vector3& axis, float angle) {
    const float c = singleCos(angle), s = singleSin(angle), k = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    return fromRows(x * x + (1 - x * x) * c, x * y * k + z * s, x * z * k - y * s,  //
                    x * y * k - z * s, y * y + (1 - y * y) * c, y * z * k + x * s,  //
                    x * z * k + y * s, y * z * k - x * s, z * z + (1 - z * z) * c);
}

// On a column vector pitch acts first, then yaw, then roll.
Matrix3 Matrix3::rotateEuler(float yaw, float pitch, float roll) {
    return (rotateZ(roll) * rotateY(yaw)) * rotateX(pitch);
}

// Like the other two mirrors it has determinant -1, so it swaps the handedness of a basis.
Matrix3 Matrix3::mirrorX() {
    return fromRows(-1, 0, 0, 0, 1, 0, 0, 0, 1);
}
Matrix3 Matrix3::mirrorY() {
    return fromRows(1, 0, 0, 0, -1, 0, 0, 0, 1);
}
Matrix3 Matrix3::mirrorZ() {
    return fromRows(1, 0, 0, 0, 1, 0, 0, 0, -1);
}

Matrix3 operator+(const Matrix3& a, const Matrix3& b) {
    return Matrix3(a) += b;
}
Matrix3 operator-(const Matrix3& a, const Matrix3& b) {
    return Matrix3(a) -= b;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Row r of a times column c of b, so (a * b) * v applies b first. p starts
            // uninitialised, and this assigns each of its elements.
            p.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
        }
    }
    return p;
}

Matrix3 operator*(const Matrix3& a, float f) {
    return Matrix3(a) *= f;
}
Matrix3 operator*(float f, const Matrix3& a) {
    return Matrix3(a) *= f;
}

Vector3 operator*(const Matrix3& a, const Vector3& v) {
    return Vector3(a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
                   a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
                   a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z);
}
