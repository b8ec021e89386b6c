#pragma once

#include "embers/Error.h"
#include "textures/Texture.h"

// Why a Texture of this shape came without its pixel array: a size beyond what checkedTextureSize
// allows, or the memory was not there.
inline embers::ErrorCode pixelAllocationFailure(int width, int height, int numComponents) {
    std::size_t bytes = 0;
    return checkedTextureSize(width, height, numComponents, 1, &bytes)
               ? embers::ErrorCode::outOfMemory
               : embers::ErrorCode::limit;
}
