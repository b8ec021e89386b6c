#pragma once

#include <cstdint>
#include <vector>

#include "bench/Pictures.h"

// The texture pack's file formats, written in-process so that hundreds of textures encode in
// parallel: PNG and JPEG through libpng and libjpeg-turbo with their usual settings, TGA and BMP
// as the common tools write them. Each gives the whole file, or nothing when the library fails.

// 8 bits a channel, RGBA or (withAlpha false) RGB, zlib's default level and libpng's filters.
std::vector<uint8_t> pngFile(const Picture& picture, bool withAlpha);

// RGB at quality 90 with 4:2:0 chroma, libjpeg's defaults otherwise.
std::vector<uint8_t> jpegFile(const Picture& picture);

// Uncompressed 24-bit BGR, or (runLength true) 32-bit BGRA in run-length packets; rows bottom
// first, as TGA's default origin has them.
std::vector<uint8_t> targaFile(const Picture& picture, bool runLength);

// A 24-bit Windows bitmap with the 40-byte information header, rows bottom first.
std::vector<uint8_t> bitmapFile(const Picture& picture);
