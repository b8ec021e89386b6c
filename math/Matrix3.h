#pragma once

#include "math/Vector3.h"

// A 3 x 3 float matrix stored row by row; m[r][c] is row r, column c, and row 0's address is the
// whole matrix as nine row-major floats. It acts on column vectors: M * v = (row0.v, row1.v,
// row2.v).
//
// The rotation builders return the transpose of the textbook rotation (M * v turns v by -angle);
// exported with getHomMatrix and read column-major by OpenGL they become the textbook rotation.
class Matrix3 {
  public:
    float m[3][3];

    // Leaves the elements uninitialised.
    Matrix3() = default;
    // a on the diagonal, 0 elsewhere.
    explicit Matrix3(float a);
    // The three vectors become the columns.
    Matrix3(const Vector3& c0, const Vector3& c1, const Vector3& c2);

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    Matrix3& operator+=(const Matrix3& b);
    Matrix3& operator-=(const Matrix3& b);
    // The receiver is the left factor; a *= a squares a.
    Matrix3& operator*=(const Matrix3& b);
    Matrix3& operator*=(float f);
    Matrix3& operator/=(float f);

    float det() const;
    // No singularity test: a singular matrix yields infinite or NaN elements.
    Matrix3& invert();
    Matrix3& transpose();

    // 16 floats: each row padded with 0, then 0, 0, 0, 1. A null out writes nothing.
    void getHomMatrix(float* out) const;
    // As above with t in elements 12, 13, 14.
    void getHomMatrix(float* out, const Vector3& t) const;

    static Matrix3 identity();
    static Matrix3 scale(const Vector3& v);
    static Matrix3 rotateX(float angle);
    static Matrix3 rotateY(float angle);
    static Matrix3 rotateZ(float angle);
    // The axis is expected to have unit length and is not normalised.
    static Matrix3 rotate(const Vector3& axis, float angle);
    // rotateZ(roll) * rotateY(yaw) * rotateX(pitch).
    static Matrix3 rotateEuler(float yaw, float pitch, float roll);
    static Matrix3 mirrorX();
    static Matrix3 mirrorY();
    static Matrix3 mirrorZ();
};

Matrix3 operator+(const Matrix3& a, const Matrix3& b);
Matrix3 operator-(const Matrix3& a, const Matrix3& b);
Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Matrix3 operator*(const Matrix3& a, float f);
Matrix3 operator*(float f, const Matrix3& a);
Vector3 operator*(const Matrix3& a, const Vector3& v);
