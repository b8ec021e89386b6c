/*
 * Pulls the BMP fields out of the raw bytes and decides whether decoding may go ahead.
 * readBmpHeader copies the fields without judging them, so bmpRefusal has to run before any of
 * them is used as a size or an offset. Its checks are ordered, the later ones relying on what the
 * earlier ones established. Once it passes, the row decoder can walk uncompressed rows without
 * bounds checks of its own.
 */
#include "textures/BmpHeader.h"

#include <string>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"

namespace {

constexpr int headersSize = 54;

bool isSupportedDepth(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

}  // namespace

bool readBmpHeader(const FileData& file, BmpHeader* header) {
    const uint8_t* p = file.pointerAt(0);
    if (p == nullptr || file.getLength() < headersSize) {
        return false;
    }
    header->signature = readLe16(p);
    header->pixelOffset = readLe32(p + 10);
    header->infoSize = readLe32(p + 14);
    // Read as signed so that a negative height reaches bmpRefusal as negative, not as a huge
    // positive size.
    header->width = static_cast<int32_t>(readLe32(p + 18));
    header->height = static_cast<int32_t>(readLe32(p + 22));
    header->planes = readLe16(p + 26);
    header->bitsPerPixel = readLe16(p + 28);
    header->compression = readLe32(p + 30);
    header->coloursUsed = readLe32(p + 46);
    return true;
}

int bmpComponents(const BmpHeader& header) {
    return header.bitsPerPixel == 32 ? 4 : 3;
}

// Rounds up to whole bytes: 3 pixels of 1 bit give (3 + 7) / 8 = 1. Widening to 64 bits first
// keeps a large width from overflowing.
int64_t bmpUnpaddedRowBytes(uint32_t bitsPerPixel, int width) {
    return (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
}

int64_t bmpPaddedRowBytes(uint32_t bitsPerPixel, int width) {
    return (bmpUnpaddedRowBytes(bitsPerPixel, width) + 3) & ~3;
}

Refusal bmpRefusal(const BmpHeader& h, int fileLength) {
    using embers::ErrorCode;
    if (h.signature != 0x4D42) {
        return {ErrorCode::notAnArchive, "not a BMP file (bad signature)"};
    }
    if (h.infoSize != 40) {
        return {ErrorCode::unsupported, "BMP information header of " + std::to_string(h.infoSize) +
                                            " bytes is not supported (only 40)"};
    }
    if (h.planes != 1) {
        return {ErrorCode::unsupported,
                "BMP with " + std::to_string(h.planes) + " planes is not supported"};
    }
    if (!isSupportedDepth(h.bitsPerPixel)) {
        return {ErrorCode::unsupported,
                std::to_string(h.bitsPerPixel) + "-bit BMP is not supported"};
    }
    if (h.compression > bmpRle4) {
        return {ErrorCode::unsupported,
                "BMP compression " + std::to_string(h.compression) + " is not supported"};
    }
    if (h.width <= 0 || h.height <= 0) {
        // A negative height is a bitmap stored top row first, which writers do make.
        return {h.width > 0 && h.height < 0 ? ErrorCode::unsupported : ErrorCode::damaged,
                "bad BMP size " + std::to_string(h.width) + " x " + std::to_string(h.height)};
    }
    // Compared unsigned, so an offset above the int range cannot pass as negative. An offset equal
    // to the length passes and leaves 0 bytes available below.
    if (h.pixelOffset > static_cast<uint32_t>(fileLength)) {
        return {ErrorCode::truncated, "pixel data offset " + std::to_string(h.pixelOffset) +
                                          " lies beyond the " + std::to_string(fileLength) +
                                          "-byte file"};
    }
    // The header cannot tell how long run-length data should be, so a cut there only shows while
    // decoding.
    if (h.compression != bmpNone) {
        return {};
    }
    // Two bits per pixel is a valid header, but only the run-length decoders accept that depth.
    if (h.bitsPerPixel == 2) {
        return {ErrorCode::unsupported, "2-bit BMP is not supported"};
    }
    // Uncompressed rows must all be present, so a header that claims more than the file holds is
    // refused before anything is allocated.
    const int64_t available = fileLength - static_cast<int64_t>(h.pixelOffset);
    // Dividing avoids a product of row bytes and height that could overflow 64 bits; height is
    // known to be positive here. With 100 bytes for 3 rows, 100 / 3 = 33, so a padded row of 36 is
    // refused (108 needed).
    if (bmpPaddedRowBytes(h.bitsPerPixel, h.width) > available / h.height) {
        return {ErrorCode::truncated, "truncated: " + std::to_string(h.width) + " x " +
                                          std::to_string(h.height) + " pixels need more than the " +
                                          std::to_string(available) + " bytes of pixel data"};
    }
    return {};
}

bool isDecodableBmp(const BmpHeader& h, int fileLength) {
    return !bmpRefusal(h, fileLength).refuses();
}
