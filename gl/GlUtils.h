#pragma once

// Fixed-function helpers: the initial state, screen-aligned quads and a pixel-exact
// orthographic projection.

// Black clear colour, depth test with GL_LEQUAL, nicest polygon smoothing and perspective hints.
void initGlState();

// The quad (0, 0)..(w, h) with texture coordinates 0..1.
void drawQuad(int w, int h);
// The same quad with texture coordinates 0..w and 0..h, the texel coordinates of rectangle
// textures.
void drawRectQuad(int w, int h);

// Pushes both matrices and sets one unit per pixel over a w x h area, with depth test and depth
// writes off. Pair every startOrtho with one endOrtho. Both leave GL_MODELVIEW current.
void startOrtho(int w, int h);
void endOrtho();
