/*
 * Plans a fixed set of textures, then encodes them one at a time. texturePack pairs sizes with
 * formats, gives each pair a shuffled number that decides its folder and name, and sorts the list
 * by name. packTextureFile turns one entry into file bytes, drawing its picture from the entry's
 * size and seed alone, so entries can be encoded in any order.
 */
#include "bench/TexturePack.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bench/ImageEncoders.h"
#include "bench/InputWriters.h"
#include "bench/Pictures.h"

namespace {

struct SizeShare {
    int size;
    int count;
};

// A game's mix: icons and decals by the hundred, a few dozen large surfaces, a handful of skies
// and hero textures at 2048; the quick pack keeps to the small sizes.
std::vector<SizeShare> sharesOf(bool quick) {
    if (quick) {
        return {{64, 20}, {128, 20}, {256, 14}, {512, 6}};
    }
    return {{64, 130}, {128, 140}, {256, 120}, {512, 80}, {1024, 36}, {2048, 14}};
}

// Twenty textures of a size in this order: 13 PNG (7 with alpha), 3 JPEG, 2 TGA, a BMP and a DDS,
// spread so that a size of few textures still gets most formats.
constexpr PackFormat formatCycle[] = {
    PackFormat::pngRgba,  PackFormat::jpg,     PackFormat::pngRgb, PackFormat::ddsDxt5,
    PackFormat::pngRgba,  PackFormat::jpg,     PackFormat::pngRgb, PackFormat::bmp24,
    PackFormat::pngRgba,  PackFormat::tga24,   PackFormat::pngRgb, PackFormat::pngRgba,
    PackFormat::tgaRle32, PackFormat::pngRgb,  PackFormat::jpg,    PackFormat::pngRgba,
    PackFormat::pngRgb,   PackFormat::pngRgba, PackFormat::pngRgb, PackFormat::pngRgba,
};

struct Category {
    const char* folder;
    const char* stem;
};
// A texture's number modulo the length of this table picks its folder, so adding or reordering
// entries renames textures.
constexpr Category categories[] = {
    {"characters", "character"}, {"decals", "decal"}, {"effects", "effect"}, {"props", "prop"},
    {"terrain", "terrain"},      {"ui", "icon"},      {"walls", "wall"}};

const char* extensionOf(PackFormat format) {
    switch (format) {
        case PackFormat::pngRgba:
        case PackFormat::pngRgb:
            return "png";
        case PackFormat::jpg:
            return "jpg";
        case PackFormat::tgaRle32:
        case PackFormat::tga24:
            return "tga";
        case PackFormat::bmp24:
            return "bmp";
        case PackFormat::ddsDxt5:
            return "dds";
    }
    // Reached only by a value outside the enumeration; the file name then ends in a bare dot.
    return "";
}

// A fixed shuffle (xorshift, Fisher-Yates), so that every folder holds textures of every size.
std::vector<size_t> shuffled(size_t count) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    // The start must not be zero, which xorshift would map to itself for good.
    uint32_t state = 20270101u;
    for (size_t i = count; i > 1; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // state % i lies in 0 to i - 1, so places from i up are already settled and order stays a
        // permutation.
        std::swap(order[i - 1], order[state % i]);
    }
    return order;
}

}  // namespace

std::vector<PackTexture> texturePack(bool quick) {
    std::vector<std::pair<int, PackFormat>> kinds;
    for (const SizeShare& share : sharesOf(quick)) {
        for (int i = 0; i < share.count; ++i) {
            // The cycle restarts with each size: the 14 textures of 2048 take its first 14
            // entries, which hold all seven formats.
            kinds.emplace_back(share.size,
                               formatCycle[static_cast<size_t>(i) % std::size(formatCycle)]);
        }
    }
    const std::vector<size_t> number = shuffled(kinds.size());
    std::vector<PackTexture> pack;
    pack.reserve(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Numbers are unique, so names are too. Number 9 gives 9 % 7 = 2, hence
        // textures/effects/effect_0009 and the extension.
        const Category& category = categories[number[i] % std::size(categories)];
        char name[96];
        std::snprintf(name, sizeof name, "textures/%s/%s_%04zu.%s", category.folder, category.stem,
                      number[i], extensionOf(kinds[i].second));
        // The seed follows the place before sorting: in the full pack the first texture of 128 has
        // i = 130 and seed 1130. Changing a share's count therefore changes the seeds of the sizes
        // after it.
        pack.push_back({name, kinds[i].second, kinds[i].first, 1000 + static_cast<uint32_t>(i)});
    }
    std::sort(pack.begin(), pack.end(),
              [](const PackTexture& a, const PackTexture& b) { return a.name < b.name; });
    return pack;
}

std::vector<uint8_t> packTextureFile(const PackTexture& texture) {
    const Picture picture = photographicPicture(texture.size, texture.size, texture.seed);
    switch (texture.format) {
        case PackFormat::pngRgba:
            return pngFile(picture, true);
        case PackFormat::pngRgb:
            return pngFile(picture, false);
        case PackFormat::jpg:
            return jpegFile(picture);
        case PackFormat::tgaRle32:
            return targaFile(picture, true);
        case PackFormat::tga24:
            return targaFile(picture, false);
        case PackFormat::bmp24:
            return bitmapFile(picture);
        case PackFormat::ddsDxt5:
            return dxt5Surface(picture);
    }
    return {};
}
