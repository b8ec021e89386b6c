#pragma once

// DDS files assembled in the tests: the 128-byte header from named fields, then the data.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t ddsCaps = 0x1;
constexpr uint32_t ddsDepthPresent = 0x800000;
constexpr uint32_t ddsPixelAlpha = 0x1;
constexpr uint32_t ddsPixelFourCC = 0x4;
constexpr uint32_t ddsCapsTextureComplex = 0x1008;
constexpr uint32_t ddsCubeMap = 0x200;
constexpr uint32_t ddsAllFaces = 0xFC00;
constexpr uint32_t ddsFacePositiveX = 0x400;
constexpr uint32_t ddsFaceNegativeX = 0x800;
constexpr uint32_t ddsFaceNegativeY = 0x2000;
constexpr uint32_t ddsFaceNegativeZ = 0x8000;

struct DdsFile {
    uint32_t flags = 0x1007;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t linearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t pixelFlags = 0;
    std::string fourCC = std::string(4, '\0');
    uint32_t bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    uint32_t caps = 0x1000;
    uint32_t caps2 = 0;
    // The DX10 extended header, written after the 124-byte header when extended is set.
    bool extended = false;
    uint32_t dxgiFormat = 0;
    uint32_t resourceDimension = 3;  // TEXTURE2D
    uint32_t miscFlag = 0;
    uint32_t arraySize = 1;
    uint32_t miscFlags2 = 0;
    std::vector<uint8_t> data;

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> file(128, 0);
        std::memcpy(file.data(), "DDS ", 4);
        const std::pair<int, uint32_t> fields[] = {
            {4, 124},         {8, flags},       {12, height},      {16, width},
            {20, linearSize}, {24, depth},      {28, mipMapCount}, {76, 32},
            {80, pixelFlags}, {88, bitCount},   {92, redMask},     {96, greenMask},
            {100, blueMask},  {104, alphaMask}, {108, caps},       {112, caps2}};
        for (const auto& field : fields) {
            for (int i = 0; i < 4; ++i) {
                file[field.first + i] = static_cast<uint8_t>(field.second >> (8 * i));
            }
        }
        std::memcpy(file.data() + 84, fourCC.data(), 4);
        if (extended) {
            for (uint32_t field :
                 {dxgiFormat, resourceDimension, miscFlag, arraySize, miscFlags2}) {
                for (int i = 0; i < 4; ++i) {
                    file.push_back(static_cast<uint8_t>(field >> (8 * i)));
                }
            }
        }
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }
};

constexpr uint32_t ddsMiscTextureCube = 0x4;
constexpr uint32_t ddsAlphaModeOpaque = 3;

// A file with the DX10 extended header as texconv writes one: FourCC "DX10", the mip-map count
// flag, one 2D layer.
inline DdsFile dx10Dds(uint32_t dxgiFormat, uint32_t width, uint32_t height,
                       uint32_t mipMapCount = 1) {
    DdsFile dds;
    dds.flags = 0x1007 | 0x20000;
    dds.width = width;
    dds.height = height;
    dds.mipMapCount = mipMapCount;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = "DX10";
    dds.extended = true;
    dds.dxgiFormat = dxgiFormat;
    return dds;
}

// Bytes that step by 7 (mod 256) from first, so that neighbours and shifted copies differ.
inline std::vector<uint8_t> countingBytes(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i * 7);
    }
    return bytes;
}
