#pragma once

#include <cstddef>

#include "math/SinglePrecision.h"

// Three packed floats: an array of Vector3 is a float array with stride 3, and a single vector can
// be handed to any call that takes three consecutive floats.
class Vector3 {
  public:
    float x, y, z;

    // Constant-initialised (the constructor is constexpr), so they hold their values even for
    // code that runs during other files' static construction.
    static const Vector3 zero;
    static const Vector3 one;

    // Leaves the components uninitialised, so arrays of vectors cost nothing to declare.
    Vector3() = default;
    constexpr Vector3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    // ptrdiff_t matches the built-in subscript of the pointer conversion, so v[i] is never
    // ambiguous.
    float& operator[](std::ptrdiff_t i) { return (&x)[i]; }
    const float& operator[](std::ptrdiff_t i) const { return (&x)[i]; }

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    Vector3 operator-() const { return Vector3(-x, -y, -z); }

    Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // A true division per component: x / f can differ from x * (1 / f) in the last bit.
    Vector3& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    float lengthSq() const { return x * x + y * y + z * z; }
    float length() const { return singleSqrt(lengthSq()); }

    // No guard against zero length: the caller knows its vector is non-zero.
    Vector3& normalize() { return *this /= length(); }

    // A component below lo becomes lo; only one not below lo is compared with hi.
    Vector3& clamp(float lo, float hi);

    // A vector of length len in a direction drawn from rand(), three values per attempt.
    static Vector3 getRandomVector(float len);
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3 operator*(const Vector3& a, float f) {
    return Vector3(a.x * f, a.y * f, a.z * f);
}
inline Vector3 operator*(float f, const Vector3& a) {
    return Vector3(a.x * f, a.y * f, a.z * f);
}

inline float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
