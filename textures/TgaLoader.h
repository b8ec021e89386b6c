#pragma once

#include "textures/Texture.h"

// Truevision TGA images of types 1, 2, 3 (colour-mapped, true-colour, grey) and their run-length
// forms 9, 10, 11, with 8, 15, 16, 24 or 32 bits per pixel, stored from any corner. Gives 4
// components for 32-bit pixels and for 8-bit indices into a 32-bit colour map, 3 otherwise; row 0
// is always the bottom of the picture, and its first pixel the left end.
class TgaLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override;
};
