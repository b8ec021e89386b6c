/*
 * Support shared by the math tests: a probe for what default construction writes, tolerance
 * comparisons, and a seeded source of inputs. The comparisons return an AssertionResult for use
 * inside EXPECT_TRUE, so a failure prints the values that differ. A tolerance of 0 asks for equal
 * values, though 0 and -0 still match. RandomSource draws from one engine, so the order of its
 * calls decides which values a test sees.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>

#include "math/Matrix3.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

// Default-constructs a T over storage filled with a byte pattern and reports whether every byte is
// still the pattern, i.e. whether default construction left the elements alone.
template <typename T>
bool defaultConstructionKeepsBytes() {
    alignas(T) unsigned char storage[sizeof(T)];
    std::memset(storage, 0xA5, sizeof storage);
    // No parentheses after T: new T() would zero a trivially constructible type, and the pattern
    // would be lost even though no constructor wrote anything.
    T* object = new (storage) T;
    unsigned char after[sizeof(T)];
    std::memcpy(after, object, sizeof after);
    for (unsigned char b : after) {
        if (b != 0xA5) {
            return false;
        }
    }
    return true;
}

inline ::testing::AssertionResult nearVector(const Vector3& actual, const Vector3& expected,
                                             float tolerance) {
    for (int i = 0; i < 3; ++i) {
        // The negated <= makes a NaN difference fail, since a comparison with NaN is false.
        if (!(std::abs(actual[i] - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                   << expected.x << ", " << expected.y << ", " << expected.z << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult nearMatrix(const Matrix3& actual, const Matrix3& expected,
                                             float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (!(std::abs(actual[r][c] - expected[r][c]) <= tolerance)) {
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << ") is " << actual[r][c] << ", expected "
                       << expected[r][c];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A rotation quaternion turns vectors the same as its negation: equal up to sign.
inline ::testing::AssertionResult sameRotation(const Quaternion& a, const Quaternion& b,
                                               float tolerance) {
    // For a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the dot product is -1, so b is flipped and the
    // differences are 0.
    const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
    const float d[4] = {a.x - sign * b.x, a.y - sign * b.y, a.z - sign * b.z, a.w - sign * b.w};
    for (float e : d) {
        if (!(std::abs(e) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                   << ", " << b.y << ", " << b.z << ", " << b.w << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Seeded, so a failure names the same case on every run.
class RandomSource {
  public:
    explicit RandomSource(unsigned seed) : engine(seed) {}

    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }
    Vector3 vector(float lo, float hi) {
        // Separate declarators fix the order of the draws; the evaluation order of function
        // arguments is unspecified.
        const float x = uniform(lo, hi), y = uniform(lo, hi);
        return Vector3(x, y, uniform(lo, hi));
    }
    Vector3 unitVector() {
        // Independent normal components favour no direction, whereas uniform ones would favour the
        // corners of a cube.
        std::normal_distribution<float> gauss;
        Vector3 v;
        do {
            v = Vector3(gauss(engine), gauss(engine), gauss(engine));
        } while (v.lengthSq() < 1e-6f);
        return v.normalize();
    }
    Quaternion unitQuaternion() {
        std::normal_distribution<double> gauss;
        double q[4], n = 0;
        do {
            n = 0;
            for (double& e : q) {
                e = gauss(engine);
                n += e * e;
            }
        } while (n < 1e-6);
        n = std::sqrt(n);
        return Quaternion(float(q[0] / n), float(q[1] / n), float(q[2] / n), float(q[3] / n));
    }

  private:
    std::mt19937 engine;
};
