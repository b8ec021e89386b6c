#pragma once

// The header of a DirectDraw Surface file as the DDS readers see it: the 124-byte header after the
// magic and, when its FourCC is "DX10", the extended header that follows it.

#include <cstdint>
#include <string>

class FileData;

constexpr int ddsMagicBytes = 4;
constexpr int ddsHeaderBytes = 124;
constexpr int ddsExtendedHeaderBytes = 20;

constexpr uint32_t ddsFlagCaps = 0x1;
constexpr uint32_t ddsFlagDepth = 0x800000;
constexpr uint32_t ddsPixelAlpha = 0x1;
constexpr uint32_t ddsPixelFourCC = 0x4;
constexpr uint32_t ddsCapsTextureComplex = 0x1008;
constexpr uint32_t ddsCaps2CubeMap = 0x200;
// caps2 bits of the faces, in the order the faces follow each other in the file.
constexpr uint32_t ddsCaps2Faces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
// What failure reasons call the faces, in the same order.
constexpr const char* ddsFaceNames[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

// The extended header's resource dimensions and flags.
constexpr uint32_t ddsDimensionUnknown = 0;
constexpr uint32_t ddsDimensionTexture1D = 2;
constexpr uint32_t ddsDimensionTexture2D = 3;
constexpr uint32_t ddsDimensionTexture3D = 4;
constexpr uint32_t ddsMiscTextureCube = 0x4;
constexpr uint32_t ddsAlphaModeMask = 0x7;
constexpr uint32_t ddsAlphaModeOpaque = 3;

struct DdsHeader {
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t linearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t pixelFlags;
    char fourCC[4];
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint32_t caps;
    uint32_t caps2;

    // The extended header, all zero when the file has none.
    bool extended;
    uint32_t dxgiFormat;
    uint32_t resourceDimension;
    uint32_t miscFlag;
    uint32_t arraySize;
    uint32_t miscFlags2;

    // Where the image data starts: after the extended header when there is one.
    int dataOffset;
    // What failure reasons call the file.
    std::string name;
};

// Reads the headers from offset 0 and leaves the read position at the image data. False, with a
// reason, when the magic is wrong or the file ends inside a header.
bool readDdsHeader(FileData* file, DdsHeader* header);

// The FourCC flag decides first: a compressed file's bit count and masks may hold anything.
inline bool hasFourCC(const DdsHeader& header) {
    return (header.pixelFlags & ddsPixelFourCC) != 0;
}

// A cube map by the legacy header's caps: complex texture with the cube-map bit.
inline bool hasCubeMapCaps(const DdsHeader& header) {
    return (header.flags & ddsFlagCaps) != 0 &&
           (header.caps & ddsCapsTextureComplex) == ddsCapsTextureComplex &&
           (header.caps2 & ddsCaps2CubeMap) != 0;
}

// A cube map by the header that decides: the extended header's flag when there is one, else the
// legacy caps.
inline bool isDdsCubeMap(const DdsHeader& header) {
    return header.extended ? (header.miscFlag & ddsMiscTextureCube) != 0 : hasCubeMapCaps(header);
}
