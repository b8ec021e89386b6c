#pragma once

// Four packed floats: the argument and result type of four-component uniforms and attributes.
class Vector4 {
  public:
    float x, y, z, w;

    // Leaves the components uninitialised, like the other vectors.
    Vector4() = default;
    constexpr Vector4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }
};
