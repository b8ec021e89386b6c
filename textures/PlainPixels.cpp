#include "textures/PlainPixels.h"

#include <cstring>

std::unique_ptr<Texture> makePlainTexture(const DdsFormat& format, int components, int width,
                                          int height, const uint8_t* rows, int64_t rowPitch) {
    std::unique_ptr<Texture> texture(
        new Texture(width, height, components, 1, Texture::Pixels::unwritten));
    uint8_t* out = texture->getData();
    if (out == nullptr) {
        return nullptr;
    }
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    // Bytes already in the texture's order need no rearranging.
    const bool asStored = format.blockBytes == components && format.source[0] == 0 &&
                          (components < 3 || (format.source[1] == 1 && format.source[2] == 2)) &&
                          (components < 4 || format.source[3] == 3);
    for (int y = 0; y < height; ++y, rows += rowPitch, out += rowBytes) {
        if (asStored) {
            std::memcpy(out, rows, rowBytes);
            continue;
        }
        const uint8_t* in = rows;
        uint8_t* texel = out;
        for (int x = 0; x < width; ++x, in += format.blockBytes) {
            for (int c = 0; c < components; ++c) {
                const int source = format.source[c];
                *texel++ = source < 0 ? 0 : in[source];
            }
        }
    }
    return texture;
}
