#include "textures/TgaLoader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"
#include "textures/TgaHeader.h"

namespace {

// R, G, B, A of each colour-map entry, or of each grey level; once converted, each entry as the
// pixel it becomes (its first 1 to 4 bytes).
using Palette = std::array<std::array<uint8_t, 4>, 256>;

// 5-bit channels are widened by repeating their top bits below them, so 0 stays 0 and 31 gives 255.
uint8_t widen5(int v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// Red from bits 10-14, green from bits 5-9, blue from bits 0-4; bit 15 is ignored.
void put555(const uint8_t* in, uint8_t* out) {
    const int v = in[0] | in[1] << 8;
    out[0] = widen5(v >> 10 & 31);
    out[1] = widen5(v >> 5 & 31);
    out[2] = widen5(v & 31);
}

// The colour map in the form its entry size gives (15 or 16 bits: 5-5-5; 24: B, G, R; 32: B, G,
// R, A), or the grey ramp for 8-bit images that do not index a map. Other entry sizes read
// nothing, leaving the palette black, which a warning tells. Validation has proved the map lies
// within the data.
Palette readPalette(const FileData& file, const TgaHeader& header, DecodeTarget& target) {
    Palette palette{};
    if (!indexesColourMap(header)) {
        if (header.pixelDepth == 8) {
            for (int k = 0; k < 256; k++) {
                const uint8_t v = static_cast<uint8_t>(k);
                palette[k] = {v, v, v, 255};
            }
        }
        return palette;
    }
    if (!isReadableTgaMapEntrySize(header.mapEntrySize)) {
        target.warn(reasonName(file) + ": colour-map entries of " +
                    std::to_string(header.mapEntrySize) +
                    " bits cannot be read; every pixel is black");
        return palette;
    }
    const int entryBytes = tgaPixelBytes(header.mapEntrySize);
    const uint8_t* in = file.pointerAt(0) + tgaColourMapOffset(header);
    for (int k = 0; k < header.mapLength; k++, in += entryBytes) {
        if (entryBytes == 2) {
            put555(in, palette[k].data());
            palette[k][3] = 255;
        } else {
            palette[k] = {in[2], in[1], in[0], entryBytes == 4 ? in[3] : uint8_t(255)};
        }
    }
    return palette;
}

// Each entry as the pixel of `components` bytes it becomes.
template <int components>
void convertPalette(Palette& palette) {
    for (std::array<uint8_t, 4>& entry : palette) {
        const std::array<uint8_t, 4> rgba = entry;
        putPixel<components>(entry.data(), rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

// One converter per pixel layout and component count: count stored pixels to count pixels.
using ConvertPixels = void (*)(const Palette& palette, const uint8_t* in, uint8_t* out, int count);

template <int components>
void convertIndex(const Palette& palette, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, out += components) {
        std::memcpy(out, palette[in[x]].data(), components);
    }
}

template <int components>
void convert555(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, in += 2, out += components) {
        uint8_t rgb[3];
        put555(in, rgb);
        putPixel<components>(out, rgb[0], rgb[1], rgb[2], 255);
    }
}

// Grey images of 16 bits hold a grey byte and then an alpha byte, not 5-5-5 colour.
template <int components>
void convertGreyAlpha(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, in += 2, out += components) {
        putPixel<components>(out, in[0], in[0], in[0], in[1]);
    }
}

template <int components>
void convertBgr(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    if constexpr (components == 4) {
        bgrToRgba(in, out, static_cast<std::size_t>(count));
    } else {
        for (int x = 0; x < count; x++, in += 3, out += components) {
            putPixel<components>(out, in[2], in[1], in[0], 255);
        }
    }
}

// The mask of the green and alpha bytes of a pixel loaded as one 32-bit word, in the host's order.
uint32_t greenAlphaMask() {
    const uint8_t bytes[4] = {0, 0xFF, 0, 0xFF};
    uint32_t mask;
    std::memcpy(&mask, bytes, 4);
    return mask;
}

// Whole 32-bit pixels to RGBA: turning the word by 16 bits swaps blue and red (and green and
// alpha, which the mask keeps), whichever order the host stores a word's bytes in.
template <int components>
void convertBgra(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    if constexpr (components == 4) {
        const uint32_t keep = greenAlphaMask();
        for (int x = 0; x < count; x++, in += 4, out += 4) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            const uint32_t swapped = v & ~keep;
            v = (v & keep) | swapped << 16 | swapped >> 16;
            std::memcpy(out, &v, 4);
        }
    } else {
        for (int x = 0; x < count; x++, in += 4, out += components) {
            putPixel<components>(out, in[2], in[1], in[0], in[3]);
        }
    }
}

// The pixel layouts, each with its converters by component count.
enum class PixelLayout { index, rgb555, greyAlpha, bgr, bgra };

constexpr ConvertPixels converters[5][4] = {
    {convertIndex<1>, convertIndex<2>, convertIndex<3>, convertIndex<4>},
    {convert555<1>, convert555<2>, convert555<3>, convert555<4>},
    {convertGreyAlpha<1>, convertGreyAlpha<2>, convertGreyAlpha<3>, convertGreyAlpha<4>},
    {convertBgr<1>, convertBgr<2>, convertBgr<3>, convertBgr<4>},
    {convertBgra<1>, convertBgra<2>, convertBgra<3>, convertBgra<4>},
};

// The pixel form follows from the depth alone, except that 16-bit grey is grey and alpha.
PixelLayout pixelLayout(const TgaHeader& header) {
    switch (header.pixelDepth) {
        case 8:
            return PixelLayout::index;
        case 16:
            if (header.imageType == 3 || header.imageType == 11) {
                return PixelLayout::greyAlpha;
            }
            return PixelLayout::rgb555;
        case 15:
            return PixelLayout::rgb555;
        case 24:
            return PixelLayout::bgr;
        default:
            return PixelLayout::bgra;
    }
}

ConvertPixels pixelConverter(const TgaHeader& header, int components) {
    return converters[static_cast<int>(pixelLayout(header))][components - 1];
}

constexpr void (*paletteConverters[4])(Palette&) = {convertPalette<1>, convertPalette<2>,
                                                    convertPalette<3>, convertPalette<4>};

// One stored pixel repeated count times: copied once, then the copied stretch doubled until it
// fills the run, so a long run costs a few block copies whatever the pixel's size.
void repeatPixel(const uint8_t* pixel, int pixelBytes, uint8_t* out, std::size_t count) {
    const std::size_t total = count * pixelBytes;
    std::memcpy(out, pixel, pixelBytes);
    for (std::size_t done = pixelBytes; done < total;) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

// A packet covers at most this many pixels.
constexpr int maxPacketPixels = 128;

// Fills rows of pixels one by one from the stored pixels, whichever corner the file starts in.
class TgaDecoder {
  public:
    TgaDecoder(const FileData& file, const TgaHeader& parsedHeader, const Palette& colourMap,
               int components, const PixelRows& pixelRows)
        : header(parsedHeader),
          palette(colourMap),
          convert(pixelConverter(parsedHeader, components)),
          inBytes(tgaPixelBytes(parsedHeader.pixelDepth)),
          outBytes(components),
          rowBytes(static_cast<std::size_t>(parsedHeader.width) * outBytes),
          start(file.pointerAt(0) + tgaPixelOffset(parsedHeader)),
          end(file.pointerAt(0) + file.getLength()),
          rows(pixelRows),
          checksIndices(indexesColourMap(parsedHeader) && parsedHeader.pixelDepth == 8 &&
                        parsedHeader.mapLength < 256) {}

    void decodeRaw();
    bool decodeRunLength();
    // Rows of the file stored so far: all of them once decoding succeeded.
    int rowsStored() const { return storedRowCount; }
    // The highest colour-map index met beyond the map's entries, or -1 when none was.
    int indexBeyondMap() const { return highestBeyondMap; }

  private:
    // Converts the next row of the file from width stored pixels, the one pass over the row that
    // depends on the pixel layout.
    void storeRow(const uint8_t* stored);

    const TgaHeader& header;
    const Palette& palette;
    const ConvertPixels convert;
    const int inBytes;
    const int outBytes;
    const std::size_t rowBytes;
    const uint8_t* const start;
    const uint8_t* const end;
    const PixelRows rows;
    // Indices past a short colour map give black pixels, which a warning tells.
    const bool checksIndices;
    int storedRowCount = 0;
    int highestBeyondMap = -1;
};

// Rows stored from their right end are converted in stored order and then turned around.
void TgaDecoder::storeRow(const uint8_t* stored) {
    const int r = storedRowCount++;
    const int y = header.topFirst ? header.height - 1 - r : r;
    uint8_t* row = rows.row(y);
    convert(palette, stored, row, header.width);
    if (checksIndices) {
        const int highest = *std::max_element(stored, stored + header.width);
        if (highest >= header.mapLength) {
            highestBeyondMap = std::max(highestBeyondMap, highest);
        }
    }
    if (!header.rightToLeft) {
        return;
    }
    uint8_t* left = row;
    uint8_t* right = row + rowBytes - outBytes;
    for (; left < right; left += outBytes, right -= outBytes) {
        std::swap_ranges(left, left + outBytes, right);
    }
}

// Validation has proved that every stored pixel lies within the data.
void TgaDecoder::decodeRaw() {
    const std::size_t storedRow = static_cast<std::size_t>(header.width) * inBytes;
    const uint8_t* in = start;
    for (int r = 0; r < header.height; r++, in += storedRow) {
        storeRow(in);
    }
}

// Packets may cross row ends, so they are unpacked as they come into a row of stored pixels with
// room for one packet more: each full row is converted in one pass, and what ran past its end
// starts the next. Pixels past the last row are ignored, so they need not be present either:
// decoding ends with the last pixel of the last row.
bool TgaDecoder::decodeRunLength() {
    const std::size_t width = static_cast<std::size_t>(header.width);
    std::vector<uint8_t> stored((width + maxPacketPixels) * inBytes);
    int64_t remaining = static_cast<int64_t>(width) * header.height;
    std::size_t filled = 0;
    // The read position is kept in a local: the copies below could, as far as the compiler knows,
    // write to this object, so a member would be stored and reloaded around every packet.
    const uint8_t* in = start;
    const auto has = [&in, this](std::size_t bytes) {
        return static_cast<std::size_t>(end - in) >= bytes;
    };
    while (true) {
        if (!has(1)) {
            return false;
        }
        const uint8_t packet = *in++;
        const std::size_t count =
            static_cast<std::size_t>(std::min<int64_t>((packet & 0x7F) + 1, remaining));
        uint8_t* out = stored.data() + filled * inBytes;
        if (packet & 0x80) {
            if (!has(inBytes)) {
                return false;
            }
            repeatPixel(in, inBytes, out, count);
            in += inBytes;
        } else {
            const std::size_t bytes = count * inBytes;
            if (!has(bytes)) {
                return false;
            }
            std::memcpy(out, in, bytes);
            in += bytes;
        }
        filled += count;
        remaining -= static_cast<int64_t>(count);
        if (filled < width) {
            continue;
        }
        // A packet longer than a narrow row fills several.
        std::size_t used = 0;
        for (; filled - used >= width; used += width) {
            storeRow(stored.data() + used * inBytes);
        }
        if (remaining == 0) {
            return true;
        }
        std::memmove(stored.data(), stored.data() + used * inBytes, (filled - used) * inBytes);
        filled -= used;
    }
}

// The header, checked; false with the reason.
bool readCheckedHeader(const FileData& file, TgaHeader* header) {
    const std::string name = reasonName(file);
    if (!readTgaHeader(file, header)) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated: %d bytes cannot hold the 18-byte TGA header", name.c_str(),
                     file.getLength());
        return false;
    }
    const Refusal refusal = tgaRefusal(*header, file.getLength());
    if (refusal.refuses()) {
        setLastError(refusal.code, "%s: %s", name.c_str(), refusal.words.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool decodeTga(const FileData& file, DecodeTarget& target) {
    const std::string name = reasonName(file);
    TgaHeader header{};
    if (!readCheckedHeader(file, &header)) {
        return false;
    }
    const int components = target.componentsFor(tgaOwnComponents(header), tgaComponents(header));
    std::size_t bytes = 0;
    if (!checkedTextureSize(header.width, header.height, components, 1, &bytes)) {
        setLastError(embers::ErrorCode::limit,
                     "%s: TGA of %d x %d pixels exceeds the texture size limit", name.c_str(),
                     header.width, header.height);
        return false;
    }
    // Every row is written before the decode ends, so the pixels need not be cleared first.
    PlainLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.components = components;
    PixelRows rows;
    const bool claimed = target.claim(layout, &rows);
    if (bytes == 0) {
        return claimed;
    }
    if (!claimed || rows.base == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: out of memory for %d x %d pixels",
                     name.c_str(), header.width, header.height);
        return false;
    }
    Palette palette = readPalette(file, header, target);
    paletteConverters[components - 1](palette);
    TgaDecoder decoder(file, header, palette, components, rows);
    if (!isRunLengthTga(header)) {
        decoder.decodeRaw();
    } else if (!decoder.decodeRunLength()) {
        setLastError(embers::ErrorCode::truncated,
                     "%s: truncated in the run-length data, in row %d of %d", name.c_str(),
                     decoder.rowsStored() + 1, header.height);
        return false;
    }
    if (decoder.indexBeyondMap() >= 0) {
        target.warn(name + ": colour-map index " + std::to_string(decoder.indexBeyondMap()) +
                    " lies beyond the map's " + std::to_string(header.mapLength) +
                    " entries; its pixels are black");
    }
    return true;
}

bool describeTga(const FileData& file, embers::ImageInfo* info) {
    TgaHeader header{};
    if (!readCheckedHeader(file, &header)) {
        return false;
    }
    info->format = embers::ImageFormat::tga;
    info->width = static_cast<uint32_t>(header.width);
    info->height = static_cast<uint32_t>(header.height);
    info->components = tgaOwnComponents(header);
    info->glFormat = describedGlFormat(info->components);
    return true;
}

Texture* TgaLoader::load(FileData* file) {
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    return decodeTga(*file, target) ? target.take().release() : nullptr;
}
