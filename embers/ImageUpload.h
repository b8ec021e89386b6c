#pragma once

#include "embers/Error.h"
#include "embers/Image.h"

namespace embers {

// Hands the image to the texture object bound to target, on the thread that owns the GL context,
// as Texture::upload does a Texture: plain pixels with GLU building the mip levels when mipmap is
// set, block data with every stored level. For a cube map, target is GL_TEXTURE_CUBE_MAP and each
// face goes to its own face target. Part of embers::embers.
Result<void> uploadImage(const Image& image, unsigned int target, bool mipmap);

}  // namespace embers
