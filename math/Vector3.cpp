/*
 * Defines the constant vectors, in-place clamping and random vectors, which are redrawn until long
 * enough to scale.
 */
#include "math/Vector3.h"

#include "math/RandomComponent.h"

const Vector3 Vector3::zero(0, 0, 0);
const Vector3 Vector3::one(1, 1, 1);

Vector3& Vector3::clamp(float lo, float hi) {
    for (int i = 0; i < 3; ++i) {
        // A NaN component fails both comparisons and stays as it is.
        float& c = (*this)[i];
        if (c < lo) {
            c = lo;
        } else if (c > hi) {
            c = hi;
        }
    }
    return *this;
}

Vector3 Vector3::getRandomVector(float len) {
    Vector3 v;
    do {
        v.x = randomComponent();
        v.y = randomComponent();
        v.z = randomComponent();
    } while (v.lengthSq() < minRandomLengthSq);
    return v *= len / v.length();
}
