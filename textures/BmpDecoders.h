#pragma once

#include <array>
#include <cstdint>

#include "textures/BmpHeader.h"

class FileData;
class Texture;

// R, G, B of each of the 256 palette entries; entries the file does not hold stay black.
using BmpPalette = std::array<std::array<uint8_t, 3>, 256>;

// Stores one palette colour as a texture pixel of 3 components.
inline void putColour(const std::array<uint8_t, 3>& colour, uint8_t* out) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
}

// Decodes a run-length stream (RLE8 or RLE4, by header.compression) from the pixel offset into the
// texture, whose pixel array must start zeroed: pixels the stream skips stay black. False when the
// data ends before the end-of-bitmap escape.
bool decodeBmpRunLength(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                        Texture* texture);
