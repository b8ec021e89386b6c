/*
 * Defines the constant vectors and draws random ones, rejecting near-zero candidates before
 * scaling to the requested length.
 */
#include "math/Vector2.h"

#include "math/RandomComponent.h"

const Vector2 Vector2::zero(0, 0);
const Vector2 Vector2::one(1, 1);

Vector2 Vector2::getRandomVector(float len) {
    Vector2 v;
    do {
        v.x = randomComponent();
        v.y = randomComponent();
    } while (v.lengthSq() < minRandomLengthSq);
    return v *= len / v.length();
}
