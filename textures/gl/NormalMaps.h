#pragma once

#include <GL/gl.h>

class Texture;

// 2D normal-map textures for per-pixel lighting. Normals live in 4-component RGBA textures, each
// component v in [-1, 1] stored as the byte (int)(v * 127 + 128). Each creation function leaves its
// new texture bound to GL_TEXTURE_2D and gives its name, or 0 when the image cannot be loaded, is
// compressed, or memory runs out (nothing is left allocated then).

// Uploads an image that already holds normals; with mipmaps the levels average and renormalize the
// normals instead of averaging colours.
GLuint createNormalMap(bool mipmap, const char* fileName);

// Computes the normals from a grey height image (3- and 4-component images are averaged to grey);
// scale sets how steep a height step is.
GLuint createNormalMapFromHeightMap(bool mipmap, const char* fileName, float scale);

// As createNormalMapFromHeightMap, keeping each height byte in alpha. Its mip levels are OpenGL's
// own averages, not renormalized.
GLuint createNormalHeightMap(bool mipmap, const char* fileName, float scale);

// The normal map of a width x height field of height bytes (row by row, neighbours wrapping
// around), alpha 255. Null when the texture cannot be made.
Texture* heightMapToNormalMap(const unsigned char* heights, int width, int height, float scale);

// As heightMapToNormalMap with each height byte stored in alpha.
Texture* heightMapToNormalHeightMap(const unsigned char* heights, int width, int height,
                                    float scale);

// The next mip level of a 4-component normal map: each 2 x 2 block averaged and renormalized. Null
// for a null or non-4-component source, or when the new texture cannot be made.
Texture* downsampleNormalMap(const Texture* source, int newWidth, int newHeight);

// Uploads the image as level 0 of the texture bound to target (internal format GL_RGBA8) and, with
// mipmaps, every smaller level made by downsampleNormalMap. The image stays the caller's.
void uploadNormalMap(GLenum target, bool mipmap, const Texture* image);
