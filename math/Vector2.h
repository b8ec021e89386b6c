#pragma once

#include "math/SinglePrecision.h"

// Two packed floats, handed to float-array calls through the pointer conversion.
class Vector2 {
  public:
    float x, y;

    // Constant-initialised, like Vector3's constants.
    static const Vector2 zero;
    static const Vector2 one;

    // Leaves the components uninitialised.
    Vector2() = default;
    constexpr Vector2(float px, float py) : x(px), y(py) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    Vector2& operator*=(float f) {
        x *= f;
        y *= f;
        return *this;
    }

    float lengthSq() const { return x * x + y * y; }
    float length() const { return singleSqrt(lengthSq()); }

    // A vector of length len in a direction drawn from rand(), two values per attempt.
    static Vector2 getRandomVector(float len);
};
