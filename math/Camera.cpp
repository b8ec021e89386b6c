/*
 * Keeps an eye position and view, up and side directions, and derives from them, the field of view
 * and the view size a matrix that takes directions to pixels. Changes to these end in
 * computeMatrix(), which makes the axes perpendicular and of unit length again and rebuilds
 * sideDir from the other two and the handedness flag. apply() hands the same state to
 * fixed-function GL and needs a current context; the rest is plain arithmetic.
 */
#include "math/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "math/SinglePrecision.h"

namespace {

constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;
// pi / 2 rounded to float: fov * this / 180 is half the field of view in radians.
constexpr float halfPi = 1.5707964f;

}  // namespace

// The next two constructors delegate here so that the field of view and aspect are set before
// their setters run computeMatrix(), which reads both.
Camera::Camera(const Vector3& eye, float fovDegrees, float nearDist, float farDist, bool rh)
    : pos(eye),
      rightHanded(rh),
      fov(fovDegrees),
      zNear(nearDist),
      zFar(farDist),
      width(defaultWidth),
      height(defaultHeight),
      aspect(static_cast<float>(defaultWidth) / static_cast<float>(defaultHeight)) {}

Camera::Camera(const Vector3& eye, float yaw, float pitch, float roll, float fovDegrees,
               float nearDist, float farDist, bool rh)
    : Camera(eye, fovDegrees, nearDist, farDist, rh) {
    setEulerAngles(yaw, pitch, roll);
}

Camera::Camera(const Vector3& eye, const Quaternion& q, float fovDegrees, float nearDist,
               float farDist, bool rh)
    : Camera(eye, fovDegrees, nearDist, farDist, rh) {
    setOrientation(q);
}

// sideDir and screenMatrix are not copied but rebuilt from the members that are.
Camera::Camera(const Camera& other)
    : pos(other.pos),
      viewDir(other.viewDir),
      upDir(other.upDir),
      rightHanded(other.rightHanded),
      fov(other.fov),
      zNear(other.zNear),
      zFar(other.zFar),
      width(other.width),
      height(other.height),
      aspect(other.aspect) {
    computeMatrix();
}

void Camera::setEulerAngles(float yaw, float pitch, float roll) {
    setBasis(Matrix3::rotateEuler(yaw, pitch, roll));
}

void Camera::setOrientation(const Quaternion& q) {
    Matrix3 rotation;
    setBasis(q.getMatrix(rotation));
}

// With no rotation the view is +x and up is +z; computeMatrix() then gives side +y when the flag
// is set and -y when it is clear.
void Camera::setBasis(const Matrix3& rotation) {
    viewDir = rotation * Vector3(1, 0, 0);
    upDir = rotation * Vector3(0, 0, 1);
    sideDir = rotation * Vector3(0, 1, 0);
    computeMatrix();
}

Quaternion Camera::getOrientation() const {
    return Quaternion(Matrix3(viewDir, sideDir, upDir));
}

void Camera::setRightHanded(bool flag) {
    if (flag == rightHanded) {
        return;
    }
    rightHanded = flag;
    computeMatrix();
}

void Camera::setFov(float fovDegrees) {
    fov = fovDegrees;
    computeMatrix();
}

void Camera::setViewSize(int w, int h, float fovDegrees) {
    width = w;
    height = h;
    fov = fovDegrees;
    // Cast before dividing, or 640 / 480 would give 1 instead of 1.333. h must not be 0.
    aspect = static_cast<float>(w) / static_cast<float>(h);
    computeMatrix();
}

void Camera::moveBy(const Vector3& v) {
    pos += v;
    computeMatrix();
}

void Camera::mirror(const Plane& plane) {
    plane.reflectPos(pos);
    plane.reflectDir(viewDir);
    plane.reflectDir(upDir);
    plane.reflectDir(sideDir);
    // A reflection reverses the basis' handedness; flipping the flag lets computeMatrix rebuild
    // the reflected side direction.
    rightHanded = !rightHanded;
    computeMatrix();
}

void Camera::transform(const Transform& t) {
    pos = t.transformPoint(pos);
    viewDir = t.transformDir(viewDir);
    upDir = t.transformDir(upDir);
    sideDir = t.transformDir(sideDir);
    // The triple product scales with the three lengths; measured against them, a transform that
    // shrinks the camera is not mistaken for a reflection.
    const float volume = upDir.length() * viewDir.length() * sideDir.length();
    // Shrinking by 0.01 makes both the product and the volume about 0.000001, so the flag
    // survives; a bare 0.0001 limit would have cleared it.
    rightHanded = dot(cross(upDir, viewDir), sideDir) > 0.0001f * volume;
    computeMatrix();
}

// The cotangent of half the vertical field of view: 90 degrees gives 1, 60 degrees about 1.732.
// The angle must lie strictly between 0 and 180.
float Camera::focalLength() const {
    return 1 / singleTan(fov * halfPi / 180);
}

void Camera::computeMatrix() {
    viewDir.normalize();
    // Removes the part of upDir along viewDir, which works only because viewDir was normalized
    // first. An upDir parallel to viewDir would leave nothing to build the side from.
    upDir -= dot(upDir, viewDir) * viewDir;
    sideDir = cross(upDir, viewDir);
    if (!rightHanded) {
        sideDir = -sideDir;
    }
    upDir.normalize();
    sideDir.normalize();

    const float c = focalLength();
    const float h = c / aspect;
    const float w = static_cast<float>(width), hgt = static_cast<float>(height);
    // For a direction d from the eye, row 0 times d over row 2 times d is the pixel x, and row 1
    // over row 2 the pixel y. At width 640, straight ahead gives 320 and the edges along -sideDir
    // and +sideDir give 0 and 640.
    for (int k = 0; k < 3; ++k) {
        screenMatrix.m[0][k] = (viewDir[k] + h * sideDir[k]) * 0.5f * w;
        screenMatrix.m[1][k] = (viewDir[k] + c * upDir[k]) * 0.5f * hgt;
        screenMatrix.m[2][k] = viewDir[k];
    }
}

void Camera::apply() {
    // Column by column: the rotation whose rows are sideDir, upDir and -viewDir.
    const GLfloat view[16] = {sideDir.x, upDir.x, -viewDir.x, 0, sideDir.y, upDir.y, -viewDir.y, 0,
                              sideDir.z, upDir.z, -viewDir.z, 0, 0,         0,       0,          1};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(view);
    // Issued last, so it reaches vertices first: the eye moves to the origin before the rotation
    // turns the scene.
    glTranslatef(-pos.x, -pos.y, -pos.z);
    // Read back from GL, so projMatrix reflects a new field of view or size only after the next
    // apply().
    glGetFloatv(GL_PROJECTION_MATRIX, projMatrix);
}

// dist runs along viewDir, not out to the corners. At 90 degrees and aspect 4/3, distance 3 gives
// half sizes 4 and 3. The corners go round the rectangle, so neighbours in the array share an
// edge.
void Camera::getCornersAtDistance(float dist, Vector3 corners[4]) const {
    const float c = focalLength();
    const float hw = dist * aspect / c;
    const float hh = dist / c;
    const Vector3 centre = pos + dist * viewDir;
    corners[0] = (centre + hw * sideDir) + hh * upDir;
    corners[1] = (centre + hw * sideDir) - hh * upDir;
    corners[2] = (centre - hw * sideDir) - hh * upDir;
    corners[3] = (centre - hw * sideDir) + hh * upDir;
}
