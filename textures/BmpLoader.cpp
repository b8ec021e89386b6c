#include "textures/BmpLoader.h"

#include <cstddef>
#include <memory>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/BmpDecoders.h"
#include "textures/BmpHeader.h"
#include "textures/PixelAllocation.h"

uint32_t makeRgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

namespace {

constexpr int paletteOffset = 54;

// The palette always has 2^bits entries at offset 54, whatever the colours-used field or the
// pixel offset say.
BmpPalette readPalette(const FileData& file, const BmpHeader& header) {
    BmpPalette palette{};
    if (header.bitsPerPixel > 8) {
        return palette;
    }
    const int entries = 1 << header.bitsPerPixel;
    for (int i = 0; i < entries; i++) {
        const int offset = paletteOffset + 4 * i;
        // An entry cut off by the end of the file stays black.
        if (file.pointerAt(offset + 3) == nullptr) {
            break;
        }
        const uint8_t* bgr = file.pointerAt(offset);
        palette[i] = {bgr[2], bgr[1], bgr[0]};
    }
    return palette;
}

// One converter per pixel layout, each turning one file row into one texture row.
using ConvertRow = void (*)(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette);

// Most significant bit first; a set bit takes entry 1.
void convertRow1(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += 3) {
        putColour(palette[(in[x >> 3] >> (7 - (x & 7))) & 1], out);
    }
}

// High nibble first.
void convertRow4(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += 3) {
        const uint8_t pair = in[x >> 1];
        putColour(palette[(x & 1) == 0 ? pair >> 4 : pair & 0x0F], out);
    }
}

void convertRow8(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += 3) {
        putColour(palette[in[x]], out);
    }
}

// B, G, R become R, G, B.
void convertRow24(const uint8_t* in, uint8_t* out, int width, const BmpPalette&) {
    for (int x = 0; x < width; x++, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// B, G, R, A become R, G, B, A.
void convertRow32(const uint8_t* in, uint8_t* out, int width, const BmpPalette&) {
    for (int x = 0; x < width; x++, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
}

ConvertRow rowConverter(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return convertRow1;
        case 4:
            return convertRow4;
        case 8:
            return convertRow8;
        case 24:
            return convertRow24;
        default:
            return convertRow32;
    }
}

// Rows are stored in file order, so the file's first row (the bottom of the picture) becomes row
// 0. Validation has proved that every padded row lies within the data.
void decodeRows(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                Texture* texture) {
    const ConvertRow convert = rowConverter(header.bitsPerPixel);
    const std::size_t inBytes =
        static_cast<std::size_t>(bmpPaddedRowBytes(header.bitsPerPixel, header.width));
    const std::size_t outBytes =
        static_cast<std::size_t>(header.width) * texture->getNumComponents();
    const uint8_t* in = file.pointerAt(static_cast<int>(header.pixelOffset));
    uint8_t* out = texture->getData();
    for (int r = 0; r < header.height; r++, in += inBytes, out += outBytes) {
        convert(in, out, header.width, palette);
    }
}

}  // namespace

Texture* BmpLoader::load(FileData* file) {
    const std::string name = reasonName(*file);
    const uint8_t* start = file->pointerAt(0);
    // Said first: a short file that is no bitmap at all is better told so than called truncated.
    if (start == nullptr || file->getLength() < 2 || start[0] != 'B' || start[1] != 'M') {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a BMP file (bad signature)",
                     name.c_str());
        return nullptr;
    }
    BmpHeader header{};
    if (!readBmpHeader(*file, &header)) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated: %d bytes cannot hold the BMP headers", name.c_str(),
                     file->getLength());
        return nullptr;
    }
    const Refusal refusal = bmpRefusal(header, file->getLength());
    if (refusal.refuses()) {
        setLastError(refusal.code, "%s: %s", name.c_str(), refusal.words.c_str());
        return nullptr;
    }
    const int components = header.bitsPerPixel == 32 ? 4 : 3;
    // Sizes are positive here, so no pixel array means the size was refused or not allocated.
    // Uncompressed rows cover every pixel, so only the run-length forms (whose jumps skip pixels,
    // leaving them black) need the pixels cleared first.
    const Texture::Pixels initialPixels =
        header.compression == bmpNone ? Texture::Pixels::unwritten : Texture::Pixels::zeroed;
    std::unique_ptr<Texture> texture(
        new Texture(header.width, header.height, components, 1, initialPixels));
    if (texture->getData() == nullptr) {
        setLastError(pixelAllocationFailure(header.width, header.height, components),
                     "%s: BMP of %d x %d pixels exceeds the texture size limit or memory",
                     name.c_str(), header.width, header.height);
        return nullptr;
    }
    const BmpPalette palette = readPalette(*file, header);
    if (header.compression == bmpNone) {
        decodeRows(*file, header, palette, texture.get());
        return texture.release();
    }
    if (!decodeBmpRunLength(*file, header, palette, texture.get())) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated in its run-length data, before the end of the bitmap",
                     name.c_str());
        return nullptr;
    }
    return texture.release();
}
