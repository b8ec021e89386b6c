#pragma once

#include <cstdint>

#include "textures/Texture.h"

// The GL internal formats of the block-compressed textures a DDS file can hold. Older GL headers
// lack some of them, so they are stated here with the values their extensions define.
constexpr GLenum glCompressedRgbDxt1 = 0x83F0;  // EXT_texture_compression_s3tc
constexpr GLenum glCompressedRgbaDxt1 = 0x83F1;
constexpr GLenum glCompressedRgbaDxt3 = 0x83F2;
constexpr GLenum glCompressedRgbaDxt5 = 0x83F3;
constexpr GLenum glCompressedSrgbDxt1 = 0x8C4C;  // EXT_texture_sRGB with S3TC
constexpr GLenum glCompressedSrgbAlphaDxt1 = 0x8C4D;
constexpr GLenum glCompressedSrgbAlphaDxt3 = 0x8C4E;
constexpr GLenum glCompressedSrgbAlphaDxt5 = 0x8C4F;
constexpr GLenum glCompressedRedRgtc1 = 0x8DBB;  // ARB_texture_compression_rgtc
constexpr GLenum glCompressedSignedRedRgtc1 = 0x8DBC;
constexpr GLenum glCompressedRgRgtc2 = 0x8DBD;
constexpr GLenum glCompressedSignedRgRgtc2 = 0x8DBE;
constexpr GLenum glCompressedRgbaBptcUnorm = 0x8E8C;  // ARB_texture_compression_bptc
constexpr GLenum glCompressedSrgbAlphaBptcUnorm = 0x8E8D;
constexpr GLenum glCompressedRgbBptcSignedFloat = 0x8E8E;
constexpr GLenum glCompressedRgbBptcUnsignedFloat = 0x8E8F;

// One pixel format a DDS or KTX file may name: the DXGI code of a DDS extended header (0 for the
// forms only a FourCC, the pixel-format flags or a KTX file name), the GL format the texture gets,
// and how the data is laid out. Block-compressed data stays as stored; plain pixels are rearranged
// into a Texture.
struct DdsFormat {
    uint32_t dxgi;
    // The compressed internal format, or the Texture format of plain pixels (GL_RGBA, GL_RGB,
    // GL_ALPHA).
    GLenum glFormat;
    // Bytes of one 4 x 4 block; for plain pixels, bytes of one pixel in the file.
    int blockBytes;
    int components;
    bool compressed;
    // For BC1, which may or may not use its 1-bit alpha: the format of blocks known to be opaque.
    // Every other format gives its own.
    GLenum opaqueGlFormat;
    // Plain pixels only: the file byte of each texture component, -1 for a component of 0.
    int8_t source[4];
    // The GL extensions an upload of this format needs, null where there is no second one.
    const char* extensions[2];
    // The Vulkan code a KTX 2.0 file gives it and its name without the VK_FORMAT_ prefix; 0 and
    // null for a format KTX files are not read in.
    uint32_t vkFormat;
    const char* vkName;
    // A KTX 1.1 file's glInternalFormat and glFormat: the compressed format and 0 for blocks, the
    // sized format and the order of the stored bytes for plain pixels.
    GLenum ktxInternalFormat;
    GLenum ktxPixelFormat;
};

// The row of a DXGI code, TYPELESS codes giving their UNORM rows; null for a code not read.
const DdsFormat* findDxgiFormat(uint32_t dxgi);

// The row of a legacy FourCC ("DXT1", "ATI1", "BC5S"...), null for one not read.
const DdsFormat* findFourCCFormat(const char fourCC[4]);

// The row of a compressed GL internal format, null for a format no DDS or KTX file gives.
const DdsFormat* findCompressedGlFormat(GLenum glFormat);

// The row of a KTX 2.0 vkFormat, null for a code not read (0, VK_FORMAT_UNDEFINED, among them).
const DdsFormat* findVkFormat(uint32_t vkFormat);

// The row of a KTX 1.1 glInternalFormat with its glFormat (0 for blocks), null for a pair not read.
const DdsFormat* findKtx1Format(GLenum internalFormat, GLenum pixelFormat);

// Whether the format's values are sRGB-encoded, as a KTX data format descriptor says too.
bool isSrgbFormat(const DdsFormat& format);
