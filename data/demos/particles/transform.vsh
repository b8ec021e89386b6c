#version 120
// One simulation step of a spark fountain, run once per particle with rasterization discarded.
//
// Layout (the same going in and coming out, because the captured outputs are next frame's inputs):
//   gl_Vertex         position xyz; w = lifespan in seconds, or 1.0 while the spark waits to launch
//   gl_MultiTexCoord0 velocity xyz; w = age in seconds, negative while waiting at the nozzle
//
// The program hands every spark over with w = 1 and a small random velocity; where it puts them does
// not matter. The first step turns that velocity into a launch from the nozzle, a random delay and
// a lifespan; from then on the spark flies under gravity, bounces off the floor and, once older
// than its lifespan, goes back to the nozzle to be launched again with a fresh random direction.
//
// The nozzle stands on the floor ahead of the demo's camera (at x = -7, eye height 2, looking
// along +x): its jet rises to about eye height and falls sideways, and the sparks land and bounce
// within the view, left and right of the nozzle.

uniform float dt;

varying vec4 newPos;
varying vec4 newVel;

const vec3 nozzle = vec3(4.5, 0.0, -1.5);
const float floorHeight = -2.0;
const float gravity = 4.0;
const float bounceDamping = 0.55;
const float floorFriction = 0.8;
const float waitingToLaunch = 1.0;
// A frame after a stall (or the first one, whose dt counts from program start) must not shoot the
// sparks through the floor.
const float longestStep = 0.1;

float hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

vec3 randomSpread(vec3 seed) {
    return vec3(hash(seed), hash(seed.yzx + 17.0), hash(seed.zxy + 31.0)) * 2.0 - 1.0;
}

// Long enough for the flight and two or three bounces.
const float shortestLife = 5.0;

// The first launches are spread over a whole shortest life, so the jet never pauses while the
// first sparks are still in the air; later ones follow their spark's own end, with a little jitter.
void launch(vec3 spread, float longestDelay, out vec4 pos, out vec4 vel) {
    float lifespan = shortestLife + 1.5 * hash(spread + 5.0);
    float delay = longestDelay * hash(spread + 11.0);
    pos = vec4(nozzle, lifespan);
    // Mostly upwards and sideways across the view; little towards or away from the camera, so
    // the sparks come down on the floor in front of it.
    float side = spread.y < 0.0 ? -1.0 : 1.0;
    vel = vec4(spread.x * 0.25, side * (0.9 + 0.5 * abs(spread.y)), 6.0 + spread.z * 0.4, -delay);
}

void fly(float step, inout vec4 pos, inout vec4 vel) {
    vel.w += step;
    if (vel.w < 0.0) {
        return;
    }
    vel.z -= gravity * step;
    pos.xyz += vel.xyz * step;
    if (pos.z < floorHeight && vel.z < 0.0) {
        pos.z = floorHeight + (floorHeight - pos.z) * bounceDamping;
        vel.z = -vel.z * bounceDamping;
        vel.xy *= floorFriction;
    }
}

void main() {
    float step = clamp(dt, 0.0, longestStep);
    vec4 pos = gl_Vertex;
    vec4 vel = gl_MultiTexCoord0;

    if (pos.w <= waitingToLaunch) {
        launch(vel.xyz / 0.4, shortestLife, pos, vel);
    } else if (vel.w > pos.w) {
        launch(randomSpread(pos.xyz * 3.1 + vel.xyz * 1.7 + vel.w), 0.3, pos, vel);
    } else {
        fly(step, pos, vel);
    }

    newPos = pos;
    newVel = vel;
    gl_Position = vec4(pos.xyz, 1.0);
}
