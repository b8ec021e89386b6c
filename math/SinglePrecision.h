#pragma once

#include <cmath>

// Single-precision elementary functions: the argument widened to double and the result rounded
// once to float. That is the correctly rounded float result; the float overloads of <cmath>
// (sinf and friends) are off by one unit in the last place for a few percent of arguments, which
// would make rotations and camera matrices differ in their last bits.
inline float singleSqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float singleSin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float singleCos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float singleTan(float x) {
    return static_cast<float>(std::tan(static_cast<double>(x)));
}
inline float singleAcos(float x) {
    return static_cast<float>(std::acos(static_cast<double>(x)));
}
