/*
 * Allocates a texture whose bytes stay block-compressed, and computes how many bytes one level of
 * such a texture takes.
 */
#include <algorithm>
#include <cstdlib>

#include "textures/DdsFormats.h"
#include "textures/Texture.h"

// The bytes are left uninitialised for the caller to fill. A failed malloc shows only as null
// data, so the caller must check it.
CompressedTexture::CompressedTexture(int imageWidth, int imageHeight, int componentCount,
                                     GLenum glFormat, int levelCount, int dataSize) {
    width = imageWidth;
    height = imageHeight;
    numComponents = componentCount;
    format = static_cast<int>(glFormat);
    numLevels = levelCount;
    if (dataSize > 0) {
        data = static_cast<uint8_t*>(malloc(static_cast<std::size_t>(dataSize)));
    }
    compressed = true;
}

int64_t CompressedTexture::levelSize(int imageWidth, int imageHeight, GLenum glFormat) {
    // A format no DDS file gives is counted in 16-byte blocks, the larger of the two sizes.
    const DdsFormat* known = findCompressedGlFormat(glFormat);
    const int64_t blockBytes = known != nullptr ? known->blockBytes : 16;
    // Partial blocks count as whole ones: 10 x 6 pixels take 3 x 2 blocks, which is 48 bytes at 8
    // bytes each.
    const int64_t blocksWide = (std::max(imageWidth, 1) + int64_t(3)) / 4;
    const int64_t blocksHigh = (std::max(imageHeight, 1) + int64_t(3)) / 4;
    return blocksWide * blocksHigh * blockBytes;
}
