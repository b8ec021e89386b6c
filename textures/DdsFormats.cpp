#include "textures/DdsFormats.h"

#include <cstring>

namespace {

constexpr GLenum kGlAlpha = 0x1906;
constexpr GLenum kGlRgb = 0x1907;
constexpr GLenum kGlRgba = 0x1908;

constexpr const char* kS3tc = "EXT_texture_compression_s3tc";
constexpr const char* kSrgb = "EXT_texture_sRGB";
constexpr const char* kRgtc = "ARB_texture_compression_rgtc";
constexpr const char* kBptc = "ARB_texture_compression_bptc";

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
constexpr DdsFormat kFormats[] = {
    block(71, kGlCompressedRgbaDxt1, 8, 4, kS3tc, nullptr, kGlCompressedRgbDxt1),
    block(72, kGlCompressedSrgbAlphaDxt1, 8, 4, kS3tc, kSrgb, kGlCompressedSrgbDxt1),
    block(74, kGlCompressedRgbaDxt3, 16, 4, kS3tc),
    block(75, kGlCompressedSrgbAlphaDxt3, 16, 4, kS3tc, kSrgb),
    block(77, kGlCompressedRgbaDxt5, 16, 4, kS3tc),
    block(78, kGlCompressedSrgbAlphaDxt5, 16, 4, kS3tc, kSrgb),
    block(80, kGlCompressedRedRgtc1, 8, 1, kRgtc),
    block(81, kGlCompressedSignedRedRgtc1, 8, 1, kRgtc),
    block(83, kGlCompressedRgRgtc2, 16, 2, kRgtc),
    block(84, kGlCompressedSignedRgRgtc2, 16, 2, kRgtc),
    block(95, kGlCompressedRgbBptcUnsignedFloat, 16, 3, kBptc),
    block(96, kGlCompressedRgbBptcSignedFloat, 16, 3, kBptc),
    block(98, kGlCompressedRgbaBptcUnorm, 16, 4, kBptc),
    block(99, kGlCompressedSrgbAlphaBptcUnorm, 16, 4, kBptc),
    block(0, kGlCompressedRgbDxt1, 8, 3, kS3tc),
    block(0, kGlCompressedSrgbDxt1, 8, 3, kS3tc, kSrgb),
    pixels(28, kGlRgba, 4, 4, 0, 1, 2, 3),  // R8G8B8A8_UNORM
    pixels(29, kGlRgba, 4, 4, 0, 1, 2, 3),  // R8G8B8A8_UNORM_SRGB
    pixels(49, kGlRgb, 2, 3, 0, 1),         // R8G8_UNORM
    pixels(61, kGlRgb, 1, 3, 0),            // R8_UNORM
    pixels(65, kGlAlpha, 1, 1, 0),          // A8_UNORM
    pixels(87, kGlRgba, 4, 4, 2, 1, 0, 3),  // B8G8R8A8_UNORM
    pixels(88, kGlRgb, 4, 3, 2, 1, 0),      // B8G8R8X8_UNORM
    pixels(91, kGlRgba, 4, 4, 2, 1, 0, 3),  // B8G8R8A8_UNORM_SRGB
    pixels(93, kGlRgb, 4, 3, 2, 1, 0),      // B8G8R8X8_UNORM_SRGB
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

constexpr FourCC kFourCCs[] = {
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
    for (const DdsFormat& format : kFormats) {
        if (format.dxgi == dxgi && dxgi != 0) {
            return &format;
        }
    }
    return nullptr;
}

const DdsFormat* findFourCCFormat(const char fourCC[4]) {
    for (const FourCC& entry : kFourCCs) {
        if (std::memcmp(entry.code, fourCC, 4) == 0) {
            return findDxgiFormat(entry.dxgi);
        }
    }
    return nullptr;
}

const DdsFormat* findCompressedGlFormat(GLenum glFormat) {
    for (const DdsFormat& format : kFormats) {
        if (format.compressed && format.glFormat == glFormat) {
            return &format;
        }
    }
    return nullptr;
}
