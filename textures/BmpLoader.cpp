#include "textures/BmpLoader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/BmpDecoders.h"
#include "textures/BmpHeader.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/PixelAllocation.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"

uint32_t makeRgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

namespace {

constexpr int paletteOffset = 54;

template <int components>
void putPaletteColour(const uint8_t* bgr, std::array<uint8_t, 4>& entry) {
    putPixel<components>(entry.data(), bgr[2], bgr[1], bgr[0], 255);
}

using PutPaletteColour = void (*)(const uint8_t* bgr, std::array<uint8_t, 4>& entry);
constexpr PutPaletteColour paletteColourPutters[4] = {putPaletteColour<1>, putPaletteColour<2>,
                                                      putPaletteColour<3>, putPaletteColour<4>};

// The palette always has 2^bits entries at offset 54, whatever the colours-used field or the
// pixel offset say. Entries the file cuts off stay black; a warning tells when the file ends
// before the colours its header says it uses.
BmpPalette readPalette(const FileData& file, const BmpHeader& header, int components,
                       DecodeTarget& target) {
    BmpPalette palette{};
    if (header.bitsPerPixel > 8) {
        return palette;
    }
    const int entries = 1 << header.bitsPerPixel;
    const PutPaletteColour put = paletteColourPutters[components - 1];
    int present = 0;
    for (; present < entries; present++) {
        const int offset = paletteOffset + 4 * present;
        if (file.pointerAt(offset + 3) == nullptr) {
            break;
        }
        put(file.pointerAt(offset), palette[present]);
    }
    const int used = header.coloursUsed == 0
                         ? entries
                         : static_cast<int>(std::min<uint32_t>(header.coloursUsed, entries));
    if (present < used) {
        target.warn(reasonName(file) + ": truncated in the palette: " + std::to_string(present) +
                    " of its " + std::to_string(used) + " colours are there, the rest black");
    }
    return palette;
}

// One converter per pixel layout and component count, each turning one file row into one row of
// pixels.
using ConvertRow = void (*)(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette);

// Most significant bit first; a set bit takes entry 1.
template <int components>
void convertRow1(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += components) {
        std::memcpy(out, palette[(in[x >> 3] >> (7 - (x & 7))) & 1].data(), components);
    }
}

// High nibble first.
template <int components>
void convertRow4(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += components) {
        const uint8_t pair = in[x >> 1];
        std::memcpy(out, palette[(x & 1) == 0 ? pair >> 4 : pair & 0x0F].data(), components);
    }
}

template <int components>
void convertRow8(const uint8_t* in, uint8_t* out, int width, const BmpPalette& palette) {
    for (int x = 0; x < width; x++, out += components) {
        std::memcpy(out, palette[in[x]].data(), components);
    }
}

// B, G, R become the pixel; RGBA gets an opaque alpha.
template <int components>
void convertRow24(const uint8_t* in, uint8_t* out, int width, const BmpPalette&) {
    if constexpr (components == 4) {
        bgrToRgba(in, out, static_cast<std::size_t>(width));
    } else {
        for (int x = 0; x < width; x++, in += 3, out += components) {
            putPixel<components>(out, in[2], in[1], in[0], 255);
        }
    }
}

// B, G, R, A become the pixel.
template <int components>
void convertRow32(const uint8_t* in, uint8_t* out, int width, const BmpPalette&) {
    for (int x = 0; x < width; x++, in += 4, out += components) {
        putPixel<components>(out, in[2], in[1], in[0], in[3]);
    }
}

// By depth (1, 4, 8, 24, 32) and then by component count.
constexpr ConvertRow rowConverters[5][4] = {
    {convertRow1<1>, convertRow1<2>, convertRow1<3>, convertRow1<4>},
    {convertRow4<1>, convertRow4<2>, convertRow4<3>, convertRow4<4>},
    {convertRow8<1>, convertRow8<2>, convertRow8<3>, convertRow8<4>},
    {convertRow24<1>, convertRow24<2>, convertRow24<3>, convertRow24<4>},
    {convertRow32<1>, convertRow32<2>, convertRow32<3>, convertRow32<4>},
};

ConvertRow rowConverter(uint32_t bitsPerPixel, int components) {
    const int depthIndex = bitsPerPixel == 1    ? 0
                           : bitsPerPixel == 4  ? 1
                           : bitsPerPixel == 8  ? 2
                           : bitsPerPixel == 24 ? 3
                                                : 4;
    return rowConverters[depthIndex][components - 1];
}

// Rows are stored in file order, so the file's first row (the bottom of the picture) becomes row
// 0. Validation has proved that every padded row lies within the data.
void decodeRows(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                int components, const PixelRows& rows) {
    const ConvertRow convert = rowConverter(header.bitsPerPixel, components);
    const std::size_t inBytes =
        static_cast<std::size_t>(bmpPaddedRowBytes(header.bitsPerPixel, header.width));
    const uint8_t* in = file.pointerAt(static_cast<int>(header.pixelOffset));
    for (int r = 0; r < header.height; r++, in += inBytes) {
        convert(in, rows.row(r), header.width, palette);
    }
}

// The signature and the headers, checked; false with the reason.
bool readCheckedHeader(const FileData& file, BmpHeader* header) {
    const std::string name = reasonName(file);
    const uint8_t* start = file.pointerAt(0);
    // Said first: a short file that is no bitmap at all is better told so than called truncated.
    if (start == nullptr || file.getLength() < 2 || start[0] != 'B' || start[1] != 'M') {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a BMP file (bad signature)",
                     name.c_str());
        return false;
    }
    if (!readBmpHeader(file, header)) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated: %d bytes cannot hold the BMP headers", name.c_str(),
                     file.getLength());
        return false;
    }
    const Refusal refusal = bmpRefusal(*header, file.getLength());
    if (refusal.refuses()) {
        setLastError(refusal.code, "%s: %s", name.c_str(), refusal.words.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool decodeBmp(const FileData& file, DecodeTarget& target) {
    BmpHeader header{};
    if (!readCheckedHeader(file, &header)) {
        return false;
    }
    const int components = target.componentsFor(bmpComponents(header), bmpComponents(header));
    // Uncompressed rows cover every pixel, so only the run-length forms (whose jumps skip pixels,
    // leaving them black) need the pixels cleared first.
    PlainLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.components = components;
    layout.zeroed = header.compression != bmpNone;
    PixelRows rows;
    // Sizes are positive here, so no pixel array means the size was refused or not allocated.
    if (!target.claim(layout, &rows) || rows.base == nullptr) {
        setLastError(pixelAllocationFailure(header.width, header.height, components),
                     "%s: BMP of %d x %d pixels exceeds the texture size limit or memory",
                     reasonName(file).c_str(), header.width, header.height);
        return false;
    }
    const BmpPalette palette = readPalette(file, header, components, target);
    if (header.compression == bmpNone) {
        decodeRows(file, header, palette, components, rows);
        return true;
    }
    if (!decodeBmpRunLength(file, header, palette, components, rows)) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated in its run-length data, before the end of the bitmap",
                     reasonName(file).c_str());
        return false;
    }
    return true;
}

bool describeBmp(const FileData& file, embers::ImageInfo* info) {
    BmpHeader header{};
    if (!readCheckedHeader(file, &header)) {
        return false;
    }
    info->format = embers::ImageFormat::bmp;
    info->width = static_cast<uint32_t>(header.width);
    info->height = static_cast<uint32_t>(header.height);
    info->components = bmpComponents(header);
    info->glFormat = describedGlFormat(info->components);
    return true;
}

Texture* BmpLoader::load(FileData* file) {
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    return decodeBmp(*file, target) ? target.take().release() : nullptr;
}
