#pragma once

#include <GL/gl.h>

class Vector3;

// Image files made into ready-to-use OpenGL textures. Each function leaves its new texture bound to
// its target and GL_UNPACK_ALIGNMENT at 1, and gives the texture name, or 0 when it fails; a name
// generated before the failure stays bound and is not released.

// Loads fileName and uploads it to target (a texture or a cube-map face), then sets the
// minification filter. False when the image cannot be loaded.
bool loadTextureIntoTarget(GLenum target, bool mipmap, const char* fileName);

// Repeating 2D and 1D textures, filtered linearly (trilinearly with mipmaps).
GLuint createTexture2D(bool mipmap, const char* fileName);
GLuint createTexture1D(bool mipmap, const char* fileName);

// A clamped rectangle texture without mip levels, magnified with GL_NEAREST.
GLuint createRectTexture(const char* fileName);

// A cube map from six files in the face order +X, -X, +Y, -Y, +Z, -Z; 0 at the first face that
// cannot be loaded (the faces before it stay in the texture).
GLuint createCubeMap(bool mipmap, const char* const fileNames[6]);

// A cube map from the faces of one DDS, KTX 1.1 or KTX 2.0 file, told apart by its first bytes.
// Only the base level of each face is uploaded; with mipmaps OpenGL generates the others.
GLuint createCubeMapFromDds(bool mipmap, const char* fileName);

// A cube map whose every texel holds the unit direction from the cube's centre through it, each
// component c stored as (int)(c * 127 + 128). 0 without any GL call when size is below 1 or the
// face buffer cannot be allocated.
GLuint createNormalizationCubeMap(int size, bool mipmap);

// The unit direction through texel (x, y) of a face (0-5 in the order above) of the given size.
// For another face index the output keeps its value and is only normalized.
void getCubeVector(int face, int size, int x, int y, Vector3& v);

// Generates a texture name, binds it to target, sets GL_UNPACK_ALIGNMENT to 1 and the S and T
// wrap modes; the first steps every 1D and 2D creation function shares.
GLuint makeBoundTexture(GLenum target, GLint wrap);

// GL_LINEAR_MIPMAP_LINEAR with mipmaps, else GL_LINEAR.
inline GLint minificationFilter(bool mipmap) {
    return mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}
