#pragma once

// A 4 x 4 float matrix stored as four rows of four; it exists as the argument type of matrix
// uniforms. m[i] is the address of row i's first float, and GL receives the 16 floats in storage
// order.
class Matrix4 {
  public:
    float m[4][4];

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
};
