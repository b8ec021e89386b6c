/*
 * Writes small TGA files from a plain description of header and data, decodes them with TgaLoader
 * and compares size, component count and stored bytes with expected values. The expected values
 * come from a hand-written table where the bytes can be worked out by eye, and from Pillow's
 * decode of the same file where real pictures matter. The table serves two tests: one decodes each
 * case whole, the other cuts the same files short and expects a refusal. Further tests cover
 * headers that must be refused, the text of the last error, and images with a zero side. Tests
 * that need a path, for Pillow or for the error text, write the file to a temporary directory
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "support/TestFiles.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/TgaLoader.h"

using namespace imagetest;

namespace {

using Bytes = std::vector<uint8_t>;

// Header values and data blocks that build() turns into a file. The defaults describe a raw
// true-colour image of one 24-bit pixel. Nothing ties the numbers to the sizes of the blocks, so a
// test can make a header claim more data than follows.
struct Tga {
    int type = 2;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
    // Counted in entries, not bytes. A value above zero also makes build() set the header byte
    // that says a colour map is present.
    int mapLength = 0;
    int mapEntrySize = 0;
    Bytes id;
    Bytes colourMap;
    Bytes pixels;
};

// Writes the 18-byte TGA header followed by the data blocks. The ID length comes from the size of
// id and has one byte in the header, so an ID may hold at most 255 bytes; the map length is taken
// from mapLength as given.
Bytes build(const Tga& tga) {
    Bytes bytes = {static_cast<uint8_t>(tga.id.size()), static_cast<uint8_t>(tga.mapLength > 0),
                   static_cast<uint8_t>(tga.type)};
    // The index of the first map entry is zero, so pixel value k means the k-th stored entry.
    put16(bytes, 0);
    put16(bytes, tga.mapLength);
    bytes.push_back(static_cast<uint8_t>(tga.mapEntrySize));
    // The x and y origin of the image on a screen; the corner where the rows start is given by the
    // descriptor instead.
    put16(bytes, 0);
    put16(bytes, 0);
    put16(bytes, tga.width);
    put16(bytes, tga.height);
    bytes.push_back(static_cast<uint8_t>(tga.depth));
    bytes.push_back(static_cast<uint8_t>(tga.descriptor));
    // The order is fixed by the format. The header gives lengths but no offsets, so a reader finds
    // the pixels by adding up the sizes of the ID and the map before them.
    for (const Bytes* part : {&tga.id, &tga.colourMap, &tga.pixels}) {
        bytes.insert(bytes.end(), part->begin(), part->end());
    }
    return bytes;
}

// An image without ID or colour map. The pixel bytes are not checked against width, height and
// depth, which lets the refusal tests pass too few of them.
Tga image(int type, int depth, int width, int height, Bytes pixels, int descriptor = 0) {
    Tga tga;
    tga.type = type;
    tga.depth = depth;
    tga.width = width;
    tga.height = height;
    tga.pixels = std::move(pixels);
    tga.descriptor = descriptor;
    return tga;
}

// A colour-mapped image of one row with 8-bit indices; type 1 is raw and type 9 run-length. For
// type 9 the pixels are packets, so width has to be given and can't be taken from their size.
Tga mapped(int type, int entrySize, Bytes colourMap, int width, Bytes pixels) {
    Tga tga = image(type, 8, width, 1, std::move(pixels));
    tga.mapEntrySize = entrySize;
    // Entry bits are rounded up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4. Six
    // bytes of 24-bit entries are thus 2 entries. This must come before the next line, which moves
    // the map away and leaves no size to count.
    tga.mapLength = static_cast<int>(colourMap.size()) / ((entrySize + 7) / 8);
    tga.colourMap = std::move(colourMap);
    return tga;
}

// 256 entries of 24 bits: entry k is blue k, green k + 1, red k + 2 (each modulo 256).
Bytes fullMap() {
    Bytes map;
    for (int k = 0; k < 256; k++) {
        // The casts do the wrapping: entry 255 is stored as 255, 0, 1 and so decodes to red 1,
        // green 0, blue 255, which the 256-entry case expects for its first pixel.
        map.insert(map.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k + 1),
                               static_cast<uint8_t>(k + 2)});
    }
    return map;
}

// A colour map carried by an image type that does not index it: it lies between the image ID and
// the pixels all the same.
Tga withUnusedMap(Tga tga, int entrySize, Bytes colourMap) {
    tga.mapEntrySize = entrySize;
    // Rounding up matters for 15-bit entries: 6 bytes are 3 entries of 2 bytes. A reader that took
    // 15 / 8 = 1 byte an entry would skip 3 bytes and start reading pixels inside the map.
    tga.mapLength = static_cast<int>(colourMap.size()) / ((entrySize + 7) / 8);
    tga.colourMap = std::move(colourMap);
    return tga;
}

// Two 24-bit entries of grey 50 and 60, which must never show in an image that does not index them.
Bytes greyMap() {
    return {50, 50, 50, 60, 60, 60};
}

Tga withId(Tga tga, Bytes id) {
    tga.id = std::move(id);
    return tga;
}

// 5-bit channels are widened by bit replication, (v << 3) | (v >> 2): 0 -> 0, 1 -> 8, 16 -> 132,
// 31 -> 255, the same as rounding v * 255 / 31.
int widened(int v) {
    // The remainder decides the rounding. As 31 is odd there is no tie, and 16 is the first
    // remainder above one half. For v = 16, 4080 / 31 is 131 with remainder 19, giving 132; for v
    // = 1, 255 / 31 is 8 with remainder 7, giving 8.
    return v * 255 / 31 + (v * 255 % 31 >= 16 ? 1 : 0);
}

// One 16-bit pixel: red 31, green 16, blue 1, and the given top bit.
Bytes pixel555(int topBit) {
    // Gives 0x7E01 with the top bit clear and 0xFE01 with it set. The three channels differ, so
    // swapped channels or wrong shifts change the result.
    const int v = topBit << 15 | 31 << 10 | 16 << 5 | 1;
    // Low byte first, as TGA stores 16-bit values.
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// Two pixels of pixel555() as the texture should hold them: 255, 132, 8 twice. There is no
// parameter for the top bit because it must not affect the colour.
Bytes expected555() {
    const Bytes one = {static_cast<uint8_t>(widened(31)), static_cast<uint8_t>(widened(16)),
                       static_cast<uint8_t>(widened(1))};
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    return two;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One file and the texture it must give. The name is the trace label that tells which case failed.
struct DecodeCase {
    const char* name;
    Tga tga;
    int components;
    Bytes expected;  // rows bottom first
};

// In the run-length cases a packet header with its top bit set is a run, and the low seven bits
// are the pixel count minus one: 0x84 repeats one pixel 5 times, 0x02 is followed by 3 raw pixels,
// 0xFF is a run of 128. A raw case must hold exactly its pixel bytes, because the test that cuts
// files short trims surplus from run-length cases alone.
const std::vector<DecodeCase>& decodeCases() {
    // Built on first use and then shared by both tests, so a test that wants to alter a file has
    // to copy its Tga.
    static const std::vector<DecodeCase> cases = {
        {"24-bit, descriptor 0: the first stored row is row 0; B, G, R become R, G, B",
         image(2, 24, 2, 2, {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         3,
         {30, 20, 10, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"24-bit, descriptor 0x20: the first stored row is the top row",
         image(2, 24, 2, 2, {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x20),
         3,
         {6, 5, 4, 9, 8, 7, 30, 20, 10, 3, 2, 1}},
        {"32-bit B, G, R, A become R, G, B, A in 4 components",
         image(2, 32, 1, 1, {1, 2, 3, 4}),
         4,
         {3, 2, 1, 4}},
        {"8-bit grey: value v becomes v, v, v",
         image(3, 8, 3, 1, {0, 7, 255}),
         3,
         {0, 0, 0, 7, 7, 7, 255, 255, 255}},
        {"16-bit grey is a grey byte and an alpha byte; alpha is dropped",
         image(3, 16, 2, 1, {7, 200, 90, 0}),
         3,
         {7, 7, 7, 90, 90, 90}},
        {"8-bit colour map of 24-bit entries gives 3 components",
         mapped(1, 24, {1, 2, 3, 4, 5, 6}, 3, {1, 0, 1}),
         3,
         {6, 5, 4, 3, 2, 1, 6, 5, 4}},
        {"8-bit colour map of 32-bit entries gives 4 components",
         mapped(1, 32, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {1, 0}),
         4,
         {7, 6, 5, 8, 3, 2, 1, 4}},
        {"8-bit colour map of 16-bit entries widens them", mapped(1, 16, pixel555(0), 2, {0, 0}), 3,
         expected555()},
        {"indices beyond the stored colour map are black",
         mapped(1, 24, {1, 2, 3}, 2, {0, 9}),
         3,
         {3, 2, 1, 0, 0, 0}},
        {"a colour map of 256 entries is whole",
         mapped(1, 24, fullMap(), 2, {255, 0}),
         3,
         {1, 0, 255, 2, 1, 0}},
        {"the image ID is skipped",
         withId(image(2, 24, 1, 1, {1, 2, 3}), {9, 9, 9, 9}),
         3,
         {3, 2, 1}},
        {"a true-colour file skips the colour map it carries",
         withUnusedMap(image(2, 24, 2, 1, {0, 0, 255, 0, 255, 0}), 24, greyMap()),
         3,
         {255, 0, 0, 0, 255, 0}},
        {"a skipped colour map of 15-bit entries takes two bytes an entry",
         withUnusedMap(image(2, 32, 1, 1, {1, 2, 3, 4}), 15, {9, 9, 9, 9, 9, 9}),
         4,
         {3, 2, 1, 4}},
        {"a run-length true-colour file skips its colour map",
         withId(withUnusedMap(image(10, 24, 2, 1, {0x81, 0, 0, 255}), 24, greyMap()), {7}),
         3,
         {255, 0, 0, 255, 0, 0}},
        {"a grey file skips its colour map and stays grey",
         withUnusedMap(image(3, 8, 2, 1, {7, 200}), 24, greyMap()),
         3,
         {7, 7, 7, 200, 200, 200}},
        {"a run-length grey file skips its colour map and stays grey",
         withUnusedMap(image(11, 8, 3, 1, {0x82, 90}), 32, {1, 2, 3, 4}),
         3,
         {90, 90, 90, 90, 90, 90, 90, 90, 90}},
        {"16-bit colour: 5 bits a channel; bit 15 has no effect",
         image(2, 16, 2, 1, concat(pixel555(0), pixel555(1))), 3, expected555()},
        {"15-bit colour reads like 16-bit", image(2, 15, 2, 1, concat(pixel555(1), pixel555(0))), 3,
         expected555()},
        {"run packet 0x84 repeats its pixel 5 times, across the row end",
         image(10, 24, 4, 2, {0x84, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         3,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"raw packet 0x00 holds exactly one pixel",
         image(10, 24, 2, 1, {0x00, 1, 2, 3, 0x00, 4, 5, 6}),
         3,
         {3, 2, 1, 6, 5, 4}},
        {"a last packet longer than the image is cut, and what follows is ignored",
         image(10, 24, 2, 1, {0xFF, 1, 2, 3, 0x00}),
         3,
         {3, 2, 1, 3, 2, 1}},
        {"run-length grey, top row first",
         image(11, 8, 1, 3, {0x81, 50, 0x00, 60}, 0x20),
         3,
         {60, 60, 60, 50, 50, 50, 50, 50, 50}},
        {"run-length, right to left: packets cross row ends before each row is turned",
         image(10, 24, 2, 2, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12}, 0x10),
         3,
         {6, 5, 4, 3, 2, 1, 12, 11, 10, 9, 8, 7}},
        {"32-bit, right to left and top row first",
         image(2, 32, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x30),
         4,
         {15, 14, 13, 16, 11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4}},
        {"run-length colour-mapped",
         mapped(9, 24, {1, 2, 3, 4, 5, 6}, 3, {0x82, 1}),
         3,
         {6, 5, 4, 6, 5, 4, 6, 5, 4}},
        {"a raw packet longer than a narrow row fills several rows, then the next packet goes on",
         image(10, 32, 1, 4, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x80, 13, 14, 15, 16}),
         4,
         {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        {"a run packet longer than a narrow row fills several rows, top row first",
         image(10, 24, 2, 3, {0x00, 1, 2, 3, 0x84, 4, 5, 6}, 0x20),
         3,
         {6, 5, 4, 6, 5, 4, 6, 5, 4, 6, 5, 4, 3, 2, 1, 6, 5, 4}},
        {"a run of 4-byte pixels longer than a doubling step is whole",
         image(10, 32, 7, 1, {0x86, 1, 2, 3, 4}),
         4,
         {3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}},
        {"run-length 16-bit colour, a run then a raw pixel",
         image(10, 16, 3, 1, concat(concat({0x81}, pixel555(1)), concat({0x00}, pixel555(0)))), 3,
         concat(expected555(),
                {static_cast<uint8_t>(widened(31)), static_cast<uint8_t>(widened(16)),
                 static_cast<uint8_t>(widened(1))})},
    };
    return cases;
}

}  // namespace

// One loader decodes all the cases in turn, so state kept from one file could show up as a failure
// in a later one.
TEST(TgaFixtures, DecodeAsTheFormatSays) {
    // The expected bytes of the 16-bit cases are computed with widened(), so it is first pinned to
    // known values.
    EXPECT_EQ(widened(1), 8);
    EXPECT_EQ(widened(16), 132);
    TgaLoader loader;
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Texture> texture = decode(loader, build(c.tga));
        // The checks below dereference the texture, so a null one has to end the test here.
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), c.tga.width);
        EXPECT_EQ(texture->getHeight(), c.tga.height);
        EXPECT_EQ(texture->getNumComponents(), c.components);
        EXPECT_EQ(storedBytes(*texture), c.expected);
    }
}

// Cutting the data anywhere before the last pixel is complete is refused (for run-length files the
// surplus after the last pixel may go).
TEST(TgaFixtures, DataEndingBeforeTheLastPixelIsRefused) {
    TgaLoader loader;
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        Tga tga = c.tga;
        // The run-length types in the table are 9, 10 and 11, each 8 above its raw form.
        const bool rle = tga.type >= 9;
        if (rle) {
            // Find the shortest stream that still decodes, then check every shorter one fails.
            while (!tga.pixels.empty()) {
                // The case with pixels 0xFF, 1, 2, 3, 0x00 shows the need: without the last byte
                // it still decodes, so that byte goes; without the 3 the run has no complete
                // pixel, so the loop stops with four bytes kept.
                Tga shorter = tga;
                shorter.pixels.pop_back();
                if (decode(loader, build(shorter)) == nullptr) {
                    break;
                }
                tga = shorter;
            }
        }
        const Bytes whole = build(tga);
        // The trimmed file must still decode. Otherwise the refusals below could come from
        // something other than the cut.
        ASSERT_NE(decode(loader, whole), nullptr);
        // Starts with an empty file and stops one byte short of the whole, so the cuts fall in the
        // header, the ID, the map and the pixels alike.
        for (std::size_t length = 0; length < whole.size(); length++) {
            const Bytes cut(whole.begin(), whole.begin() + length);
            EXPECT_EQ(decode(loader, cut), nullptr) << "cut to " << length << " bytes";
        }
    }
}

// Checks the null result alone; the wording of the refusals is tested separately below.
TEST(TgaFixtures, UnsupportedOrLyingHeadersAreRefused) {
    struct Refused {
        const char* name;
        Tga tga;
    };
    // One entry more than an 8-bit index can reach. All 771 map bytes and the pixel are present,
    // so the refusal has to come from the entry count and not from missing data.
    Tga bigMap = mapped(1, 24, Bytes(257 * 3, 1), 1, {0});
    Tga shortMap = mapped(1, 24, {1, 2, 3, 4, 5, 6}, 1, {});
    // Set after mapped() has counted the 2 real entries: the header now claims 200 entries, or 600
    // bytes, with 6 in the file.
    shortMap.mapLength = 200;
    Tga shortUnusedMap = withUnusedMap(image(2, 24, 1, 1, {1, 2, 3}), 24, greyMap());
    // Four entries need 12 bytes, but the 2 stored entries and the pixel make up 9. The map is not
    // used for the colours, yet its length must still be checked because the pixels come after it.
    shortUnusedMap.mapLength = 4;
    // The two size cases claim far more than the data can give. 65535 x 65535 pixels of 4 bytes
    // are 17179344900 bytes, beyond 32 bits, and the single run packet of the 4000 x 4000 image
    // fills 128 of 16000000 pixels.
    const Refused cases[] = {
        {"image type 0", image(0, 24, 1, 1, {1, 2, 3})},
        {"image type 4", image(4, 24, 1, 1, {1, 2, 3})},
        {"image type 32", image(32, 24, 1, 1, {1, 2, 3})},
        {"pixel depth 12", image(2, 12, 1, 1, {1, 2, 3})},
        {"pixel depth 0", image(2, 0, 1, 1, {1, 2, 3})},
        {"a colour map of 257 entries", bigMap},
        {"a colour map running past the end", shortMap},
        {"a true-colour file's colour map running past the end", shortUnusedMap},
        {"65535 x 65535 pixels in a few bytes", image(2, 32, 65535, 65535, {1, 2, 3, 4})},
        {"a run-length image larger than its packets could fill",
         image(10, 8, 4000, 4000, {0xFF, 1})},
    };
    TgaLoader loader;
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(loader, build(c.tga)), nullptr);
    }
}

// Every refusal leaves a reason that names the file and what was wrong with it.
TEST(TgaFixtures, RefusalsSayWhy) {
    struct Reason {
        Bytes file;
        // All of these must occur in the message, in no particular order. The first one is also
        // the trace label, so the list can't be empty.
        std::vector<const char*> words;
    };
    Tga bigMap = mapped(1, 24, Bytes(257 * 3, 1), 1, {0});
    Tga shortMap = mapped(1, 24, {1, 2, 3, 4, 5, 6}, 1, {});
    shortMap.mapLength = 200;
    // The 17 zero bytes are one short of a header. In the last two cases the packet 0x81 fills the
    // first row of 2 pixels and the data then ends, inside a pixel or before the next packet
    // header, so the message must name row 2. Rows are counted from 1 in stored order.
    const Reason cases[] = {
        {Bytes(17, 0), {"truncated", "17 bytes", "header"}},
        {build(image(0, 24, 1, 1, {1, 2, 3})), {"image type 0", "no image data"}},
        {build(image(4, 24, 1, 1, {1, 2, 3})), {"image type 4", "not supported"}},
        {build(image(2, 12, 1, 1, {1, 2, 3})), {"pixel depth 12", "not supported"}},
        {build(bigMap), {"colour map", "257 entries"}},
        {build(shortMap), {"truncated", "colour map"}},
        {build(image(2, 32, 65535, 65535, {1, 2, 3, 4})), {"truncated", "65535 x 65535"}},
        {build(image(10, 8, 4000, 4000, {0xFF, 1})), {"truncated", "4000 x 4000"}},
        {build(image(10, 24, 2, 3, {0x81, 1, 2, 3, 0x80, 4, 5})),
         {"truncated in the run-length data", "row 2 of 3"}},
        {build(image(10, 24, 2, 2, {0x81, 1, 2, 3})),
         {"truncated in the run-length data", "row 2 of 2"}},
    };
    TempDir scratch;
    const std::string path = scratch.file("x.tga");
    TgaLoader loader;
    for (const Reason& c : cases) {
        SCOPED_TRACE(c.words.front());
        writeFileBytes(path, c.file);
        // Replaces the reason left by the previous case. If a refusal set no reason, this text
        // would remain and fail the check for the path.
        setLastError("none yet");
        EXPECT_EQ(decodeFile(loader, path), nullptr);
        const std::string reason = getLastError();
        // Searching backwards from position 0 can match at the very start alone, so this asks
        // whether the reason begins with the path.
        EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        for (const char* word : c.words) {
            EXPECT_NE(reason.find(word), std::string::npos) << reason;
        }
    }
}

// A success leaves the last reason alone.
TEST(TgaFixtures, ASuccessKeepsTheLastReason) {
    TgaLoader loader;
    setLastError("earlier failure");
    // A run-length file is used, with one raw packet holding its single pixel, so the packet
    // reading must leave the reason untouched too.
    ASSERT_NE(decode(loader, build(image(10, 24, 1, 1, {0x00, 1, 2, 3}))), nullptr);
    EXPECT_STREQ(getLastError(), "earlier failure");
}

// A zero side means no pixel data is needed, so these files end after the header and still decode.
// The side that is not zero must be kept: 0 x 5 stays 0 x 5 and does not become 0 x 0.
TEST(TgaFixtures, WidthOrHeightZeroGivesAnEmptyTexture) {
    TgaLoader loader;
    for (const Tga& tga :
         {image(2, 24, 0, 5, {}), image(10, 32, 7, 0, {}), image(3, 8, 0, 0, {})}) {
        std::unique_ptr<Texture> texture = decode(loader, build(tga));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), tga.width);
        EXPECT_EQ(texture->getHeight(), tga.height);
        EXPECT_TRUE(storedBytes(*texture).empty());
    }
}

namespace {

// One 16-bit pixel of every channel value across a row: red counts up, blue down, green moves with
// the row; bit 15 alternates and must change nothing.
Bytes fiveBitPixel(int x, int y) {
    // For x = 33, y = 2 the top bit is 1, red is 1, green is (33 + 22) % 32 = 23 and blue is 30.
    // The factor 11 makes the rows differ, so a wrong row order shows.
    const int v = (x % 2) << 15 | (x % 32) << 10 | ((x + 11 * y) % 32) << 5 | (31 - x % 32);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// Pixels for a raw file, or packets for a run-length one, in stored order; the descriptor of the
// file decides which row ends up on top. In the run-length form pixel 1 is a copy of pixel 0, so
// the two forms are different pictures.
Bytes fiveBitRows(int width, int height, bool runLength) {
    Bytes pixels;
    for (int y = 0; y < height; y++) {
        if (runLength) {
            // A run of the row's first pixel over two pixels, then the rest raw.
            pixels.push_back(0x81);
            const Bytes first = fiveBitPixel(0, y);
            pixels.insert(pixels.end(), first.begin(), first.end());
            // A raw packet of width - 2 pixels, stored as the count minus one: 37 for a width of
            // 40, and 2 + 38 fill the row. The width must lie between 3 and 130, since a value
            // above 127 would set the top bit and turn the packet into a run.
            pixels.push_back(static_cast<uint8_t>(width - 3));
        }
        for (int x = runLength ? 2 : 0; x < width; x++) {
            const Bytes pixel = fiveBitPixel(x, y);
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return pixels;
}

}  // namespace

// Pillow widens a 5-bit channel v to v * 255 / 31 rounded down; this loader repeats the top bits
// below (v * 255 / 31 rounded to nearest). So every channel may differ from Pillow's by 1, never
// more. Pillow reads no 15-bit TGA, so 15 bits are covered by the table above only.
TEST(TgaFixtures, SixteenBitColourMatchesPillowToOneStep) {
    // More than 32, so a row holds all the 5-bit values of each channel. Value 1 of red, lost to
    // the run at x = 1, comes again at x = 33.
    const int width = 40;
    const int height = 3;
    Bytes colourMap;
    Bytes indices;
    for (int x = 0; x < width; x++) {
        const Bytes entry = fiveBitPixel(x, 0);
        colourMap.insert(colourMap.end(), entry.begin(), entry.end());
        // The indices run backwards, from 39 down to 0, so a pixel's index differs from its
        // position.
        indices.push_back(static_cast<uint8_t>(width - 1 - x));
    }
    Tga withMap = mapped(1, 16, colourMap, width, indices);
    const struct {
        const char* name;
        Tga tga;
    } cases[] = {
        {"raw, bottom row first", image(2, 16, width, height, fiveBitRows(width, height, false))},
        {"raw, top row first",
         image(2, 16, width, height, fiveBitRows(width, height, false), 0x20)},
        {"run-length", image(10, 16, width, height, fiveBitRows(width, height, true))},
        {"run-length, top row first",
         image(10, 16, width, height, fiveBitRows(width, height, true), 0x20)},
        {"colour map of 16-bit entries", withMap},
    };
    TgaLoader loader;
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("five.tga");
        writeFileBytes(path, build(c.tga));
        const PillowImage reference = pillowDecode(path, "RGB");
        ASSERT_TRUE(reference.ok) << reference.message;
        std::unique_ptr<Texture> texture = decodeFile(loader, path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getNumComponents(), 3);
        const Bytes decoded = storedBytes(*texture);
        // The loop below indexes both buffers by the size of one, so unequal sizes must stop the
        // test.
        ASSERT_EQ(decoded.size(), reference.pixels.size());
        int largest = 0;
        for (std::size_t i = 0; i < decoded.size(); i++) {
            // The bytes are promoted to int before the subtraction, so a negative difference
            // doesn't wrap. A channel of 16 gives 132 here and 131 in Pillow, a step of 1.
            largest = std::max(largest, std::abs(decoded[i] - reference.pixels[i]));
        }
        EXPECT_LE(largest, 1);
    }
}

// A grey image may carry a colour map it does not index (writers that keep one palette for every
// image do). Pillow skips it and gives the grey levels; so must this loader. Pillow's own RGB
// conversion would run such levels through the map, so its grey levels are compared instead.
// (Pillow reads no run-length grey file with a map; the table above covers that.)
TEST(TgaFixtures, GreyImagesCarryingAColourMapMatchPillow) {
    // 64 distinct levels, 1, 5, 9 up to 253, enough for both 16 x 4 and 8 x 8. Level 1 is also a
    // valid index into the maps, so a loader that looked it up in greyMap() would give 60.
    Bytes grey;
    for (int v = 0; v < 64; v++) {
        grey.push_back(static_cast<uint8_t>(v * 4 + 1));
    }
    const Tga cases[] = {
        withUnusedMap(image(3, 8, 16, 4, grey), 24, greyMap()),
        withUnusedMap(image(3, 8, 8, 8, grey, 0x20), 16, {1, 2, 3, 4, 5, 6}),
    };
    TgaLoader loader;
    TempDir dir;
    for (const Tga& tga : cases) {
        SCOPED_TRACE(tga.mapEntrySize);
        const std::string path = dir.file("grey.tga");
        writeFileBytes(path, build(tga));
        const PillowImage reference = pillowDecode(path, "L");
        ASSERT_TRUE(reference.ok) << reference.message;
        Bytes expected;
        // Mode L has one byte a pixel, while the texture keeps grey as three equal components.
        for (uint8_t level : reference.pixels) {
            expected.insert(expected.end(), {level, level, level});
        }
        std::unique_ptr<Texture> texture = decodeFile(loader, path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(describeDifference(storedBytes(*texture), expected), "");
    }
}

// Descriptor bit 5 says the first stored row is the top one, bit 4 that each row is stored from
// its right end. Pillow writes the same picture from each of the four corners (for the right-hand
// ones it writes the mirrored picture and sets bit 4); every file must give the same texture, and
// Pillow's own decode of it.
TEST(TgaFixtures, AllFourOriginsOfPillowFilesGiveOnePicture) {
    // The components are those of the decoded texture: grey and palette files both expand to 3.
    const struct {
        const char* mode;
        int components;
    } modes[] = {{"RGB", 3}, {"RGBA", 4}, {"L", 3}, {"P", 3}};
    const std::string writer = sourceDir() + "/tests/textures/tga_pillow_write.py";
    TgaLoader loader;
    TempDir dir;
    for (const auto& mode : modes) {
        for (const char* compression : {"raw", "rle"}) {
            // Starts afresh for each mode and compression. Origin 0 must stay first in the list
            // below, because its texture is what the other three are compared with.
            Bytes first;
            for (int origin : {0x00, 0x10, 0x20, 0x30}) {
                SCOPED_TRACE(std::string(mode.mode) + " " + compression + " origin " +
                             std::to_string(origin));
                const std::string path = dir.file("origin.tga");
                const CommandResult written =
                    runCommand("/usr/bin/python3 '" + writer + "' '" + path + "' " + mode.mode +
                               " " + std::to_string(origin) + " " + compression);
                // Stops when the writer fails, so that a file left at the same path by the
                // previous origin isn't decoded in its place.
                ASSERT_EQ(written.status, 0) << written.output;
                const PillowImage reference =
                    pillowDecode(path, mode.components == 4 ? "RGBA" : "RGB");
                ASSERT_TRUE(reference.ok) << reference.message;
                std::unique_ptr<Texture> texture = decodeFile(loader, path);
                ASSERT_NE(texture, nullptr);
                EXPECT_EQ(texture->getNumComponents(), mode.components);
                const Bytes decoded = storedBytes(*texture);
                EXPECT_EQ(describeDifference(decoded, reference.pixels), "");
                if (origin == 0) {
                    first = decoded;
                }
                EXPECT_EQ(decoded, first);
            }
        }
    }
}
