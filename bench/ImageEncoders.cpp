/*
 * Turns a Picture, RGBA with its top row first, into the bytes of a complete PNG, JPEG, TGA or BMP
 * file in memory. PNG and JPEG go through their libraries, fed by rowsOf, which drops alpha when
 * three components are asked for. TGA and BMP are written byte by byte, with putBgr reordering the
 * channels and the rows walked from last to first. Each call builds its own buffers and library
 * objects, so calls on different threads share no state of this code.
 */
#include "bench/ImageEncoders.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "tools/common/LittleEndianWriter.h"

namespace {

constexpr int jpegQuality = 90;

// libpng delivers the file in pieces; its io pointer is the vector that pngFile passed to
// png_set_write_fn.
void appendPngBytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

// Needed although it is empty: given a null flush function, libpng uses its default, which treats
// the io pointer as a FILE.
void flushNothing(png_structp) {}

// The picture's rows as the encoder takes them: RGBA as they are, or RGB without alpha.
std::vector<uint8_t> rowsOf(const Picture& picture, int components) {
    if (components == 4) {
        return picture.rgba;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.rgba.size() / 4 * 3);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i] + 3);
    }
    return rgb;
}

// One pixel as TGA and BMP store it: blue, green, red, then alpha when asked.
void putBgr(std::vector<uint8_t>& out, const uint8_t* rgba, bool alpha) {
    out.insert(out.end(), {rgba[2], rgba[1], rgba[0]});
    if (alpha) {
        out.push_back(rgba[3]);
    }
}

// Run packets for two or more equal pixels, raw packets of up to 128 otherwise, rows kept apart.
void putRunLengthRow(std::vector<uint8_t>& out, const uint8_t* row, int width) {
    // Takes pixel indices, not byte offsets, and compares alpha as well.
    auto same = [row](int a, int b) {
        return row[a * 4] == row[b * 4] && row[a * 4 + 1] == row[b * 4 + 1] &&
               row[a * 4 + 2] == row[b * 4 + 2] && row[a * 4 + 3] == row[b * 4 + 3];
    };
    for (int x = 0; x < width;) {
        int run = 1;
        while (x + run < width && run < 128 && same(x, x + run)) {
            ++run;
        }
        if (run >= 2) {
            // The top bit marks a run and the low seven bits hold its length less one: 5 pixels
            // give 0x84, 128 give 0xFF.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            putBgr(out, row + x * 4, true);
            x += run;
            continue;
        }
        int raw = 1;
        // Stops before a pixel that equals its successor, leaving the pair to a run packet. A B C
        // C becomes a raw packet of A B, then a run of two C.
        while (x + raw < width && raw < 128 &&
               !(x + raw + 1 < width && same(x + raw, x + raw + 1))) {
            ++raw;
        }
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (int i = 0; i < raw; ++i) {
            putBgr(out, row + (x + i) * 4, true);
        }
        x += raw;
    }
}

}  // namespace

std::vector<uint8_t> pngFile(const Picture& picture, bool withAlpha) {
    const int components = withAlpha ? 4 : 3;
    // The row pointers lead into this buffer, so it must live until the image is written. It, the
    // pointers and the output are made before setjmp, so a jump back skips no destructor.
    const std::vector<uint8_t> pixels = rowsOf(picture, components);
    std::vector<png_const_bytep> rows(static_cast<size_t>(picture.height));
    for (size_t y = 0; y < rows.size(); ++y) {
        rows[y] = &pixels[y * static_cast<size_t>(picture.width) * components];
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value. The null test comes first
    // because png_jmpbuf needs a valid png; the destroy call accepts null pointers, so one exit
    // serves every failure.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The default error handler ends the process on a failure; the pictures are our own.
std::vector<uint8_t> jpegFile(const Picture& picture) {
    const std::vector<uint8_t> pixels = rowsOf(picture, 3);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates one by malloc and enlarges it as needed; the caller
    // has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
    info.in_color_space = JCS_RGB;
    // The defaults sample chroma at half the rate both ways: 4:2:0.
    jpeg_set_defaults(&info);
    // Comes after the defaults, which would otherwise put back their own quality.
    jpeg_set_quality(&info, jpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(&pixels[info.next_scanline * rowBytes]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress, and destroying the
    // compressor does not free this buffer.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> targaFile(const Picture& picture, bool runLength) {
    // Image type 2 is uncompressed true colour, 10 the same in run-length packets.
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(runLength ? 10 : 2)};
    out.resize(12, 0);  // no colour map, origin 0, 0
    put16(out, static_cast<uint32_t>(picture.width));
    put16(out, static_cast<uint32_t>(picture.height));
    out.push_back(runLength ? 32 : 24);
    out.push_back(runLength ? 8 : 0);  // alpha bits; rows bottom first, left to right
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = &picture.rgba[static_cast<size_t>(y) * rowBytes];
        if (runLength) {
            putRunLengthRow(out, row, picture.width);
            continue;
        }
        for (int x = 0; x < picture.width; ++x) {
            putBgr(out, row + x * 4, false);
        }
    }
    return out;
}

std::vector<uint8_t> bitmapFile(const Picture& picture) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 stays at 12.
    const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(picture.height);
    // The file header and the information header; the sum is also the offset at which the pixels
    // start.
    constexpr uint32_t headers = 14 + 40;
    std::vector<uint8_t> out = {'B', 'M'};
    put32(out, headers + pixelBytes);
    put32(out, 0);
    put32(out, headers);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(picture.width));
    put32(out, static_cast<uint32_t>(picture.height));  // positive: rows bottom first
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, pixelBytes);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = &picture.rgba[static_cast<size_t>(y) * picture.width * 4];
        for (int x = 0; x < picture.width; ++x) {
            putBgr(out, row + x * 4, false);
        }
        // Adds the row's padding, one zero byte for a width of 5.
        out.resize(out.size() + rowBytes - static_cast<uint32_t>(picture.width) * 3, 0);
    }
    return out;
}
