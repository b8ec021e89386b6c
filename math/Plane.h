#pragma once

#include "math/Vector3.h"

// The points p with dot(n, p) + dist == 0; n is expected to have unit length.
struct Plane {
    Vector3 n;
    float dist;

    void reflectPos(Vector3& p) const { p -= (2 * (dot(p, n) + dist)) * n; }
    void reflectDir(Vector3& v) const { v -= (2 * dot(v, n)) * n; }
};
