#pragma once

#include <array>
#include <cstdint>

#include "textures/BmpHeader.h"

class FileData;
struct PixelRows;

// Each of the 256 palette entries as the pixel it becomes, in the decode's component count (its
// first 1 to 4 bytes); entries the file does not hold stay black.
using BmpPalette = std::array<std::array<uint8_t, 4>, 256>;

// Decodes a run-length stream (RLE8 or RLE4, by header.compression) from the pixel offset into
// rows of pixels of `components` bytes, which must start zeroed: pixels the stream skips stay
// black. False when the data ends before the end-of-bitmap escape.
bool decodeBmpRunLength(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                        int components, const PixelRows& rows);
