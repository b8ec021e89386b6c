#pragma once

// Small image files written by the tests themselves, and the GL read-backs that check what the
// creation functions made of them.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/TextureTestHelpers.h"

namespace imagefiles {

using imagetest::put16;
using imagetest::put32;

// An uncompressed BMP of 24 bits (3 components) or 32 bits (4 components). pixels holds width x
// height pixels of R, G, B(, A), bottom row first, the order a texture keeps them in.
inline void writeBmp(const std::string& path, int width, int height, int components,
                     const std::vector<uint8_t>& pixels) {
    const int rowBytes = (width * components + 3) / 4 * 4;
    const uint32_t pixelOffset = 54;
    std::vector<uint8_t> out = {'B', 'M'};
    put32(out, pixelOffset + rowBytes * height);
    put32(out, 0);
    put32(out, pixelOffset);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, components * 8);
    for (int i = 0; i < 6; ++i) {
        put32(out, 0);
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y) * width * components;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * components;
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (components == 4) {
                out.push_back(p[3]);
            }
        }
        out.resize(out.size() + rowBytes - width * components, 0);
    }
    writeFileBytes(path, out);
}

// The fields of a DDS header that the tests vary; everything else is zero.
struct DdsFields {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipMapCount = 0;
    uint32_t pixelFlags = 0x40;  // RGB
    char fourCC[4] = {0, 0, 0, 0};
    uint32_t bitCount = 24;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};  // red, green, blue, alpha
    uint32_t caps = 0x1000;
    uint32_t caps2 = 0;
};

// A DDS file of the given header followed by the payload bytes as they are to be stored.
inline void writeDds(const std::string& path, const DdsFields& f,
                     const std::vector<uint8_t>& payload) {
    DdsFile file;
    file.flags = 0x1007 | (f.mipMapCount > 0 ? 0x20000 : 0);
    file.height = f.height;
    file.width = f.width;
    file.mipMapCount = f.mipMapCount;
    file.pixelFlags = f.pixelFlags;
    file.fourCC.assign(f.fourCC, 4);
    file.bitCount = f.bitCount;
    file.redMask = f.masks[0];
    file.greenMask = f.masks[1];
    file.blueMask = f.masks[2];
    file.alphaMask = f.masks[3];
    file.caps = f.caps;
    file.caps2 = f.caps2;
    file.data = payload;
    writeFileBytes(path, file.bytes());
}

// width x height pixels of one colour.
inline std::vector<uint8_t> solid(int width, int height, std::vector<uint8_t> colour) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    return pixels;
}

// Errors an earlier test of the same process may have left behind.
inline void clearGlErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Puts back GL's default unpack alignment of 4, which an earlier test of the same process may have
// changed, so that rows of odd byte lengths upload right only if the function under test sets 1.
inline void restoreDefaultUnpacking() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

inline GLint texParameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

inline GLint levelParameter(GLenum target, int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// The texels of one level in the given format, rows without padding.
inline std::vector<uint8_t> readTexels(GLenum target, int level, GLenum format, int components) {
    const int width = levelParameter(target, level, GL_TEXTURE_WIDTH);
    const int height = levelParameter(target, level, GL_TEXTURE_HEIGHT);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * components);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

inline std::vector<uint8_t> readRgba(GLenum target, int level) {
    return readTexels(target, level, GL_RGBA, 4);
}

inline std::vector<uint8_t> readRgb(GLenum target, int level) {
    return readTexels(target, level, GL_RGB, 3);
}

// The number of levels with a defined image, counting from level 0.
inline int definedLevels(GLenum target) {
    int levels = 0;
    while (levels < 16 && levelParameter(target, levels, GL_TEXTURE_WIDTH) > 0) {
        ++levels;
    }
    return levels;
}

}  // namespace imagefiles
