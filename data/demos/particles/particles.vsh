#version 120
// Draws each spark as a point sprite: larger when near the eye, large and white-yellow when young,
// shrinking and cooling to a dim red as it ages. Sparks still waiting at the nozzle get no colour, so they add nothing.
//
// Inputs as the simulation writes them: gl_Vertex = position (w = lifespan), gl_MultiTexCoord0 =
// velocity (w = age).

varying vec4 tint;

const float waitingToLaunch = 1.0;
const vec4 hot = vec4(1.0, 0.92, 0.65, 1.0);
const vec4 cool = vec4(0.85, 0.2, 0.04, 1.0);

void main() {
    vec4 eye = gl_ModelViewMatrix * vec4(gl_Vertex.xyz, 1.0);
    gl_Position = gl_ProjectionMatrix * eye;

    float lifespan = gl_Vertex.w;
    float age = gl_MultiTexCoord0.w;
    float shown = (lifespan > waitingToLaunch && age >= 0.0) ? 1.0 : 0.0;
    float life = clamp(age / max(lifespan, 0.001), 0.0, 1.0);

    gl_PointSize = clamp(240.0 / length(eye.xyz) * (1.0 - 0.7 * life), 3.0, 40.0);
    tint = mix(hot, cool, life) * (1.0 - life * life) * shown;
    // Coordinate replacement overwrites this with the 0..1 position across the sprite.
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
