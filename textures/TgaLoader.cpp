#include "textures/TgaLoader.h"

#include "resources/FileData.h"
#include "textures/TgaHeader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// R, G, B, A of each colour-map entry, or of each grey level; a texture keeps the first 3 or 4.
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
// nothing, leaving the palette black. Validation has proved the map lies within the data.
Palette readPalette(const FileData& file, const TgaHeader& header) {
    Palette palette{};
    if (!indexesColourMap(header)) {
        if (header.pixelDepth == 8) {
            for (int k = 0; k < 256; k++) {
                const uint8_t v = static_cast<uint8_t>(k);
                palette[k] = {v, v, v, v};
            }
        }
        return palette;
    }
    const int size = header.mapEntrySize;
    if (size != 15 && size != 16 && size != 24 && size != 32) {
        return palette;
    }
    const int entryBytes = tgaPixelBytes(size);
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

// One converter per pixel layout: count stored pixels to count texture pixels.
using ConvertPixels = void (*)(const Palette& palette, const uint8_t* in, uint8_t* out, int count);

void convertIndexToRgb(const Palette& palette, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, out += 3) {
        std::memcpy(out, palette[in[x]].data(), 3);
    }
}

void convertIndexToRgba(const Palette& palette, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, out += 4) {
        std::memcpy(out, palette[in[x]].data(), 4);
    }
}

void convert555(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, in += 2, out += 3) {
        put555(in, out);
    }
}

// Grey images of 16 bits hold a grey byte and then an alpha byte, not 5-5-5 colour; with 3
// components the alpha is dropped.
void convertGreyAlpha(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, in += 2, out += 3) {
        out[0] = out[1] = out[2] = in[0];
    }
}

void convertBgr(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    for (int x = 0; x < count; x++, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The mask of the green and alpha bytes of a pixel loaded as one 32-bit word, in the host's order.
uint32_t greenAlphaMask() {
    const uint8_t bytes[4] = {0, 0xFF, 0, 0xFF};
    uint32_t mask;
    std::memcpy(&mask, bytes, 4);
    return mask;
}

// Whole 32-bit pixels: turning the word by 16 bits swaps blue and red (and green and alpha, which
// the mask keeps), whichever order the host stores a word's bytes in.
void convertBgra(const Palette&, const uint8_t* in, uint8_t* out, int count) {
    const uint32_t keep = greenAlphaMask();
    for (int x = 0; x < count; x++, in += 4, out += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        const uint32_t swapped = v & ~keep;
        v = (v & keep) | swapped << 16 | swapped >> 16;
        std::memcpy(out, &v, 4);
    }
}

// The pixel form follows from the depth alone, except that 16-bit grey is grey and alpha.
ConvertPixels pixelConverter(const TgaHeader& header, int components) {
    switch (header.pixelDepth) {
        case 8:
            return components == 4 ? convertIndexToRgba : convertIndexToRgb;
        case 16:
            if (header.imageType == 3 || header.imageType == 11) {
                return convertGreyAlpha;
            }
            return convert555;
        case 15:
            return convert555;
        case 24:
            return convertBgr;
        default:
            return convertBgra;
    }
}

// Fills a texture row by row from the stored pixels, whichever corner the file starts in.
class TgaDecoder {
  public:
    TgaDecoder(const FileData& file, const TgaHeader& header, const Palette& palette,
               Texture* texture)
        : header_(header),
          palette_(palette),
          convert_(pixelConverter(header, texture->getNumComponents())),
          inBytes_(tgaPixelBytes(header.pixelDepth)),
          outBytes_(texture->getNumComponents()),
          rowBytes_(static_cast<std::size_t>(header.width) * outBytes_),
          in_(file.pointerAt(0) + tgaPixelOffset(header)),
          end_(file.pointerAt(0) + file.getLength()),
          pixels_(texture->getData()) {}

    bool decodeRaw();
    bool decodeRunLength();

  private:
    uint8_t* rowStart(int fileRow) const {
        const int y = header_.topFirst ? header_.height - 1 - fileRow : fileRow;
        return pixels_ + static_cast<std::size_t>(y) * rowBytes_;
    }
    bool has(std::size_t bytes) const { return static_cast<std::size_t>(end_ - in_) >= bytes; }
    void finishRow(uint8_t* row) const;
    void fill(uint8_t* out, const uint8_t* pixel, int count) const;

    const TgaHeader& header_;
    const Palette& palette_;
    const ConvertPixels convert_;
    const int inBytes_;
    const int outBytes_;
    const std::size_t rowBytes_;
    const uint8_t* in_;
    const uint8_t* const end_;
    uint8_t* const pixels_;
};

// Rows stored from their right end are decoded in stored order and then turned around.
void TgaDecoder::finishRow(uint8_t* row) const {
    if (!header_.rightToLeft) {
        return;
    }
    uint8_t* left = row;
    uint8_t* right = row + rowBytes_ - outBytes_;
    for (; left < right; left += outBytes_, right -= outBytes_) {
        std::swap_ranges(left, left + outBytes_, right);
    }
}

// A texture pixel is 3 or 4 bytes; a fixed size per loop lets each copy be a single move.
void TgaDecoder::fill(uint8_t* out, const uint8_t* pixel, int count) const {
    if (outBytes_ == 4) {
        for (int i = 0; i < count; i++, out += 4) {
            std::memcpy(out, pixel, 4);
        }
        return;
    }
    for (int i = 0; i < count; i++, out += 3) {
        std::memcpy(out, pixel, 3);
    }
}

// Validation has proved that every stored pixel lies within the data.
bool TgaDecoder::decodeRaw() {
    const std::size_t storedRow = static_cast<std::size_t>(header_.width) * inBytes_;
    for (int r = 0; r < header_.height; r++, in_ += storedRow) {
        uint8_t* row = rowStart(r);
        convert_(palette_, in_, row, header_.width);
        finishRow(row);
    }
    return true;
}

// Packets may cross row ends: a packet goes on into the next row the moment one fills. Decoding
// ends with the last pixel of the last row; the rest of that packet and of the data is ignored.
bool TgaDecoder::decodeRunLength() {
    int r = 0;
    int x = 0;
    uint8_t* row = rowStart(0);
    while (true) {
        if (!has(1)) {
            return false;
        }
        const bool run = (*in_ & 0x80) != 0;
        int count = (*in_++ & 0x7F) + 1;
        uint8_t pixel[4];
        if (run) {
            if (!has(inBytes_)) {
                return false;
            }
            convert_(palette_, in_, pixel, 1);
            in_ += inBytes_;
        }
        while (count > 0) {
            const int n = std::min(count, header_.width - x);
            uint8_t* out = row + static_cast<std::size_t>(x) * outBytes_;
            if (run) {
                fill(out, pixel, n);
            } else {
                if (!has(static_cast<std::size_t>(n) * inBytes_)) {
                    return false;
                }
                convert_(palette_, in_, out, n);
                in_ += static_cast<std::size_t>(n) * inBytes_;
            }
            count -= n;
            x += n;
            if (x == header_.width) {
                finishRow(row);
                if (++r == header_.height) {
                    return true;
                }
                row = rowStart(r);
                x = 0;
            }
        }
    }
}

}  // namespace

Texture* TgaLoader::load(FileData* file) {
    TgaHeader header{};
    if (!readTgaHeader(*file, &header) || !isDecodableTga(header, file->getLength())) {
        return nullptr;
    }
    const int components = tgaComponents(header);
    std::size_t bytes = 0;
    if (!checkedTextureSize(header.width, header.height, components, 1, &bytes)) {
        return nullptr;
    }
    std::unique_ptr<Texture> texture(new Texture(header.width, header.height, components, 1));
    if (bytes == 0) {
        return texture.release();
    }
    if (texture->getData() == nullptr) {
        return nullptr;
    }
    const Palette palette = readPalette(*file, header);
    TgaDecoder decoder(*file, header, palette, texture.get());
    const bool decoded = isRunLengthTga(header) ? decoder.decodeRunLength() : decoder.decodeRaw();
    return decoded ? texture.release() : nullptr;
}
