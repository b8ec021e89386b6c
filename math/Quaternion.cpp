/*
 * Converts between quaternions, axis and angle, Euler angles and matrices, and rotates vectors and
 * interpolates with the result. The conversions rely on unit length without checking it. A
 * quaternion and its negative stand for the same rotation, so a trip through a matrix may flip the
 * sign.
 */
#include "math/Quaternion.h"

#include <cstring>

#include "math/SinglePrecision.h"

namespace {

constexpr float halfPi = 1.5707964f;

Matrix3 matrixFromRowMajor(const float* rowMajor) {
    Matrix3 m;
    std::memcpy(m.m, rowMajor, sizeof m.m);
    return m;
}

Quaternion blend(float s1, const Quaternion& p, float s2, const Quaternion& q) {
    return Quaternion(s1 * p.x + s2 * q.x, s1 * p.y + s2 * q.y, s1 * p.z + s2 * q.z,
                      s1 * p.w + s2 * q.w);
}

}  // namespace

// Half the angle, because rotate() applies the quaternion on both sides of v. A quarter turn about
// Z gives about (0, 0, 0.707, 0.707).
Quaternion::Quaternion(float angle, const Vector3& axis) {
    const float s = singleSin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = singleCos(angle * 0.5f);
}

Quaternion::Quaternion(const Matrix3& m) {
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        // For a rotation trace + 1 is 4w^2, so s is 2w, and each difference below is 4w times a
        // component. The identity has trace 3, giving s = 2 and w = 1.
        float s = singleSqrt(trace + 1);
        w = s / 2;
        s = 0.5f / s;
        x = (m[2][1] - m[1][2]) * s;
        y = (m[0][2] - m[2][0]) * s;
        z = (m[1][0] - m[0][1]) * s;
        return;
    }
    // Work from the largest diagonal element, so the square root below is of the largest term.
    int i = 0;
    if (m[0][0] < m[1][1]) {
        i = 1;
    }
    if (m[i][i] < m[2][2]) {
        i = 2;
    }
    // j and k follow i cyclically (i = 1 gives 2 and 0), which keeps the signs of the differences
    // right.
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    float* const v[3] = {&x, &y, &z};
    // The root is twice component i. A half turn about X has diagonal (1, -1, -1), so s = 2, x = 1
    // and the rest 0.
    float s = singleSqrt(m[i][i] - (m[j][j] + m[k][k]) + 1);
    *v[i] = s * 0.5f;
    if (s != 0) {
        s = 0.5f / s;
    }
    w = (m[k][j] - m[j][k]) * s;
    *v[j] = (m[j][i] + m[i][j]) * s;
    *v[k] = (m[k][i] + m[i][k]) * s;
}

Quaternion::Quaternion(const float* rowMajor) : Quaternion(matrixFromRowMajor(rowMajor)) {}

Quaternion::Quaternion(float a, float b, float c) {
    const float ca = singleCos(a / 2), sa = singleSin(a / 2);
    const float cb = singleCos(b / 2), sb = singleSin(b / 2);
    const float cc = singleCos(c / 2), sc = singleSin(c / 2);
    const float cacc = ca * cc, casc = ca * sc, sacc = sa * cc, sasc = sa * sc;
    x = cb * sacc - sb * casc;
    y = cb * sasc + sb * cacc;
    z = cb * casc - sb * sacc;
    w = cb * cacc + sb * sasc;
}

// The scalar part of the product is zero up to rounding and is dropped.
Vector3 Quaternion::rotate(const Vector3& v) const {
    const Quaternion r = (*this * Quaternion(v)) * Quaternion(-x, -y, -z, w);
    return Vector3(r.x, r.y, r.z);
}

Quaternion& Quaternion::computeW() {
    // The root below gives w >= 0: the vector part (0.6, 0, 0) yields 0.8. Rounding can push d
    // past 1, where that root would be NaN; the first branch catches this.
    const float d = x * x + y * y + z * z;
    if (d > 0.9999f) {
        // No room left for a scalar part: make the vector part exactly unit instead.
        const float len = singleSqrt(d);
        x /= len;
        y /= len;
        z /= len;
        w = 0;
    } else {
        w = singleSqrt(1 - d);
    }
    return *this;
}

Matrix3& Quaternion::getMatrix(Matrix3& m) const {
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y - w * z);
    m.m[0][2] = 2 * (x * z + w * y);
    m.m[1][0] = 2 * (x * y + w * z);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z - w * x);
    m.m[2][0] = 2 * (x * z - w * y);
    m.m[2][1] = 2 * (y * z + w * x);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
    return m;
}

// OpenGL, reading these floats column by column, sees the transpose, which is the inverse
// rotation.
void Quaternion::getHomMatrix(float* out) const {
    Matrix3 m;
    getMatrix(m).getHomMatrix(out);
}

// Order matters: rotating by p * q turns by q first, then by p.
Quaternion operator*(const Quaternion& p, const Quaternion& q) {
    return Quaternion(p.y * q.z - p.z * q.y + p.w * q.x + p.x * q.w,
                      p.z * q.x - p.x * q.z + p.w * q.y + p.y * q.w,
                      p.x * q.y - p.y * q.x + p.w * q.z + p.z * q.w,
                      p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

Quaternion slerp(const Quaternion& p, const Quaternion& q, float t) {
    const float cosom = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    if (cosom + 1 > 0.0001f) {
        if (1 - cosom > 0.0001f) {
            // Both tests above keep cosom strictly inside (-1, 1), so the arc cosine is defined
            // and the sine is not zero.
            const float omega = singleAcos(cosom);
            const float k = 1 / singleSin(omega);
            return blend(singleSin((1 - t) * omega) * k, p, singleSin(t * omega) * k, q);
        }
        // Nearly equal: sin(omega) is too small to divide by, and linear is exact enough.
        return blend(1 - t, p, t, q);
    }
    // Nearly opposite: the great circle is undefined, so pass through a perpendicular quaternion.
    const Quaternion perpendicular(-q.y, q.x, -q.w, q.z);
    return blend(singleSin((1 - t) * halfPi), p, singleSin(t * halfPi), perpendicular);
}
