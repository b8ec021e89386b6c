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

// A KTX 2.0 file of BC7 blocks (mode 6) with every mip level down to 1 x 1, made as the DXT5
// surface is; with zstd each level is a Zstandard frame of its own, as KTX-Software writes them.
std::vector<uint8_t> bc7Surface(const Picture& picture, bool zstd);
