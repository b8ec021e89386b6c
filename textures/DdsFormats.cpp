#include "textures/DdsFormats.h"

#include <cstring>

namespace {

constexpr GLenum glAlpha = 0x1906;
constexpr GLenum glRgb = 0x1907;
constexpr GLenum glRgba = 0x1908;

constexpr const char* s3tc = "EXT_texture_compression_s3tc";
constexpr const char* srgb = "EXT_texture_sRGB";
constexpr const char* rgtc = "ARB_texture_compression_rgtc";
constexpr const char* bptc = "ARB_texture_compression_bptc";

// Blocks uploaded as stored.
constexpr DdsFormat block(uint32_t dxgi, GLenum glFormat, int blockBytes, int components,
                          const char* extension, const char* second = nullptr,
                          GLenum opaqueGlFormat = 0) {
    return DdsFormat{dxgi,
                     glFormat,
                     blockBytes,
                     components,
                     true,
                     opaqueGlFormat != 0 ? opaqueGlFormat : glFormat,
                     {-1, -1, -1, -1},
                     {extension, second}};
}

// Plain pixels: the file byte of each component. One- and two-channel red images become RGB
// textures with the missing channels 0, as GL samples them; A8 becomes an alpha texture.
constexpr DdsFormat pixels(uint32_t dxgi, GLenum glFormat, int pixelBytes, int components, int8_t r,
                           int8_t g = -1, int8_t b = -1, int8_t a = -1) {
    return DdsFormat{dxgi,  glFormat, pixelBytes,   components,
                     false, glFormat, {r, g, b, a}, {nullptr, nullptr}};
}

// DXGI_FORMAT codes of the D3D headers. BC1 of the extended header is read with its 1-bit alpha,
// as Direct3D decodes it; the opaque forms serve legacy DXT1 files without the alpha flag and
// extended files whose alpha mode says opaque.
constexpr DdsFormat formats[] = {
    block(71, glCompressedRgbaDxt1, 8, 4, s3tc, nullptr, glCompressedRgbDxt1),
    block(72, glCompressedSrgbAlphaDxt1, 8, 4, s3tc, srgb, glCompressedSrgbDxt1),
    block(74, glCompressedRgbaDxt3, 16, 4, s3tc),
    block(75, glCompressedSrgbAlphaDxt3, 16, 4, s3tc, srgb),
    block(77, glCompressedRgbaDxt5, 16, 4, s3tc),
    block(78, glCompressedSrgbAlphaDxt5, 16, 4, s3tc, srgb),
    block(80, glCompressedRedRgtc1, 8, 1, rgtc),
    block(81, glCompressedSignedRedRgtc1, 8, 1, rgtc),
    block(83, glCompressedRgRgtc2, 16, 2, rgtc),
    block(84, glCompressedSignedRgRgtc2, 16, 2, rgtc),
    block(95, glCompressedRgbBptcUnsignedFloat, 16, 3, bptc),
    block(96, glCompressedRgbBptcSignedFloat, 16, 3, bptc),
    block(98, glCompressedRgbaBptcUnorm, 16, 4, bptc),
    block(99, glCompressedSrgbAlphaBptcUnorm, 16, 4, bptc),
    block(0, glCompressedRgbDxt1, 8, 3, s3tc),
    block(0, glCompressedSrgbDxt1, 8, 3, s3tc, srgb),
    pixels(28, glRgba, 4, 4, 0, 1, 2, 3),  // R8G8B8A8_UNORM
    pixels(29, glRgba, 4, 4, 0, 1, 2, 3),  // R8G8B8A8_UNORM_SRGB
    pixels(49, glRgb, 2, 3, 0, 1),         // R8G8_UNORM
    pixels(61, glRgb, 1, 3, 0),            // R8_UNORM
    pixels(65, glAlpha, 1, 1, 0),          // A8_UNORM
    pixels(87, glRgba, 4, 4, 2, 1, 0, 3),  // B8G8R8A8_UNORM
    pixels(88, glRgb, 4, 3, 2, 1, 0),      // B8G8R8X8_UNORM
    pixels(91, glRgba, 4, 4, 2, 1, 0, 3),  // B8G8R8A8_UNORM_SRGB
    pixels(93, glRgb, 4, 3, 2, 1, 0),      // B8G8R8X8_UNORM_SRGB
};

// A TYPELESS code names the bits without their meaning; they are read as UNORM.
struct Alias {
    uint32_t typeless;
    uint32_t unorm;
};

constexpr Alias typelessAliases[] = {{27, 28}, {48, 49}, {60, 61}, {70, 71}, {73, 74}, {76, 77},
                                     {79, 80}, {82, 83}, {90, 87}, {92, 88}, {94, 95}, {97, 98}};

struct FourCC {
    char code[4];
    uint32_t dxgi;
};

constexpr FourCC fourCCs[] = {
    {{'D', 'X', 'T', '1'}, 71}, {{'D', 'X', 'T', '3'}, 74}, {{'D', 'X', 'T', '5'}, 77},
    {{'A', 'T', 'I', '1'}, 80}, {{'B', 'C', '4', 'U'}, 80}, {{'B', 'C', '4', 'S'}, 81},
    {{'A', 'T', 'I', '2'}, 83}, {{'B', 'C', '5', 'U'}, 83}, {{'B', 'C', '5', 'S'}, 84},
};

}  // namespace

const DdsFormat* findDxgiFormat(uint32_t dxgi) {
    for (const Alias& alias : typelessAliases) {
        if (alias.typeless == dxgi) {
            dxgi = alias.unorm;
        }
    }
    for (const DdsFormat& format : formats) {
        if (format.dxgi == dxgi && dxgi != 0) {
            return &format;
        }
    }
    return nullptr;
}

const DdsFormat* findFourCCFormat(const char fourCC[4]) {
    for (const FourCC& entry : fourCCs) {
        if (std::memcmp(entry.code, fourCC, 4) == 0) {
            return findDxgiFormat(entry.dxgi);
        }
    }
    return nullptr;
}

const DdsFormat* findCompressedGlFormat(GLenum glFormat) {
    for (const DdsFormat& format : formats) {
        if (format.compressed && format.glFormat == glFormat) {
            return &format;
        }
    }
    return nullptr;
}
