#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "support/Reasons.h"
#include "textures/PngLoader.h"

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    putBigEndian(png, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBigEndian(png, crc32(0, typed.data(), static_cast<uInt>(typed.size())));
}

// A PNG written here, non-interlaced, each row with filter type 0.
struct PngFile {
    uint32_t width;
    uint32_t height;
    uint8_t bitDepth;
    uint8_t colourType;
    std::vector<std::vector<uint8_t>> rows;  // packed samples, without the filter byte
    std::vector<uint8_t> palette;            // R, G, B triples
    std::vector<uint8_t> transparency;       // tRNS body

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<uint8_t> header;
        putBigEndian(header, width);
        putBigEndian(header, height);
        header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
        appendChunk(png, "IHDR", header);
        if (!palette.empty()) {
            appendChunk(png, "PLTE", palette);
        }
        if (!transparency.empty()) {
            appendChunk(png, "tRNS", transparency);
        }
        std::vector<uint8_t> raw;
        for (const std::vector<uint8_t>& row : rows) {
            raw.push_back(0);
            raw.insert(raw.end(), row.begin(), row.end());
        }
        std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
        packed.resize(packedSize);
        appendChunk(png, "IDAT", packed);
        appendChunk(png, "IEND", {});
        return png;
    }
};

struct LoadResult {
    std::unique_ptr<Texture> texture;
    std::string messages;
    std::string reason;
};

LoadResult loadBytes(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FileData> file = fileDataFrom(bytes);
    file->fileName = "fixture.png";
    LoadResult result;
    forgetReason();
    testing::internal::CaptureStderr();
    result.texture.reset(PngLoader().load(file.get()));
    result.messages = testing::internal::GetCapturedStderr();
    result.reason = getLastError();
    return result;
}

struct PixelCase {
    const char* what;
    PngFile png;
    int components;
    int format;
    std::vector<uint8_t> topFirst;  // the expected pixels, the picture's top row first
};

std::vector<PixelCase> pixelCases() {
    return {
        {"2 x 2 RGB",
         {2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}},
         3,
         GL_RGB,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"RGBA keeps its alpha",
         {2, 1, 8, 6, {{1, 2, 3, 0, 5, 6, 7, 200}}, {}, {}},
         4,
         GL_RGBA,
         {1, 2, 3, 0, 5, 6, 7, 200}},
        {"grey is one alpha-format component",
         {3, 1, 8, 0, {{0, 128, 255}}, {}, {}},
         1,
         GL_ALPHA,
         {0, 128, 255}},
        {"grey 4-bit widened", {3, 1, 4, 0, {{0x0F, 0x70}}, {}, {}}, 1, GL_ALPHA, {0, 255, 119}},
        {"grey 1-bit widened", {3, 1, 1, 0, {{0xA0}}, {}, {}}, 1, GL_ALPHA, {255, 0, 255}},
        {"grey 16-bit keeps the high byte",
         {2, 1, 16, 0, {{0x12, 0xFF, 0xAB, 0x01}}, {}, {}},
         1,
         GL_ALPHA,
         {0x12, 0xAB}},
        {"grey+alpha keeps the grey",
         {2, 1, 8, 4, {{10, 0, 20, 255}}, {}, {}},
         1,
         GL_ALPHA,
         {10, 20}},
        {"RGB 16-bit keeps the high bytes",
         {1, 1, 16, 2, {{1, 2, 3, 4, 5, 6}}, {}, {}},
         3,
         GL_RGB,
         {1, 3, 5}},
        {"palette with tRNS ignores the transparency",
         {2, 1, 8, 3, {{1, 0}}, {10, 20, 30, 40, 50, 60}, {0, 0}},
         3,
         GL_RGB,
         {40, 50, 60, 10, 20, 30}},
        {"palette 2-bit",
         {3, 1, 2, 3, {{0x24}}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {}},
         3,
         GL_RGB,
         {10, 20, 30, 70, 80, 90, 40, 50, 60}},
        {"palette index beyond PLTE is black",
         {3, 1, 8, 3, {{0, 1, 7}}, {10, 20, 30, 40, 50, 60}, {}},
         3,
         GL_RGB,
         {10, 20, 30, 40, 50, 60, 0, 0, 0}},
    };
}

TEST(PngFixtures, PixelFormsByColourTypeAndDepth) {
    for (const PixelCase& c : pixelCases()) {
        SCOPED_TRACE(c.what);
        LoadResult loaded = loadBytes(c.png.bytes());
        ASSERT_NE(loaded.texture, nullptr) << loaded.messages;
        EXPECT_EQ(loaded.texture->getWidth(), static_cast<int>(c.png.width));
        EXPECT_EQ(loaded.texture->getHeight(), static_cast<int>(c.png.height));
        EXPECT_EQ(loaded.texture->getNumComponents(), c.components);
        EXPECT_EQ(loaded.texture->getFormat(), c.format);
        EXPECT_EQ(rowsTopFirst(*loaded.texture), c.topFirst);
    }
}

// libpng checks the palette indices of the rows it unpacks against PLTE, and warns of one beyond
// it, but skips the check in rows it expands to colours itself; the loader's own lookup keeps the
// warning on standard error.
TEST(PngFixtures, IndexBeyondThePaletteKeepsLibpngsWarning) {
    PngFile png{3, 2, 4, 3, {{0x01, 0x00}, {0x19, 0x00}}, {10, 20, 30, 40, 50, 60}, {}};
    LoadResult loaded = loadBytes(png.bytes());
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(rowsTopFirst(*loaded.texture),
              (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60, 0, 0, 0, 10, 20,
                                    30}));
    EXPECT_NE(loaded.messages.find("Read palette index exceeding num_palette"), std::string::npos)
        << loaded.messages;
}

TEST(PngFixtures, TopRowIsStoredLast) {
    PngFile png{1, 2, 8, 0, {{11}, {22}}, {}, {}};
    LoadResult loaded = loadBytes(png.bytes());
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(loaded.texture->getData()[1], 11);
    EXPECT_EQ(loaded.texture->getData()[0], 22);
}

// Data that is not a PNG never reaches libpng, so libpng says nothing; the reason says why.
TEST(PngFixtures, WithoutTheSignatureGivesNullSilently) {
    const std::vector<std::vector<uint8_t>> cases = {
        {}, {0xFF, 0xD8, 0xFF, 0xE0}, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}};
    for (const std::vector<uint8_t>& bytes : cases) {
        LoadResult loaded = loadBytes(bytes);
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.messages, "");
        EXPECT_REASON_HAS(loaded.reason, "fixture.png: ");
        EXPECT_REASON_HAS(loaded.reason, ("signature"));
    }
}

// Headers libpng refuses, or sizes no texture may hold: null, and libpng's own message, where
// libpng found the fault, becomes the reason instead of being printed.
TEST(PngFixtures, RefusedHeadersGiveNull) {
    struct Case {
        const char* what;
        PngFile png;
        const char* reasonSays;
    };
    const Case cases[] = {
        {"zero width", {0, 1, 8, 0, {{}}, {}, {}}, "width"},
        {"bit depth 3", {1, 1, 3, 0, {{0}}, {}, {}}, "bit depth"},
        {"colour type 5", {1, 1, 8, 5, {{0, 0}}, {}, {}}, "color type"},
        {"palette without PLTE", {1, 1, 8, 3, {{0}}, {}, {}}, "PLTE"},
        // Within libpng's own limits, beyond what a texture may hold.
        {"30000 x 30000 RGBA", {30000, 30000, 8, 6, {{1, 2, 3, 4}}, {}, {}}, "30000 x 30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadResult loaded = loadBytes(c.png.bytes());
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.messages, "");
        EXPECT_REASON_HAS(loaded.reason, "fixture.png: ");
        EXPECT_REASON_HAS(loaded.reason, (c.reasonSays));
    }
}

// Every prefix of a small file: null, except the whole file. However little is missing, the read
// callback refuses to supply it, so the reason is the early end, not a damaged chunk; only the
// empty file, which has no signature, never reaches libpng. Nothing is printed.
TEST(PngFixtures, EveryPrefixGivesNull) {
    PngFile png{4, 3, 8, 6, {}, {}, {}};
    for (int y = 0; y < 3; ++y) {
        png.rows.push_back(std::vector<uint8_t>(16, static_cast<uint8_t>(y * 50)));
    }
    const std::vector<uint8_t> bytes = png.bytes();
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        LoadResult loaded = loadBytes({bytes.begin(), bytes.begin() + length});
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.messages, "");
        EXPECT_REASON_HAS(loaded.reason, (length == 0 ? "bad signature" : "truncated"));
    }
    EXPECT_NE(loadBytes(bytes).texture, nullptr);
}

}  // namespace
