#pragma once

#include "textures/BmpHeader.h"

#include <array>
#include <cstdint>

class FileData;
class Texture;

// R, G, B of each of the 256 palette entries; entries the file does not hold stay black.
using BmpPalette = std::array<std::array<uint8_t, 3>, 256>;

// Decodes a run-length stream (RLE8 or RLE4, by header.compression) from the pixel offset into the
// texture, whose pixel array must start zeroed: pixels the stream skips stay black. False when the
// data ends before the end-of-bitmap escape.
bool decodeBmpRunLength(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                        Texture* texture);
