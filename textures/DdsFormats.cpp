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

// The sized formats and pixel orders of KTX 1.1 plain pixels (GL 3.0, EXT_texture_sRGB_R8 and
// EXT_texture_sRGB_RG8).
constexpr GLenum glRed = 0x1903;
constexpr GLenum glRg = 0x8227;
constexpr GLenum glBgr = 0x80E0;
constexpr GLenum glBgra = 0x80E1;
constexpr GLenum glR8 = 0x8229;
constexpr GLenum glRg8 = 0x822B;
constexpr GLenum glRgb8 = 0x8051;
constexpr GLenum glRgba8 = 0x8058;
constexpr GLenum glSr8 = 0x8FBD;
constexpr GLenum glSrg8 = 0x8FBE;
constexpr GLenum glSrgb8 = 0x8C41;
constexpr GLenum glSrgb8Alpha8 = 0x8C43;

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
                     {extension, second},
                     0,
                     nullptr,
                     glFormat,
                     0};
}

// Plain pixels: the file byte of each component. One- and two-channel red images become RGB
// textures with the missing channels 0, as GL samples them; A8 becomes an alpha texture.
constexpr DdsFormat pixels(uint32_t dxgi, GLenum glFormat, int pixelBytes, int components, int8_t r,
                           int8_t g = -1, int8_t b = -1, int8_t a = -1) {
    return DdsFormat{dxgi,         glFormat,           pixelBytes, components, false, glFormat,
                     {r, g, b, a}, {nullptr, nullptr}, 0,          nullptr,    0,     0};
}

// The names KTX files give a row: its Vulkan code and, for plain pixels, the KTX 1.1 sized format
// and byte order (blocks keep their compressed format and glFormat 0).
constexpr DdsFormat ktx(DdsFormat format, uint32_t vkFormat, const char* vkName,
                        GLenum internalFormat = 0, GLenum pixelFormat = 0) {
    format.vkFormat = vkFormat;
    format.vkName = vkName;
    if (!format.compressed) {
        format.ktxInternalFormat = internalFormat;
        format.ktxPixelFormat = pixelFormat;
    }
    return format;
}

// DXGI_FORMAT codes of the D3D headers. BC1 of the extended header is read with its 1-bit alpha,
// as Direct3D decodes it; the opaque forms serve legacy DXT1 files without the alpha flag and
// extended files whose alpha mode says opaque, and KTX's BC1_RGB codes. The rows of DXGI code 0
// serve KTX files alone.
constexpr DdsFormat formats[] = {
    ktx(block(71, glCompressedRgbaDxt1, 8, 4, s3tc, nullptr, glCompressedRgbDxt1), 133,
        "BC1_RGBA_UNORM_BLOCK"),
    ktx(block(72, glCompressedSrgbAlphaDxt1, 8, 4, s3tc, srgb, glCompressedSrgbDxt1), 134,
        "BC1_RGBA_SRGB_BLOCK"),
    ktx(block(74, glCompressedRgbaDxt3, 16, 4, s3tc), 135, "BC2_UNORM_BLOCK"),
    ktx(block(75, glCompressedSrgbAlphaDxt3, 16, 4, s3tc, srgb), 136, "BC2_SRGB_BLOCK"),
    ktx(block(77, glCompressedRgbaDxt5, 16, 4, s3tc), 137, "BC3_UNORM_BLOCK"),
    ktx(block(78, glCompressedSrgbAlphaDxt5, 16, 4, s3tc, srgb), 138, "BC3_SRGB_BLOCK"),
    ktx(block(80, glCompressedRedRgtc1, 8, 1, rgtc), 139, "BC4_UNORM_BLOCK"),
    ktx(block(81, glCompressedSignedRedRgtc1, 8, 1, rgtc), 140, "BC4_SNORM_BLOCK"),
    ktx(block(83, glCompressedRgRgtc2, 16, 2, rgtc), 141, "BC5_UNORM_BLOCK"),
    ktx(block(84, glCompressedSignedRgRgtc2, 16, 2, rgtc), 142, "BC5_SNORM_BLOCK"),
    ktx(block(95, glCompressedRgbBptcUnsignedFloat, 16, 3, bptc), 143, "BC6H_UFLOAT_BLOCK"),
    ktx(block(96, glCompressedRgbBptcSignedFloat, 16, 3, bptc), 144, "BC6H_SFLOAT_BLOCK"),
    ktx(block(98, glCompressedRgbaBptcUnorm, 16, 4, bptc), 145, "BC7_UNORM_BLOCK"),
    ktx(block(99, glCompressedSrgbAlphaBptcUnorm, 16, 4, bptc), 146, "BC7_SRGB_BLOCK"),
    ktx(block(0, glCompressedRgbDxt1, 8, 3, s3tc), 131, "BC1_RGB_UNORM_BLOCK"),
    ktx(block(0, glCompressedSrgbDxt1, 8, 3, s3tc, srgb), 132, "BC1_RGB_SRGB_BLOCK"),
    ktx(pixels(28, glRgba, 4, 4, 0, 1, 2, 3), 37, "R8G8B8A8_UNORM", glRgba8, glRgba),
    ktx(pixels(29, glRgba, 4, 4, 0, 1, 2, 3), 43, "R8G8B8A8_SRGB", glSrgb8Alpha8, glRgba),
    ktx(pixels(49, glRgb, 2, 3, 0, 1), 16, "R8G8_UNORM", glRg8, glRg),
    ktx(pixels(61, glRgb, 1, 3, 0), 9, "R8_UNORM", glR8, glRed),
    pixels(65, glAlpha, 1, 1, 0),  // A8_UNORM
    ktx(pixels(87, glRgba, 4, 4, 2, 1, 0, 3), 44, "B8G8R8A8_UNORM", glRgba8, glBgra),
    pixels(88, glRgb, 4, 3, 2, 1, 0),  // B8G8R8X8_UNORM
    ktx(pixels(91, glRgba, 4, 4, 2, 1, 0, 3), 50, "B8G8R8A8_SRGB", glSrgb8Alpha8, glBgra),
    pixels(93, glRgb, 4, 3, 2, 1, 0),  // B8G8R8X8_UNORM_SRGB
    ktx(pixels(0, glRgb, 2, 3, 0, 1), 22, "R8G8_SRGB", glSrg8, glRg),
    ktx(pixels(0, glRgb, 1, 3, 0), 15, "R8_SRGB", glSr8, glRed),
    ktx(pixels(0, glRgb, 3, 3, 0, 1, 2), 23, "R8G8B8_UNORM", glRgb8, glRgb),
    ktx(pixels(0, glRgb, 3, 3, 0, 1, 2), 29, "R8G8B8_SRGB", glSrgb8, glRgb),
    ktx(pixels(0, glRgb, 3, 3, 2, 1, 0), 30, "B8G8R8_UNORM", glRgb8, glBgr),
    ktx(pixels(0, glRgb, 3, 3, 2, 1, 0), 36, "B8G8R8_SRGB", glSrgb8, glBgr),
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

const DdsFormat* findVkFormat(uint32_t vkFormat) {
    for (const DdsFormat& format : formats) {
        if (format.vkFormat == vkFormat && vkFormat != 0) {
            return &format;
        }
    }
    return nullptr;
}

const DdsFormat* findKtx1Format(GLenum internalFormat, GLenum pixelFormat) {
    for (const DdsFormat& format : formats) {
        if (format.vkFormat != 0 && format.ktxInternalFormat == internalFormat &&
            format.ktxPixelFormat == pixelFormat) {
            return &format;
        }
    }
    return nullptr;
}

bool isSrgbFormat(const DdsFormat& format) {
    return format.vkName != nullptr && std::strstr(format.vkName, "SRGB") != nullptr;
}
