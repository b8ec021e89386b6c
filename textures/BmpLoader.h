#pragma once

#include <cstdint>

#include "textures/Texture.h"

// A pixel as Texture::putLine takes it: r in the low byte, then g, b and a, so that its bytes in
// memory on a little-endian host read r, g, b, a. Each argument is 0..255.
uint32_t makeRgba(int r, int g, int b, int a);

// Windows bitmaps with the 40-byte information header: 1, 4, 8, 24 and 32 bits per pixel,
// uncompressed or RLE8/RLE4, stored bottom row first. Gives 4 components for 32-bit files, 3
// otherwise. Top-down (negative height) and empty images are refused.
class BmpLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override;
};
