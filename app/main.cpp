// embers-particles: 2000 sparks animated on the graphics processor. Each frame a "transform" shader
// pass reads one pair of buffer objects and, with rasterization discarded, transform feedback
// captures its outputs into the other pair; a "particles" pass draws that new state as additive
// point sprites over a textured floor and two decals, and the pairs swap roles. The particle data
// never comes back to the processor after start-up.

#include "gl/GlEntryPoints.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

#include "gl/BufferObject.h"
#include "gl/Extensions.h"
#include "gl/GlUtils.h"
#include "gl/ShaderProgram.h"
#include "math/Camera.h"
#include "math/Vector3.h"
#include "textures/gl/TextureCreation.h"

namespace {

constexpr int particleCount = 2000;
// One attribute of one particle: x, y, z, w as float32.
constexpr int attributeBytes = 4 * sizeof(float);
constexpr int particleBufferBytes = particleCount * attributeBytes;
constexpr float moveStep = 0.2f;
constexpr float turnStep = 0.034906585f;  // 2 degrees
constexpr float mouseTurnPerPixel = 0.02f;
constexpr float fieldOfView = 60;
constexpr unsigned char escapeKey = 27;

// Constructed in this order before main: the position, the camera, then the two programs.
Vector3 cameraStart(-7, 0, 2);
Camera camera(cameraStart, 0, 0, 0, fieldOfView, 0.1f, 100, true);
ShaderProgram transformProgram;
ShaderProgram particlesProgram;

BufferObject* posBuffer[2];
BufferObject* velBuffer[2];
int curBuffer = 0;
GLuint query = 0;
GLuint particleTexture = 0;
GLuint floorTexture = 0;
GLuint decalTexture = 0;
float angles[3] = {0, 0, 0};
float lastTime = 0;
int mouseOldX = -1;
int mouseOldY = -1;

struct Attribute {
    float x, y, z, w;
};

// In [0, 1]. Never seeded, so every run draws the same sequence. RAND_MAX is 32767 where the
// demo was first written; dividing by the library's own bound keeps the range on every platform.
float rnd() {
    return static_cast<float>(rand()) / static_cast<float>(RAND_MAX);
}

float rnd(float a, float b) {
    return a + rnd() * (b - a);
}

void fillBuffer(BufferObject* buffer, const Attribute* records) {
    buffer->bind(GL_ARRAY_BUFFER_ARB);
    buffer->setData(particleBufferBytes, records, GL_STREAM_COPY_ARB);
    buffer->unbind();
}

// Every particle starts at the nozzle with a small random velocity; both pairs start alike.
void initParticles() {
    static Attribute positions[particleCount];
    static Attribute velocities[particleCount];
    for (int i = 0; i < particleCount; i++) {
        positions[i] = {0, 0, 5, 1};
        // Three separate statements keep the draws in the order x, y, z.
        velocities[i].x = rnd(-1, 1) * 0.4f;
        velocities[i].y = rnd(-1, 1) * 0.4f;
        velocities[i].z = rnd(-1, 1) * 0.4f;
        velocities[i].w = 0;
    }
    for (int i = 0; i < 2; i++) {
        posBuffer[i] = new BufferObject;
        velBuffer[i] = new BufferObject;
        fillBuffer(posBuffer[i], positions);
        fillBuffer(velBuffer[i], velocities);
    }
}

void setPointSpriteState() {
    static const GLfloat attenuation[3] = {1, 0, 0.01f};
    glPointSize(5);
    glEnable(GL_POINT_SPRITE_ARB);
    glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
    glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 20);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, 1);
}

// Draws pair index with whatever program is bound: positions as the vertex array, velocities as
// texture-coordinate set 0.
void drawParticles(int index) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, particleTexture);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    setPointSpriteState();

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    posBuffer[index]->bind(GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    posBuffer[index]->unbind();
    velBuffer[index]->bind(GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
    velBuffer[index]->unbind();
    glDrawArrays(GL_POINTS, 0, particleCount);
    glPopClientAttrib();

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Mesa's llvmpipe applies coordinate replacement to every primitive, not only to points, while
    // point sprites are enabled: left on, the floor and the decals would get one constant texel.
    glDisable(GL_POINT_SPRITE_ARB);
}

// Reads pair curBuffer and captures the step into the other pair; nothing is rasterized.
void simulate() {
    transformProgram.bind();
    glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 0, posBuffer[curBuffer ^ 1]->getId(), 0);
    glBindBufferOffsetNV(GL_TRANSFORM_FEEDBACK_BUFFER_NV, 1, velBuffer[curBuffer ^ 1]->getId(), 0);
    glBeginTransformFeedbackNV(GL_POINTS);
    glEnable(GL_RASTERIZER_DISCARD_NV);
    glBeginQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV, query);
    drawParticles(curBuffer);
    glDisable(GL_RASTERIZER_DISCARD_NV);
    glEndQueryARB(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN_NV);
    glEndTransformFeedbackNV();
    transformProgram.unbind();

    // Waits until the pass has finished before the scene is drawn.
    GLuint written = 0;
    glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &written);
}

struct TexturedVertex {
    float s, t;
    float x, y, z;
};

// The floor lies in the plane z = -2, its texture repeating ten times across it.
const TexturedVertex floorQuad[] = {
    {0, 0, -10, -10, -2}, {10, 0, 10, -10, -2}, {10, 10, 10, 10, -2}, {0, 10, -10, 10, -2}};

const TexturedVertex decalQuads[] = {{0, 0, 0, 0, -1.5f}, {1, 0, 2, 0, -1.5f}, {1, 1, 2, 2, -1.5f},
                                     {0, 1, 0, 2, -1.5f}, {0, 0, -2, -2, -1},  {1, 0, 0, -2, -1},
                                     {1, 1, 0, 0, -1},    {0, 1, -2, 0, -1}};

template <size_t count>
void drawTexturedQuads(GLuint texture, const TexturedVertex (&vertices)[count]) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    for (const TexturedVertex& v : vertices) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    simulate();
    camera.apply();
    drawTexturedQuads(floorTexture, floorQuad);
    drawTexturedQuads(decalTexture, decalQuads);

    particlesProgram.bind();
    drawParticles(curBuffer ^ 1);
    particlesProgram.unbind();

    curBuffer ^= 1;
    glutSwapBuffers();
}

void reshape(int width, int height) {
    camera.setViewSize(width, height, fieldOfView);
    camera.apply();
}

void keyboard(unsigned char key, int x, int y) {
    switch (key) {
        case escapeKey:
        case 'q':
        case 'Q':
            exit(0);
        case 'w':
        case 'W':
            camera.moveBy(camera.getViewDir() * moveStep);
            break;
        case 'x':
        case 'X':
            camera.moveBy((-camera.getViewDir()) * moveStep);
            break;
        case 'a':
        case 'A':
            camera.moveBy((-camera.getSideDir()) * moveStep);
            break;
        case 'd':
        case 'D':
            camera.moveBy(camera.getSideDir() * moveStep);
            break;
        default:
            break;
    }
    glutPostRedisplay();
}

void turnCamera() {
    camera.setEulerAngles(angles[0], angles[1], angles[2]);
    glutPostRedisplay();
}

void specialKeys(int key, int x, int y) {
    switch (key) {
        case GLUT_KEY_UP:
            angles[0] += turnStep;
            break;
        case GLUT_KEY_DOWN:
            angles[0] -= turnStep;
            break;
        case GLUT_KEY_RIGHT:
            angles[2] += turnStep;
            break;
        case GLUT_KEY_LEFT:
            angles[2] -= turnStep;
            break;
        default:
            break;
    }
    turnCamera();
}

// Called only while no mouse button is held; the first call just records where the mouse is.
void passiveMotion(int x, int y) {
    if (mouseOldX == -1) {
        mouseOldX = x;
        mouseOldY = y;
    }
    angles[0] -= (y - mouseOldY) * mouseTurnPerPixel;
    angles[2] += (x - mouseOldX) * mouseTurnPerPixel;
    mouseOldX = x;
    mouseOldY = y;
    turnCamera();
}

void idle() {
    float t = glutGet(GLUT_ELAPSED_TIME) * 0.001f;
    float dt = t - lastTime;
    lastTime = t;
    transformProgram.bind();
    transformProgram.setUniformFloat("dt", dt);
    transformProgram.unbind();
    glutPostRedisplay();
}

bool loadPrograms() {
    if (!transformProgram.loadProgram("transform.vsh", "transform.fsh")) {
        printf("Error loading transform shaders:\n%s\n", transformProgram.getLog().c_str());
        return false;
    }
    if (!particlesProgram.loadProgram("particles.vsh", "particles.fsh")) {
        printf("Error loading drawing shaders:\n%s\n", particlesProgram.getLog().c_str());
        return false;
    }
    return true;
}

// "newPos" goes to feedback binding point 0, "newVel" to 1, each into its own buffer.
void bindFeedbackVaryings() {
    transformProgram.addActiveVarying("newPos");
    transformProgram.addActiveVarying("newVel");
    transformProgram.relink();

    GLint location[2];
    location[0] = glGetVaryingLocationNV(transformProgram.getProgram(), "newPos");
    location[1] = glGetVaryingLocationNV(transformProgram.getProgram(), "newVel");
    transformProgram.bind();
    glTransformFeedbackVaryingsNV(transformProgram.getProgram(), 2, location,
                                  GL_SEPARATE_ATTRIBS_NV);
    transformProgram.unbind();
}

void createWindow(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow("OpenGL NV_transform_feedback example");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(specialKeys);
    glutPassiveMotionFunc(passiveMotion);
    glutIdleFunc(idle);
}

}  // namespace

int main(int argc, char** argv) {
    createWindow(&argc, argv);
    initGlState();
    loadGlEntryPoints();
    requireGlExtensions("NV_transform_feedback");

    // A texture that fails to load stays 0, and its quads or sprites are drawn untextured.
    particleTexture = createTexture2D(true, "../../Textures/Fire.bmp");
    floorTexture = createTexture2D(true, "../../Textures/16.jpg");
    decalTexture = createTexture2D(true, "../../Textures/oak.bmp");

    initParticles();
    glGenQueriesARB(1, &query);
    if (!loadPrograms()) {
        return 3;
    }
    bindFeedbackVaryings();

    particlesProgram.bind();
    particlesProgram.setTexture("decalMap", 0);
    particlesProgram.unbind();

    camera.setRightHanded(false);
    glutMainLoop();
    return 0;
}
