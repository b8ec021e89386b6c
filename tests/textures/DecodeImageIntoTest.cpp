// decodeImageInto writes the rows decodeImage gives straight into the caller's memory at the
// caller's stride, touching nothing between the rows or past the last; it refuses, writing
// nothing, what does not fit and what has no plain rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "embers/Image.h"
#include "support/TestFiles.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/ImageApiHelpers.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

constexpr uint8_t guard = 0xA5;
constexpr std::size_t guardBytes = 64;

// The caller's memory: rows at a stride some bytes longer than a row, and a guard band after the
// last, every byte first set to the guard value.
struct Destination {
    std::size_t rowBytes;
    std::size_t stride;
    std::size_t height;
    std::vector<uint8_t> memory;

    Destination(std::size_t imageRowBytes, std::size_t rows, std::size_t padding)
        : rowBytes(imageRowBytes),
          stride(imageRowBytes + padding),
          height(rows),
          memory(rows == 0 ? guardBytes : (rows - 1) * stride + imageRowBytes + guardBytes, guard) {
    }

    // The bytes the image may take: all but the guard band.
    std::size_t usable() const { return memory.size() - guardBytes; }

    std::vector<uint8_t> rows() const {
        std::vector<uint8_t> packed;
        for (std::size_t y = 0; y < height; ++y) {
            packed.insert(packed.end(), memory.begin() + y * stride,
                          memory.begin() + y * stride + rowBytes);
        }
        return packed;
    }

    // Every byte outside the rows still holds the guard value.
    bool untouchedOutsideTheRows() const {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            const bool inRow = i < height * stride && i % stride < rowBytes;
            if (!inRow && memory[i] != guard) {
                return false;
            }
        }
        return true;
    }
};

const struct {
    const char* path;
    const char* hint;
} plainFiles[] = {
    {"bmp/g/rgb24.bmp", ""},
    {"fuzz/regressions/bmp/rle4_4x2.bmp", ""},
    {"tga/200x32_rgba_tl_rle.tga", "x.tga"},
    {"tga/200x32_la_bl_raw.tga", "x.tga"},
    {"png/basn3p04.png", ""},
    {"png/ibasn4a16.png", ""},
    {"jpeg/hopper.jpg", ""},
    {"jpeg/hopper_gray.jpg", ""},
    {"dds/uncompressed_rgb.dds", ""},
    {"dds-dx10/DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", ""},
};

// A corpus file, or one of the fuzz seeds by its path in the tree.
std::vector<uint8_t> fileBytes(const std::string& path) {
    return path.rfind("fuzz/", 0) == 0 ? readFileBytes(sourceDir() + "/" + path)
                                       : corpusImage(path);
}

}  // namespace

// For each component count, the rows are decodeImage's and the bytes between and after them keep
// what the caller put there. The run-length BMP's delta skips pixels, which must come out black
// whatever the memory held.
TEST(DecodeImageInto, WritesTheRowsAtTheStrideAndNothingElse) {
    for (const auto& file : plainFiles) {
        SCOPED_TRACE(file.path);
        const std::vector<uint8_t> bytes = fileBytes(file.path);
        for (int components = 0; components <= 4; ++components) {
            SCOPED_TRACE(components);
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, file.hint, components);
            ASSERT_TRUE(image.ok()) << image.error().message;
            Destination destination(static_cast<std::size_t>(image->width()) * image->components(),
                                    image->height(), 13);
            const embers::Result<embers::DecodedInto> into =
                embers::decodeImageInto(bytes, destination.memory.data(), destination.usable(),
                                        destination.stride, components, file.hint);
            ASSERT_TRUE(into.ok()) << into.error().message;
            EXPECT_EQ(into->info.width, image->width());
            EXPECT_EQ(into->info.height, image->height());
            EXPECT_EQ(into->info.components, image->components());
            EXPECT_EQ(into->info.glFormat, image->info().glFormat);
            EXPECT_EQ(into->warning, image->warning());
            EXPECT_EQ(destination.rows(), bytesOf(image->pixels()));
            EXPECT_TRUE(destination.untouchedOutsideTheRows());
        }
    }
}

// A stride of exactly a row and memory of exactly the rows are enough.
TEST(DecodeImageInto, PackedRowsFitExactly) {
    const std::vector<uint8_t> bytes = corpusImage("png/basn2c08.png");
    const embers::Result<embers::Image> image = embers::decodeImage(bytes, "", 4);
    ASSERT_TRUE(image.ok());
    std::vector<uint8_t> memory(32 * 32 * 4);
    const embers::Result<embers::DecodedInto> into =
        embers::decodeImageInto(bytes, memory.data(), memory.size(), 32 * 4, 4);
    ASSERT_TRUE(into.ok()) << into.error().message;
    EXPECT_EQ(memory, bytesOf(image->pixels()));
}

// Too short a stride, too little memory, none at all, block data and a cube map are each refused
// with their code and a reason naming the image, and the memory keeps every byte it held.
TEST(DecodeImageInto, RefusesWhatDoesNotFitWritingNothing) {
    const std::vector<uint8_t> png = corpusImage("png/basn2c08.png");  // 32 x 32 RGB
    const std::vector<uint8_t> dxt5 =
        corpusImage("dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds");
    DdsFile cube;
    cube.width = 1;
    cube.height = 1;
    cube.pixelFlags = 0x40;  // RGB
    cube.bitCount = 24;
    cube.caps = 0x1000 | ddsCapsTextureComplex;
    cube.caps2 = ddsCubeMap | ddsAllFaces;
    cube.data.assign(6 * 4, 7);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::size_t size;
        std::size_t stride;
        int components;
        bool noMemory;
        embers::ErrorCode code;
        const char* says;
    } cases[] = {
        {"stride a byte short", png, 32 * 96, 95, 3, false, embers::ErrorCode::invalidArgument,
         "stride of 95 bytes"},
        {"stride short for four components", png, 32 * 128, 96, 4, false,
         embers::ErrorCode::invalidArgument, "stride"},
        {"memory a byte short", png, 32 * 96 - 1, 96, 0, false, embers::ErrorCode::invalidArgument,
         "do not fit"},
        {"padding past the last row is not needed, but a row is", png, 31 * 100 + 95, 100, 3, false,
         embers::ErrorCode::invalidArgument, "do not fit"},
        {"no memory", png, 32 * 96, 96, 3, true, embers::ErrorCode::invalidArgument,
         "no destination"},
        {"block data", dxt5, 1 << 20, 4096, 0, false, embers::ErrorCode::unsupported,
         "block-compressed"},
        {"a cube map", cube.bytes(), 1024, 16, 0, false, embers::ErrorCode::unsupported,
         "cube map"},
        {"five components", png, 1 << 20, 4096, 5, false, embers::ErrorCode::invalidArgument,
         "components"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> memory(c.size + guardBytes, guard);
        const embers::Result<embers::DecodedInto> into =
            embers::decodeImageInto(c.bytes, c.noMemory ? nullptr : memory.data(), c.size, c.stride,
                                    c.components, "fit.img");
        ASSERT_FALSE(into.ok());
        EXPECT_EQ(into.error().code, c.code);
        EXPECT_EQ(into.error().message.rfind("fit.img: ", 0), 0u) << into.error().message;
        EXPECT_NE(into.error().message.find(c.says), std::string::npos) << into.error().message;
        EXPECT_TRUE(
            std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == guard; }));
    }
}
