#pragma once

#include "textures/Texture.h"

// Hands the GL uploader to the images layer (installTextureUploader), so that Texture::upload and
// CompressedTexture::upload reach GL from then on. The GL layer's entries that a program passes
// before it uploads call it: loadGlEntryPoints, the texture-creation and normal-map functions, and
// uploadImage. It calls no GL itself, and calling it again does no harm.
void installGlTextureUploader();

// What the GL uploader does for Texture::upload and CompressedTexture::upload, for a texture
// taken as it is: false when block data finds no compressed-texture entry point.
bool uploadTextureThroughGl(const Texture& texture, GLenum target, bool mipmap);
