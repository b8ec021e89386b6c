#include "gl/GlEntryPoints.h"
#include "textures/DdsFormats.h"
#include "textures/MipLevels.h"
#include "textures/Texture.h"

#include <algorithm>
#include <cstdlib>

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

bool CompressedTexture::upload(GLenum target, bool mipmap) {
    // Without the entry point, or without stored blocks, there is nothing that could be uploaded.
    if (glCompressedTexImage2DARB == nullptr || data == nullptr) {
        return false;
    }
    const bool storedLevels = mipmap && numLevels >= 1;
    const int levels = storedLevels ? numLevels : 1;
    if (mipmap && numLevels < 1) {
        // Nothing stored beyond the base level: let the driver build the chain from it.
        glTexParameteri(target, GL_GENERATE_MIPMAP, 1);
    }
    int level = 0;
    int64_t offset = 0;
    walkMipLevels(width, height, levels, [&](const MipLevelRun& run) {
        const int64_t size = levelSize(run.width, run.height, static_cast<GLenum>(format));
        for (int64_t i = 0; i < run.count; i++, level++) {
            glCompressedTexImage2DARB(target, level, static_cast<GLenum>(format), run.width,
                                      run.height, 0, static_cast<GLsizei>(size), data + offset);
            offset += size;
        }
        return true;
    });
    return true;
}
