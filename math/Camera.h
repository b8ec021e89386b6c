#pragma once

#include "math/Matrix3.h"
#include "math/Plane.h"
#include "math/Quaternion.h"
#include "math/Transform.h"
#include "math/Vector3.h"

// A perspective camera. Besides its basis it keeps screenMatrix, which takes (p - pos) to
// homogeneous window coordinates (X, Y, W): W is the depth along viewDir and (X / W, Y / W) the
// pixel, from the viewport's lower-left corner, at which apply()'s GL transformation draws p.
//
// rightHanded false gives sideDir = viewDir x upDir, the viewer's right, and the conventional
// look-at image; true gives sideDir = upDir x viewDir and an image mirrored left to right.
class Camera {
  public:
    Camera(const Vector3& pos, float yaw, float pitch, float roll, float fov, float zNear,
           float zFar, bool rightHanded);
    Camera(const Vector3& pos, const Quaternion& q, float fov, float zNear, float zFar,
           bool rightHanded);
    // Derives sideDir and screenMatrix afresh; the projection matrix of the original is not copied.
    Camera(const Camera& other);
    Camera& operator=(const Camera& other) = default;

    // Radians. In the base frame (view +X, up +Z) yaw raises the view towards +Z, roll turns it
    // about the vertical (+X towards -Y) and pitch rolls the camera about its view direction.
    void setEulerAngles(float yaw, float pitch, float roll);
    void setOrientation(const Quaternion& q);
    // The quaternion of the matrix with columns viewDir, sideDir, upDir: a rotation only when
    // the camera is right-handed.
    Quaternion getOrientation() const;
    void setRightHanded(bool flag);
    void setFov(float fov);
    void setViewSize(int width, int height, float fov);
    void moveBy(const Vector3& v);
    void mirror(const Plane& plane);
    void transform(const Transform& t);

    // Loads viewport, projection and modelview (replacing, not pushing; the mode ends as
    // GL_MODELVIEW) and reads back the projection matrix. Needs a current GL context.
    void apply();

    // The corners, in order around the rectangle, where the frustum meets the plane at dist along
    // the view: they map to window (width, height), (width, 0), (0, 0), (0, height).
    void getCornersAtDistance(float dist, Vector3 corners[4]) const;

    const Vector3& getPos() const { return pos; }
    const Vector3& getViewDir() const { return viewDir; }
    const Vector3& getUpDir() const { return upDir; }
    const Vector3& getSideDir() const { return sideDir; }
    bool isRightHanded() const { return rightHanded; }
    const Matrix3& getScreenMatrix() const { return screenMatrix; }
    // Column by column, as OpenGL returned it at the last apply().
    const float* getProjMatrix() const { return projMatrix; }
    float getFov() const { return fov; }
    float getZNear() const { return zNear; }
    float getZFar() const { return zFar; }
    float getAspect() const { return aspect; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

  private:
    Camera(const Vector3& pos, float fov, float zNear, float zFar, bool rightHanded);

    void setBasis(const Matrix3& rotation);
    void computeMatrix();
    // 1 / tan(fov / 2), the focal length in units of half the viewport height.
    float focalLength() const;

    Vector3 pos;
    Vector3 viewDir;
    Vector3 upDir;
    Vector3 sideDir;
    bool rightHanded;
    Matrix3 screenMatrix;
    float fov;
    float zNear;
    float zFar;
    int width;
    int height;
    float aspect;
    float projMatrix[16] = {};
};
