#pragma once

#include <cstddef>

// The demo's simulation step (data/demos/particles/transform.vsh) written for the processor, so a
// pass over the particles on one thread can be set beside the transform-feedback pass.
struct ParticleRecord {
    float x, y, z, w;
};

// Steps count particles in place: positions (w the lifespan, or 1 while waiting to launch) and
// velocities (w the age, negative while waiting at the nozzle), as the shader does.
void stepParticles(ParticleRecord* positions, ParticleRecord* velocities, size_t count, float dt);
