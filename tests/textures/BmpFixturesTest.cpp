/*
 * Checks the BMP loader against small files assembled in memory, so that each expected byte can be
 * worked out by hand. A description of a file is turned into bytes, decoded, and compared with a
 * list of pixels written out beside it. The same table of good files feeds two tests: one decodes
 * them whole, the other decodes every shorter prefix and wants null. Indexed images share a ramp
 * of colours, computed once as file palette and once as expected pixels, and the two formulas must
 * stay in step. Further tests cover altered headers, colour packing and the depth check by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/BmpHeader.h"
#include "textures/BmpLoader.h"

using namespace imagetest;

namespace {

using Bytes = std::vector<uint8_t>;

// Describes one file. The defaults give a plain 24-bit, uncompressed 1 x 1 image, so a case sets
// only what matters to it. Nothing here is checked for consistency, which lets a case state a
// header that contradicts its own data.
struct Bmp {
    int width = 1;
    int height = 1;
    int bits = 24;
    int compression = 0;
    Bytes palette;  // B, G, R, reserved per entry
    Bytes pixels;
    uint32_t infoSize = 40;
    int planes = 1;
    uint32_t coloursUsed = 0;
};

// Always lays out 14 + 40 header bytes, whatever infoSize claims, then the palette and the pixels.
// A negative width or height is written as its two's complement bits, so -1 becomes 0xFFFFFFFF in
// the file.
Bytes build(const Bmp& bmp) {
    Bytes bytes = {'B', 'M'};
    // The pixels start right behind the palette: 54 for a file with none, 54 + 256 * 4 = 1078 for
    // a full 8-bit palette.
    const uint32_t pixelOffset = 54 + static_cast<uint32_t>(bmp.palette.size());
    put32(bytes, pixelOffset + static_cast<uint32_t>(bmp.pixels.size()));
    put32(bytes, 0);
    put32(bytes, pixelOffset);
    put32(bytes, bmp.infoSize);
    put32(bytes, static_cast<uint32_t>(bmp.width));
    put32(bytes, static_cast<uint32_t>(bmp.height));
    put16(bytes, bmp.planes);
    put16(bytes, bmp.bits);
    put32(bytes, static_cast<uint32_t>(bmp.compression));
    put32(bytes, static_cast<uint32_t>(bmp.pixels.size()));
    put32(bytes, 2835);
    put32(bytes, 2835);
    put32(bytes, bmp.coloursUsed);
    put32(bytes, 0);
    bytes.insert(bytes.end(), bmp.palette.begin(), bmp.palette.end());
    bytes.insert(bytes.end(), bmp.pixels.begin(), bmp.pixels.end());
    return bytes;
}

// Entry i has the colour (10 + i, 100 + i / 2, 250 - i), so no entry is black and every index
// shows in the decoded bytes; its reserved byte is 0x80, which the texture must not keep.
Bytes rampPalette(int entries) {
    Bytes palette;
    for (int i = 0; i < entries; i++) {
        // The casts wrap modulo 256: entry 250 has red 260 - 256 = 4. Red still differs between
        // any two of 256 entries, and green never falls below 100.
        palette.insert(palette.end(),
                       {static_cast<uint8_t>(250 - i), static_cast<uint8_t>(100 + i / 2),
                        static_cast<uint8_t>(10 + i), 0x80});
    }
    return palette;
}

// The same colour as rampPalette gives entry i, but in the red, green, blue order of the decoded
// texture and without the reserved byte. Index 200 gives (210, 200, 50).
Bytes rampColour(int i) {
    return {static_cast<uint8_t>(10 + i), static_cast<uint8_t>(100 + i / 2),
            static_cast<uint8_t>(250 - i)};
}

// The expected pixels of an indexed image: -1 marks a pixel that no data wrote (black).
Bytes rampPixels(const std::vector<int>& indices) {
    Bytes rgb;
    for (int index : indices) {
        const Bytes colour = index < 0 ? Bytes{0, 0, 0} : rampColour(index);
        rgb.insert(rgb.end(), colour.begin(), colour.end());
    }
    return rgb;
}

// The palette is always full for the depth, 1 << bits entries, so bits must stay small: 8 gives
// 256 entries and 1024 bytes. The pixels are raw file data, with row padding or run-length escapes
// already in them.
Bmp indexed(int bits, int width, int height, int compression, Bytes pixels) {
    Bmp bmp;
    bmp.bits = bits;
    bmp.width = width;
    bmp.height = height;
    bmp.compression = compression;
    bmp.palette = rampPalette(1 << bits);
    bmp.pixels = std::move(pixels);
    return bmp;
}

// One file that must decode, with the channels per pixel and the exact bytes of the result.
struct DecodeCase {
    const char* name;
    Bmp bmp;
    int components;
    Bytes expected;  // rows bottom first, as the file stores them
};

Bmp trueColour(int bits, int width, int height, Bytes pixels) {
    Bmp bmp;
    bmp.bits = bits;
    bmp.width = width;
    bmp.height = height;
    bmp.pixels = std::move(pixels);
    return bmp;
}

// One row of 1-bit pixels, entry 0 black and entry 1 white. The byte 0xA0 is 1010 0000, so a width
// of 3 reads white, black, white.
Bmp blackWhite(int width, Bytes pixels) {
    Bmp bmp = trueColour(1, width, 1, std::move(pixels));
    bmp.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    return bmp;
}

// An 8-bit run-length file that stores no palette: the 256 entries are still taken from offset
// 54, where the run-length stream lies, and entries that the end of the file cuts stay black.
Bmp paletteFromTheStream(Bytes stream) {
    // With the palette cleared, build puts the stream at offset 54. For the stream 1, 0, 0, 1
    // those bytes serve twice: as entry 0 they are blue 1, green 0, red 0, and as run-length codes
    // they are one pixel of index 0 followed by the end of the bitmap. The pixel is therefore (0,
    // 0, 1).
    Bmp bmp = indexed(8, 1, 1, 1, std::move(stream));
    bmp.palette.clear();
    return bmp;
}

// Index 200 lies far beyond the 16 declared colours, yet build still stores all 256 entries, so
// its colour shows whether the declared count was used to limit the palette.
Bmp declaringSixteenColours() {
    Bmp bmp = indexed(8, 2, 1, 0, {200, 3, 0, 0});
    bmp.coloursUsed = 16;
    return bmp;
}

// EveryTruncationIsRefused cuts these files too, so a new case must end with the last byte its
// image needs; a spare byte at the end could be cut off without the decode failing.
const std::vector<DecodeCase>& decodeCases() {
    static const std::vector<DecodeCase> cases = {
        {"24-bit rows of 3 pixels carry 3 padding bytes; the first file row is row 0",
         trueColour(24, 3, 2, {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,  //
                               11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}),
         3,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
        {"32-bit pixels keep their alpha byte",
         trueColour(32, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
         4,
         {3, 2, 1, 4, 7, 6, 5, 8}},
        {"1-bit: a set bit takes entry 1 (white), most significant bit first",
         blackWhite(3, {0xA0, 0, 0, 0}),
         3,
         {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"4-bit rows of 5 pixels read 3 bytes and 1 padding byte; the last low nibble is unused",
         indexed(4, 5, 2, 0, {0x12, 0x34, 0x5F, 0, 0x67, 0x89, 0xAE, 0}), 3,
         rampPixels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {"8-bit files take all 256 palette entries whatever colours-used says",
         declaringSixteenColours(), 3, rampPixels({200, 3})},
        {"RLE8: the bitmap may end without ending its last row, which is kept",
         indexed(8, 4, 2, 1, {2, 5, 2, 6, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1}), 3,
         rampPixels({5, 5, 6, 6, 7, 8, 9, -1})},
        {"RLE8: an absolute run of 3 reads 3 bytes and one padding byte",
         indexed(8, 4, 1, 1, {0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 0, 0, 1}), 3, rampPixels({1, 2, 3, 4})},
        {"RLE4: a run alternates the high and the low nibble",
         indexed(4, 5, 1, 2, {5, 0x9A, 0, 0, 0, 1}), 3, rampPixels({9, 10, 9, 10, 9})},
        {"RLE4: an absolute run of 3 reads 2 bytes and no padding",
         indexed(4, 6, 1, 2, {0, 3, 0x12, 0x3F, 3, 0x45, 0, 0, 0, 1}), 3,
         rampPixels({1, 2, 3, 4, 5, 4})},
        {"RLE4: an absolute run of 5 reads 3 bytes and then one padding byte",
         indexed(4, 6, 1, 2, {0, 5, 0x12, 0x34, 0x5F, 0xEE, 1, 0x66, 0, 0, 0, 1}), 3,
         rampPixels({1, 2, 3, 4, 5, 6})},
        {"RLE8: a delta moves right and up from the next column; what it skips stays black",
         indexed(8, 3, 3, 1, {1, 5, 0, 2, 1, 1, 1, 6, 0, 0, 0, 1}), 3,
         rampPixels({5, -1, -1, -1, -1, 6, -1, -1, -1})},
        {"RLE8: a delta within the row keeps the pixels already decoded in it",
         indexed(8, 4, 1, 1, {1, 5, 0, 2, 2, 0, 1, 6, 0, 0, 0, 1}), 3, rampPixels({5, -1, -1, 6})},
        {"the palette is read from offset 54 even where the pixel data lies",
         paletteFromTheStream({1, 0, 0, 1}),
         3,
         {0, 0, 1}},
        {"a palette entry cut by the end of the file stays black",
         paletteFromTheStream({1, 1, 0, 0, 0, 1}),
         3,
         {0, 0, 0}},
        {"RLE8: pixels beyond the width and rows beyond the height are dropped",
         indexed(8, 2, 1, 1, {5, 3, 0, 0, 4, 7, 0, 2, 200, 200, 9, 1, 0, 1}), 3,
         rampPixels({3, 3})},
    };
    return cases;
}

}  // namespace

// The assertion on null ends the whole test, since the checks after it use the texture; the other
// checks let the remaining cases run.
TEST(BmpFixtures, DecodeAsTheFormatSays) {
    BmpLoader loader;
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Texture> texture = decode(loader, build(c.bmp));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), c.bmp.width);
        EXPECT_EQ(texture->getHeight(), c.bmp.height);
        EXPECT_EQ(texture->getNumComponents(), c.components);
        EXPECT_EQ(storedBytes(*texture), c.expected);
    }
}

// Every file cut short anywhere, even by one padding byte or the end-of-bitmap escape, is refused.
TEST(BmpFixtures, EveryTruncationIsRefused) {
    BmpLoader loader;
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes whole = build(c.bmp);
        // Stops one byte short of the whole file, which is the only length that decodes. The
        // header is not adjusted, so it goes on stating the full size.
        for (std::size_t length = 0; length < whole.size(); length++) {
            const Bytes cut(whole.begin(), whole.begin() + length);
            EXPECT_EQ(decode(loader, cut), nullptr) << "cut to " << length << " bytes";
        }
    }
}

namespace {

struct RefusedCase {
    const char* name;
    Bmp bmp;
};

// Takes its description by value, so the shared base is left as it was for the next case. The
// lambdas passed in capture nothing, which is what lets them convert to a plain function pointer.
Bmp with(Bmp bmp, void (*change)(Bmp&)) {
    change(bmp);
    return bmp;
}

// One pixel of 3 bytes and a padding byte, 58 bytes as a file.
const Bmp base = trueColour(24, 1, 1, {1, 2, 3, 0});

}  // namespace

TEST(BmpFixtures, UnsupportedOrLyingHeadersAreRefused) {
    const RefusedCase cases[] = {
        {"an OS/2 12-byte header", with(base, [](Bmp& b) { b.infoSize = 12; })},
        {"a 108-byte header", with(base, [](Bmp& b) { b.infoSize = 108; })},
        {"two planes", with(base, [](Bmp& b) { b.planes = 2; })},
        {"16 bits per pixel", with(base, [](Bmp& b) { b.bits = 16; })},
        {"0 bits per pixel", with(base, [](Bmp& b) { b.bits = 0; })},
        {"bit fields (compression 3)", with(base, [](Bmp& b) { b.compression = 3; })},
        {"compression 4", with(base, [](Bmp& b) { b.compression = 4; })},
        {"2 bits per pixel uncompressed",
         with(base, [](Bmp& b) { b.bits = 2, b.palette = rampPalette(4); })},
        {"width 0", with(base, [](Bmp& b) { b.width = 0; })},
        {"height 0", with(base, [](Bmp& b) { b.height = 0; })},
        {"negative width", with(base, [](Bmp& b) { b.width = -1; })},
        {"negative height (top-down rows)", with(base, [](Bmp& b) { b.height = -1; })},
        {"more rows than the file holds", with(base, [](Bmp& b) { b.height = 2; })},
        {"a size whose byte count overflows 32 bits",
         with(base, [](Bmp& b) { b.width = 65536, b.height = 65536; })},
        {"an RLE image too large to hold", with(indexed(8, 40000, 40000, 1, {0, 1}), [](Bmp&) {})},
        {"an RLE stream with no end of bitmap",
         with(indexed(8, 1, 1, 1, {1, 5, 0, 0}), [](Bmp&) {})},
    };
    BmpLoader loader;
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(loader, build(c.bmp)), nullptr);
    }
    Bytes wrongSignature = build(base);
    wrongSignature[1] = 'A';
    EXPECT_EQ(decode(loader, wrongSignature), nullptr);
    Bytes offsetBeyondEnd = build(base);
    // Byte 10 is the low byte of the pixel offset; 0xFF turns 54 into 255, past the end of the
    // 58-byte file.
    offsetBeyondEnd[10] = 0xFF;
    EXPECT_EQ(decode(loader, offsetBeyondEnd), nullptr);
}

// The second check reads the packed value back as bytes, which come out in red, green, blue, alpha
// order on a little-endian machine.
TEST(BmpFixtures, MakeRgbaPacksRedIntoTheLowByte) {
    const uint32_t pixel = makeRgba(10, 20, 30, 40);
    EXPECT_EQ(pixel, 10u | 20u << 8 | 30u << 16 | 40u << 24);
    uint8_t memory[4];
    memcpy(memory, &pixel, 4);
    EXPECT_EQ(Bytes(memory, memory + 4), (Bytes{10, 20, 30, 40}));
}

// Header validation is where every refusal is made, before a texture is allocated: two bits per
// pixel is refused there when uncompressed, and passed on when a run-length decoder takes it.
TEST(BmpFixtures, ValidationDecidesTheDepthBeforeAllocating) {
    const struct {
        int bits;
        int compression;
        bool decodable;
    } cases[] = {
        {2, 0, false}, {2, 1, true}, {2, 2, true},  {1, 0, true},
        {4, 0, true},  {8, 0, true}, {24, 0, true}, {32, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, compression " +
                     std::to_string(c.compression));
        // The depth is capped at 8 while the palette is made, since 1 << 24 would ask for millions
        // of entries and 1 << 32 is undefined; the real depth is set afterwards. The 64 pixel
        // bytes are enough for 4 x 2 pixels at any depth listed, 32 bytes at most, so a lack of
        // data cannot be what decides.
        Bmp bmp = indexed(std::min(c.bits, 8), 4, 2, c.compression, Bytes(64, 0));
        bmp.bits = c.bits;
        const Bytes bytes = build(bmp);
        FileData file(static_cast<uint8_t*>(malloc(bytes.size())), static_cast<int>(bytes.size()));
        memcpy(file.data, bytes.data(), bytes.size());
        BmpHeader header{};
        // Reading the header must succeed even for the depth that is then turned down: parsing and
        // judging are separate steps.
        ASSERT_TRUE(readBmpHeader(file, &header));
        EXPECT_EQ(isDecodableBmp(header, file.getLength()), c.decodable);
    }
}
