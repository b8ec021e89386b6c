#pragma once

#include "math/Matrix3.h"
#include "math/Vector3.h"

// (x, y, z) is the vector part, w the scalar part; the unit quaternion (axis sin(a/2), cos(a/2))
// turns by +a about the axis, the textbook sense. Its matrix is therefore the transpose of
// Matrix3::rotate(axis, a).
class Quaternion {
  public:
    float x, y, z, w;

    // Leaves the components uninitialised.
    Quaternion() = default;
    constexpr Quaternion(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    // The pure quaternion (v, 0).
    explicit Quaternion(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0) {}
    // The axis is not normalised.
    Quaternion(float angle, const Vector3& axis);
    explicit Quaternion(const Matrix3& m);
    // Nine row-major floats, element (r, c) at 3r + c.
    explicit Quaternion(const float* rowMajor);
    // Rotation about X by a, then about Y by b, then about Z by c: qZ(c) * qY(b) * qX(a).
    Quaternion(float a, float b, float c);

    // Multiplies by the conjugate, not the inverse: a quaternion of norm n scales v by n^2.
    Vector3 rotate(const Vector3& v) const;
    // Completes a unit quaternion from its vector part.
    Quaternion& computeW();
    Matrix3& getMatrix(Matrix3& m) const;
    // The matrix as 16 floats in Matrix3::getHomMatrix's layout; a null out writes nothing.
    void getHomMatrix(float* out) const;
};

// Hamilton product.
Quaternion operator*(const Quaternion& p, const Quaternion& q);

// Spherical interpolation from p (t = 0) to q (t = 1). Neither normalised nor corrected towards the
// shorter path: a negative p.q interpolates the long way round.
Quaternion slerp(const Quaternion& p, const Quaternion& q, float t);
