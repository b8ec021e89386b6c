#include "textures/PngLoader.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/FileData.h"

namespace {

struct ReadSource {
    const uint8_t* next;
    size_t left;
};

// What each colour type becomes once the transformations below have run: every sample one byte,
// grey+alpha reduced to its grey sample.
struct PixelForm {
    int colourType;
    int components;
    int bytesPerPixel;
};

constexpr PixelForm kPixelForms[] = {
    {PNG_COLOR_TYPE_GRAY, 1, 1},      {PNG_COLOR_TYPE_RGB, 3, 3},
    {PNG_COLOR_TYPE_PALETTE, 3, 1},   {PNG_COLOR_TYPE_GRAY_ALPHA, 1, 1},
    {PNG_COLOR_TYPE_RGB_ALPHA, 4, 4},
};

const PixelForm* findPixelForm(int colourType) {
    for (const PixelForm& form : kPixelForms) {
        if (form.colourType == colourType) {
            return &form;
        }
    }
    return nullptr;
}

// Everything the decode owns lives here, outside the frame that calls setjmp, so that a jump back
// neither skips a destructor nor sees a local changed after the jump point was set.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    ReadSource source{};
    std::unique_ptr<Texture> texture;
    std::vector<png_byte> image;
    std::vector<png_bytep> rows;
    std::vector<uint32_t> pixels;

    PngDecode() = default;
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;
    ~PngDecode() { png_destroy_read_struct(&png, &info, &endInfo); }
};

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    ReadSource* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (source->left < count) {
        png_error(png, "Read error");
    }
    std::memcpy(out, source->next, count);
    source->next += count;
    source->left -= count;
}

// Asks libpng for one byte per sample: low bit depths widened (grey values scaled to 0..255,
// palette indices unpacked), 16-bit samples cut to their high byte, the alpha of grey+alpha
// dropped. Palette expansion stays ours, so transparency is never applied.
void requestEightBitSamples(png_structp png, int bitDepth, int colourType) {
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            png_set_expand_gray_1_2_4_to_8(png);
        } else {
            png_set_packing(png);
        }
    }
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
}

struct Palette {
    png_colorp colours = nullptr;
    int count = 0;
};

void packRow(const PixelForm& form, const png_byte* row, int width, const Palette& palette,
             uint32_t* pixels) {
    for (int x = 0; x < width; ++x) {
        const png_byte* in = row + std::size_t(x) * form.bytesPerPixel;
        switch (form.colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                // An index the palette does not cover gives black.
                if (in[0] < palette.count) {
                    const png_color& c = palette.colours[in[0]];
                    pixels[x] = c.red | (c.green << 8) | (c.blue << 16);
                } else {
                    pixels[x] = 0;
                }
                break;
            case PNG_COLOR_TYPE_RGB:
                pixels[x] = in[0] | (in[1] << 8) | (in[2] << 16);
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                pixels[x] = in[0] | (in[1] << 8) | (in[2] << 16) | (uint32_t(in[3]) << 24);
                break;
            default:
                pixels[x] = in[0];
                break;
        }
    }
}

// Runs under the return point: it may be left by a jump at any libpng call, so it keeps nothing
// of its own that needs destroying.
bool decodeImage(PngDecode& decode) {
    png_structp png = decode.png;
    png_set_read_fn(png, &decode.source, readFromMemory);
    png_read_info(png, decode.info);
    const png_uint_32 width = png_get_image_width(png, decode.info);
    const png_uint_32 height = png_get_image_height(png, decode.info);
    const int bitDepth = png_get_bit_depth(png, decode.info);
    const PixelForm* form = findPixelForm(png_get_color_type(png, decode.info));
    if (form == nullptr || width > INT_MAX || height > INT_MAX) {
        return false;
    }
    requestEightBitSamples(png, bitDepth, form->colourType);
    png_read_update_info(png, decode.info);
    const size_t rowBytes = png_get_rowbytes(png, decode.info);
    // Never trust a row to hold the pixels read from it.
    if (rowBytes < size_t(width) * form->bytesPerPixel) {
        return false;
    }
    decode.texture.reset(
        new Texture(static_cast<int>(width), static_cast<int>(height), form->components, 1));
    if (decode.texture->getData() == nullptr) {
        return false;
    }
    // The texture's size check bounds width x height, and every row holds at most 4 bytes per
    // pixel, so the whole image fits in memory as well as the texture does.
    decode.image.assign(rowBytes * height, 0);
    decode.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        decode.rows[i] = decode.image.data() + rowBytes * i;
    }
    decode.pixels.assign(width, 0);
    png_read_image(png, decode.rows.data());
    Palette palette;
    if (form->colourType == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, decode.info, &palette.colours, &palette.count) == 0) {
        palette.count = 0;
    }
    for (png_uint_32 i = 0; i < height; ++i) {
        packRow(*form, decode.rows[i], static_cast<int>(width), palette, decode.pixels.data());
        decode.texture->putLine(static_cast<int>(height - 1 - i), decode.pixels.data());
    }
    png_read_end(png, decode.endInfo);
    return true;
}

bool decodeUnderReturnPoint(PngDecode& decode) {
    if (setjmp(png_jmpbuf(decode.png)) != 0) {
        return false;
    }
    return decodeImage(decode);
}

bool hasPngSignature(const FileData* file) {
    const uint8_t* bytes = file->pointerAt(0);
    if (bytes == nullptr) {
        return false;
    }
    // libpng compares no more than the bytes it is given, at most the 8 of the signature.
    const size_t compared = std::min(file->getLength(), 8);
    return png_sig_cmp(bytes, 0, compared) == 0;
}

}  // namespace

Texture* PngLoader::load(FileData* file) {
    if (file == nullptr || !hasPngSignature(file)) {
        return nullptr;
    }
    PngDecode decode;
    decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (decode.png == nullptr) {
        return nullptr;
    }
    decode.info = png_create_info_struct(decode.png);
    decode.endInfo = png_create_info_struct(decode.png);
    if (decode.info == nullptr || decode.endInfo == nullptr) {
        return nullptr;
    }
    decode.source = {file->pointerAt(0), static_cast<size_t>(file->getLength())};
    return decodeUnderReturnPoint(decode) ? decode.texture.release() : nullptr;
}
