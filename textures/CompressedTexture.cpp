#include "textures/Texture.h"

#include <algorithm>
#include <cstdlib>

#include "textures/DdsFormats.h"

CompressedTexture::CompressedTexture(int width_, int height_, int numComponents_, GLenum format_,
                                     int numLevels_, int dataSize) {
    width = width_;
    height = height_;
    numComponents = numComponents_;
    format = static_cast<int>(format_);
    numLevels = numLevels_;
    if (dataSize > 0) {
        data = static_cast<uint8_t*>(malloc(static_cast<std::size_t>(dataSize)));
    }
    compressed = true;
}

int64_t CompressedTexture::levelSize(int width_, int height_, GLenum format_) {
    // A format no DDS file gives is counted in 16-byte blocks, the larger of the two sizes.
    const DdsFormat* known = findCompressedGlFormat(format_);
    const int64_t blockBytes = known != nullptr ? known->blockBytes : 16;
    const int64_t blocksWide = (std::max(width_, 1) + int64_t(3)) / 4;
    const int64_t blocksHigh = (std::max(height_, 1) + int64_t(3)) / 4;
    return blocksWide * blocksHigh * blockBytes;
}
