#pragma once

#include <cstdint>

#include "resources/Refusal.h"

class FileData;

// The fields of a bitmap's file and information headers that decoding uses. Kept apart from the
// decoder so that every refusal is made here, before a texture is allocated.
struct BmpHeader {
    uint32_t signature;
    uint32_t pixelOffset;
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint32_t planes;
    uint32_t bitsPerPixel;
    uint32_t compression;
    // Palette entries in use; 0 means all 2^bits.
    uint32_t coloursUsed;
};

enum BmpCompression : uint32_t { bmpNone = 0, bmpRle8 = 1, bmpRle4 = 2 };

// Fills header from the first 54 bytes; false when the data is shorter than both headers.
bool readBmpHeader(const FileData& file, BmpHeader* header);

// 4 for 32-bit pixels, 3 for every other depth.
int bmpComponents(const BmpHeader& header);

// True when the loader has a decoder for the header and the file can back its uncompressed rows:
// a known signature, header size, plane count, depth and compression, positive sides, and a pixel
// offset inside the file.
bool isDecodableBmp(const BmpHeader& header, int fileLength);
// Why the loader refuses the header ("2-bit BMP is not supported") and its kind, or nothing
// refused when it is decodable.
Refusal bmpRefusal(const BmpHeader& header, int fileLength);

// File bytes of one row's pixels, and of the row padded to a multiple of 4 as stored.
int64_t bmpUnpaddedRowBytes(uint32_t bitsPerPixel, int width);
int64_t bmpPaddedRowBytes(uint32_t bitsPerPixel, int width);
