/*
 * Turns a complete file held in memory into a PeerImage with stb_image, libjpeg, libpng or
 * libspng, and also offers a plain byte copy and a Zstandard level unpacker. Each route fills a
 * malloc'ed block and passes it to imageOf, which makes the PeerImage its owner. No state is
 * shared between calls: each decoder creates its library context, uses it and destroys it before
 * returning. A null pixels pointer is how a failure reaches the caller.
 */
#include "bench/PeerDecoders.h"

#include <png.h>
#include <spng.h>
#include <stb_image.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "resources/LittleEndian.h"

namespace {

// Takes ownership of pixels, which must come from malloc because PeerImage releases it with free.
// A null pointer is accepted and gives an image without pixels.
PeerImage imageOf(int width, int height, int components, void* pixels) {
    PeerImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.reset(static_cast<uint8_t*>(pixels));
    return image;
}

// The read cursor that libpng hands back to readPngBytes. It borrows the file, and position never
// passes the file's size.
struct PngReader {
    const std::vector<uint8_t>* file;
    size_t position;
};

// libpng expects exactly count bytes or no return at all, so a short file goes to png_error, which
// jumps back to the setjmp in decodeWithLibpng.
void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids a sum that could wrap. With 10 bytes and position 8, a
    // request for 4 exceeds the 2 left and is refused.
    if (count > reader->file->size() - reader->position) {
        png_error(png, "read past the end");
    }
    std::memcpy(out, reader->file->data() + reader->position, count);
    reader->position += count;
}

}  // namespace

PeerImage decodeWithStbImage(const std::vector<uint8_t>& file) {
    int width = 0;
    int height = 0;
    int components = 0;
    // stb_image allocates with malloc unless told otherwise, so free releases its pixels.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                            &height, &components, 0);
    return imageOf(width, height, components, pixels);
}

// The default error handler ends the process on a broken stream; the inputs are our own.
PeerImage decodeWithLibjpeg(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Must stand between these two calls: reading the header sets the default output colour space,
    // and starting the decompression fixes output_components from the one chosen.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * info.output_height));
    std::vector<JSAMPROW> rows(info.output_height);
    for (size_t y = 0; y < rows.size(); ++y) {
        rows[y] = pixels + y * rowBytes;
    }
    // The library may return fewer rows than asked for, so each turn resumes at output_scanline,
    // which it advances itself.
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                            info.output_height - info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    PeerImage image = imageOf(static_cast<int>(info.output_width),
                              static_cast<int>(info.output_height), info.output_components, pixels);
    jpeg_destroy_decompress(&info);
    return image;
}

PeerImage decodeWithLibpng(const std::vector<uint8_t>& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngReader reader{&file, 0};
    // Volatile because it is assigned after setjmp and read again after a jump back; an ordinary
    // local could hold an indeterminate value there.
    uint8_t* volatile pixels = nullptr;
    // The direct call returns 0 and decoding goes on. An error inside libpng lands here a second
    // time with a nonzero value, and the branch releases the structs and whatever pixels held by
    // then.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(pixels);
        return PeerImage();
    }
    png_set_read_fn(png, &reader, readPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // With no transformations this follows the file's bit depth: a row of 100 pixels takes 400
    // bytes as 8-bit RGBA but 13 as 1-bit grey.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const int components = png_get_channels(png, info);
    pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < rows.size(); ++y) {
        rows[y] = pixels + y * rowBytes;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return imageOf(static_cast<int>(width), static_cast<int>(height), components, pixels);
}

PeerImage decodeWithLibspng(const std::vector<uint8_t>& file) {
    spng_ctx* context = spng_ctx_new(0);
    spng_ihdr header;
    size_t size = 0;
    void* pixels = nullptr;
    // Each call relies on the one before it, and the first failure stops the chain with pixels
    // still null.
    if (spng_set_png_buffer(context, file.data(), file.size()) == 0 &&
        spng_get_ihdr(context, &header) == 0 &&
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        pixels = std::malloc(size);
        if (spng_decode_image(context, pixels, size, SPNG_FMT_RGBA8, 0) != 0) {
            std::free(pixels);
            pixels = nullptr;
        }
    }
    spng_ctx_free(context);
    if (pixels == nullptr) {
        return PeerImage();
    }
    return imageOf(static_cast<int>(header.width), static_cast<int>(header.height), 4, pixels);
}

// The bytes are presented as a single row of one-component pixels, so a 5000-byte file gives width
// 5000 and height 1.
PeerImage copyBytes(const std::vector<uint8_t>& file) {
    void* copy = std::malloc(file.size());
    std::memcpy(copy, file.data(), file.size());
    return imageOf(static_cast<int>(file.size()), 1, 1, copy);
}

// Walks the level index twice: once to sum the unpacked sizes for a single allocation, then to
// unpack the levels back to back in index order. Entries are 24 bytes from byte 80: offset, packed
// size, unpacked size. For level 2 these are read at 128, 136 and 144.
PeerImage decompressKtx2Levels(const std::vector<uint8_t>& file) {
    const auto field64 = [&file](size_t at) {
        uint64_t value = 0;
        std::memcpy(&value, file.data() + at, 8);  // little-endian, as every host here
        return value;
    };
    // A stored count of 0 is handled as one level.
    const uint32_t levels = std::max<uint32_t>(readLe32(file.data() + 40), 1);
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        total += field64(96 + 24 * level);
    }
    std::unique_ptr<uint8_t, decltype(&std::free)> out(
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total))), &std::free);
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    uint64_t at = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = field64(96 + 24 * level);
        const size_t made = ZSTD_decompressDCtx(
            context.get(), out.get() + at, static_cast<size_t>(size),
            file.data() + field64(80 + 24 * level), static_cast<size_t>(field64(88 + 24 * level)));
        // A level must unpack to exactly its indexed size, since the next one starts right after
        // it. On this early return the unique_ptr frees the partly filled block.
        if (ZSTD_isError(made) != 0 || made != size) {
            return PeerImage();
        }
        at += size;
    }
    // release gives the block up to PeerImage, so it is freed once.
    return imageOf(static_cast<int>(total), 1, 1, out.release());
}
