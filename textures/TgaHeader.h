#pragma once

#include <cstdint>

#include "resources/Refusal.h"

class FileData;

// The fields of a TGA file's 18-byte header that decoding uses, and where its parts lie. Kept
// apart from the decoder so that every refusal is made here, before a texture is allocated.
struct TgaHeader {
    int idLength;
    bool mapPresent;  // colour-map type 1
    int imageType;
    int mapLength;
    int mapEntrySize;
    int width;
    int height;
    int pixelDepth;
    bool topFirst;     // descriptor bit 5: the first stored row is the top of the picture
    bool rightToLeft;  // descriptor bit 4: each row is stored from its right end
};

// Fills header from the first 18 bytes; false when the data is shorter.
bool readTgaHeader(const FileData& file, TgaHeader* header);

bool isRunLengthTga(const TgaHeader& header);
// Colour-mapped images (types 1 and 9) are the only ones that index their colour map.
bool indexesColourMap(const TgaHeader& header);
// Bytes per stored pixel, and per colour-map entry (15 bits take two).
int tgaPixelBytes(int depth);
// The colour-map entry sizes the loader reads: 15 and 16 bits (5-5-5), 24 and 32 bits. A map of
// another entry size is skipped, and the image decodes against a black palette.
bool isReadableTgaMapEntrySize(int bits);
// 4 for 32-bit pixels and for 8-bit indices into a 32-bit colour map, 3 otherwise: what the
// framework's loader gives.
int tgaComponents(const TgaHeader& header);
// What the file holds: as tgaComponents, except that grey images (types 3 and 11) of 8 bits are
// grey alone and of 16 bits grey and alpha.
int tgaOwnComponents(const TgaHeader& header);
// Offset of the colour map (after the header and the image ID), of the pixels (after the map).
int tgaColourMapOffset(const TgaHeader& header);
int64_t tgaPixelOffset(const TgaHeader& header);

// Why the loader cannot decode the image, and its kind (nothing refused when it can): it has no
// decoder for the image type or pixel depth, the colour map is too long or runs past the data, or
// the data after it could not describe width x height pixels.
Refusal tgaRefusal(const TgaHeader& header, int fileLength);
