#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The texture pack: textures the way a game ships them, photographic pictures of 64 x 64 to
// 2048 x 2048, many small and a few large, most of them PNG, with JPEG, TGA, BMP and DDS among
// them, in folders by what they texture. The same seed gives the same files on every machine.

enum class PackFormat { pngRgba, pngRgb, jpg, tgaRle32, tga24, bmp24, ddsDxt5 };

struct PackTexture {
    std::string name;  // "textures/props/prop_0042.png": its path in the pack and archives
    PackFormat format;
    int size;  // width and height
    uint32_t seed;
};

// Every texture of the pack, sorted by name as an archiver stores a folder: the full pack of 520,
// or with quick the 60 of sides up to 512 that scripts/bench --quick makes.
std::vector<PackTexture> texturePack(bool quick);

// The texture's file: its photographic picture encoded in its format.
std::vector<uint8_t> packTextureFile(const PackTexture& texture);
