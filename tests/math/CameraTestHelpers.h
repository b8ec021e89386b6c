#pragma once

#include "MathTestHelpers.h"
#include "math/Camera.h"

// A camera somewhere in a 20-unit box with any orientation, any field of view from narrow to
// wide, and a viewport of its own size.
inline Camera randomCamera(RandomSource& random, bool rightHanded) {
    Camera camera(random.vector(-10, 10), random.uniform(-3, 3), random.uniform(-3, 3),
                  random.uniform(-3, 3), random.uniform(20, 120), random.uniform(0.05f, 1),
                  random.uniform(50, 500), rightHanded);
    camera.setViewSize(int(random.uniform(64, 640)), int(random.uniform(64, 480)), camera.getFov());
    return camera;
}

// A world point inside the camera's frustum, between the clipping planes.
inline Vector3 randomPointInFront(RandomSource& random, const Camera& camera) {
    const float depth = random.uniform(camera.getZNear() * 1.5f, camera.getZFar() * 0.9f);
    const float halfHeight = depth * std::tan(camera.getFov() * 3.14159265f / 360);
    const float halfWidth = halfHeight * camera.getAspect();
    return camera.getPos() + depth * camera.getViewDir() +
           random.uniform(-halfWidth, halfWidth) * camera.getSideDir() +
           random.uniform(-halfHeight, halfHeight) * camera.getUpDir();
}

// The window position the camera's screenMatrix gives a point in front of it.
struct WindowPoint {
    float x, y, depth;
};
inline WindowPoint screenPosition(const Camera& camera, const Vector3& p) {
    const Vector3 h = camera.getScreenMatrix() * (p - camera.getPos());
    return {h.x / h.z, h.y / h.z, h.z};
}
