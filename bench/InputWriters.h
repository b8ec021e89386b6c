#pragma once

#include <cstdint>
#include <vector>

#include "bench/Pictures.h"

// Encoders for the benchmark inputs that Pillow cannot write.

// A Windows bitmap with the 40-byte information header, 8 bits per pixel, compressed with RLE8:
// runs of one index as run packets, other stretches of three or more as absolute packets.
std::vector<uint8_t> rle8Bitmap(int width, int height, const std::vector<uint8_t>& indicesTopFirst,
                                const std::vector<uint8_t>& paletteRgb);

// A DDS file of DXT5 blocks with every mip level down to 1 x 1, each level a box filter of the
// one above. Width and height must be powers of two.
std::vector<uint8_t> dxt5Surface(const Picture& picture);
