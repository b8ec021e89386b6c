/*
 * Moves each particle one step by one of three routes, picked from its two w values: a position w
 * of 1 or less launches it, an age above its lifespan relaunches it, and otherwise it flies.
 * Launching writes a lifespan of at least 2.5 into pos.w, so the first route is not taken again.
 * Particles do not affect one another, and the arrays hold the whole state between calls.
 */
#include "bench/ParticleStep.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float nozzle[3] = {0.0f, 0.0f, 5.0f};
constexpr float floorHeight = -2.0f;
constexpr float gravity = 4.0f;
constexpr float bounceDamping = 0.55f;
constexpr float floorFriction = 0.8f;
constexpr float waitingToLaunch = 1.0f;
constexpr float longestStep = 0.1f;

float fraction(float value) {
    return value - std::floor(value);
}

float hash(float x, float y, float z) {
    return fraction(std::sin(x * 12.9898f + y * 78.233f + z * 37.719f) * 43758.5453f);
}

void launch(float sx, float sy, float sz, ParticleRecord& pos, ParticleRecord& vel) {
    const float lifespan = 2.5f + 2.0f * hash(sx + 5, sy + 5, sz + 5);
    const float delay = 2.5f * hash(sx + 11, sy + 11, sz + 11);
    pos = {nozzle[0], nozzle[1], nozzle[2], lifespan};
    // The negative age is the wait at the nozzle: fly adds the step to it and moves nothing until
    // it reaches 0.
    vel = {sx * 0.9f, sy * 0.9f, 2.2f + sz * 0.8f, -delay};
}

void relaunch(ParticleRecord& pos, ParticleRecord& vel) {
    const float px = pos.x * 3.1f + vel.x * 1.7f + vel.w;
    const float py = pos.y * 3.1f + vel.y * 1.7f + vel.w;
    const float pz = pos.z * 3.1f + vel.z * 1.7f + vel.w;
    // The shader's seed.yzx + 17 and seed.zxy + 31.
    const float sx = hash(px, py, pz) * 2 - 1;
    const float sy = hash(py + 17, pz + 17, px + 17) * 2 - 1;
    const float sz = hash(pz + 31, px + 31, py + 31) * 2 - 1;
    launch(sx, sy, sz, pos, vel);
}

void fly(float step, ParticleRecord& pos, ParticleRecord& vel) {
    vel.w += step;
    if (vel.w < 0) {
        return;
    }
    vel.z -= gravity * step;
    pos.x += vel.x * step;
    pos.y += vel.y * step;
    pos.z += vel.z * step;
    if (pos.z < floorHeight && vel.z < 0) {
        // The depth below the floor is mirrored and damped: z = -2.2 becomes -2 + 0.2 * 0.55 =
        // -1.89.
        pos.z = floorHeight + (floorHeight - pos.z) * bounceDamping;
        vel.z = -vel.z * bounceDamping;
        vel.x *= floorFriction;
        vel.y *= floorFriction;
    }
}

}  // namespace

void stepParticles(ParticleRecord* positions, ParticleRecord* velocities, size_t count, float dt) {
    // A long frame is cut to 0.1 and a negative dt to 0.
    const float step = std::clamp(dt, 0.0f, longestStep);
    for (size_t i = 0; i < count; ++i) {
        ParticleRecord& pos = positions[i];
        ParticleRecord& vel = velocities[i];
        if (pos.w <= waitingToLaunch) {
            launch(vel.x / 0.4f, vel.y / 0.4f, vel.z / 0.4f, pos, vel);
        } else if (vel.w > pos.w) {
            relaunch(pos, vel);
        } else {
            fly(step, pos, vel);
        }
    }
}
