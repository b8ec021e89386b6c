#pragma once

#include "math/Matrix3.h"
#include "math/Vector3.h"

// A linear map followed by a translation.
struct Transform {
    Matrix3 matrix;
    Vector3 translation;

    Vector3 transformPoint(const Vector3& p) const { return matrix * p + translation; }
    Vector3 transformDir(const Vector3& v) const { return matrix * v; }
};
