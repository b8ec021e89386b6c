// What an Image holds and where: block data with every stored level, a cube map's six faces in
// the file's order, a face the file lacks left empty; and what cannot be converted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "embers/Image.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/ImageApiHelpers.h"
#include "textures/Texture.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

// Bytes 0, 1, 2, ... of the given count, wrapping at 251 so no level repeats another.
std::vector<uint8_t> counting(std::size_t count, int start = 0) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((start + i) % 251);
    }
    return bytes;
}

// A DXT5 file of 8 x 2 pixels with four stored levels: 32, 16, 16 and 16 bytes, the sides halving
// to 4 x 1, 2 x 1 and 1 x 1, each level at least one block.
DdsFile dxt5WithLevels() {
    DdsFile dds;
    dds.flags |= 0x20000;
    dds.width = 8;
    dds.height = 2;
    dds.mipMapCount = 4;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = "DXT5";
    dds.data = counting(32 + 16 + 16 + 16);
    return dds;
}

// A cube map of 2 x 1 BGR faces holding the faces of faceBits, each face's bytes its own.
DdsFile bgrCube(uint32_t faceBits, int storedFaces) {
    DdsFile dds;
    dds.width = 2;
    dds.height = 1;
    dds.pixelFlags = 0x40;
    dds.bitCount = 24;
    dds.caps = 0x1000 | ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | faceBits;
    // Rows are padded to 4 bytes: 6 bytes of pixels, 2 of padding.
    dds.data = counting(8 * static_cast<std::size_t>(storedFaces), 1);
    return dds;
}

// Face f's first stored BGR row as RGB: the pixels of row bytes 8f + 1 ... of the counting data.
std::vector<uint8_t> storedFaceAsRgb(int storedIndex) {
    const std::vector<uint8_t> bgr = counting(6, 1 + 8 * storedIndex);
    return {bgr[2], bgr[1], bgr[0], bgr[5], bgr[4], bgr[3]};
}

}  // namespace

// Each level is where an upload walks to it, and holds the file's bytes of that level.
TEST(ImageLayout, BlockDataKeepsEveryStoredLevel) {
    const DdsFile dds = dxt5WithLevels();
    const embers::Result<embers::Image> image = embers::decodeImage(dds.bytes(), "levels.dds");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_TRUE(image->isCompressed());
    EXPECT_EQ(image->info().glFormat, 0x83F3u);
    EXPECT_EQ(image->info().levels, 4);
    const std::size_t offsets[] = {0, 32, 48, 64, 80};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(bytesOf(image->level(0, level)),
                  std::vector<uint8_t>(dds.data.begin() + offsets[level],
                                       dds.data.begin() + offsets[level + 1]));
    }
    EXPECT_EQ(bytesOf(image->pixels()), dds.data);
    EXPECT_EQ(image->level(0, 4).size, 0u);
    EXPECT_EQ(image->level(1, 0).size, 0u);
    EXPECT_EQ(image->texture().getNumLevels(), 4);
}

// Six faces in the order +X, -X, +Y, -Y, +Z, -Z, each its own bytes; a cube map holding only +X
// and -Y stores them one after the other, and the four faces it lacks are empty.
TEST(ImageLayout, CubeMapsGiveSixFacesInTheFilesOrder) {
    const embers::Result<embers::Image> whole =
        embers::decodeImage(bgrCube(ddsAllFaces, 6).bytes(), "cube.dds");
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->info().faces, 6);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(bytesOf(whole->pixels(face)), storedFaceAsRgb(face));
    }
    const embers::Result<embers::Image> two =
        embers::decodeImage(bgrCube(ddsFacePositiveX | ddsFaceNegativeY, 2).bytes(), "two.dds");
    ASSERT_TRUE(two.ok()) << two.error().message;
    EXPECT_EQ(two->info().faces, 6);
    EXPECT_EQ(bytesOf(two->pixels(0)), storedFaceAsRgb(0));
    EXPECT_EQ(bytesOf(two->pixels(3)), storedFaceAsRgb(1));
    for (int face : {1, 2, 4, 5}) {
        SCOPED_TRACE(face);
        EXPECT_EQ(two->pixels(face).size, 0u);
        EXPECT_EQ(two->texture(face).getData(), nullptr);
    }
}

// Block data and the faces of a cube map come only in their own components.
TEST(ImageLayout, BlockDataAndCubeFacesAreNotConverted) {
    const std::vector<std::vector<uint8_t>> files = {
        dxt5WithLevels().bytes(), bgrCube(ddsAllFaces, 6).bytes(),
        corpusImage("dds-dx10/bc7-argb-8bpp_MipMaps-1.dds"), corpusImage("ktx/bc7-unorm.ktx2"),
        corpusImage("ktx/r8g8b8a8-unorm-cube-zstd.ktx2")};
    for (const std::vector<uint8_t>& bytes : files) {
        for (int components = 1; components <= 4; ++components) {
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, "kept.dds", components);
            ASSERT_FALSE(image.ok());
            EXPECT_EQ(image.error().code, embers::ErrorCode::unsupported);
            EXPECT_EQ(image.error().message.rfind("kept.dds: ", 0), 0u) << image.error().message;
        }
        EXPECT_TRUE(embers::decodeImage(bytes, "kept.dds").ok());
    }
}

// An Image owns its pixels: they outlive the bytes it was decoded from, and move with it.
TEST(ImageLayout, ImagesOwnTheirPixelsAndMove) {
    std::vector<uint8_t> bytes = corpusImage("png/basn2c08.png");
    embers::Result<embers::Image> decoded = embers::decodeImage(bytes);
    ASSERT_TRUE(decoded.ok());
    const std::vector<uint8_t> pixels = bytesOf(decoded->pixels());
    bytes.assign(bytes.size(), 0);
    embers::Image moved = std::move(decoded).value();
    EXPECT_EQ(bytesOf(moved.pixels()), pixels);
    embers::Image assigned;
    EXPECT_EQ(assigned.pixels().size, 0u);
    assigned = std::move(moved);
    EXPECT_EQ(bytesOf(assigned.pixels()), pixels);
    EXPECT_EQ(assigned.width(), 32u);
}

// Decodes on many threads at once give what one thread gives.
TEST(ImageLayout, DecodesOnManyThreadsAtOnceAgree) {
    const char* const paths[] = {"png/basn6a08.png", "jpeg/hopper.jpg", "bmp/g/pal8rle.bmp",
                                 "dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds"};
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::vector<uint8_t>> expected;
    for (const char* path : paths) {
        files.push_back(corpusImage(path));
        expected.push_back(bytesOf(embers::decodeImage(files.back(), "", 0)->pixels()));
    }
    std::vector<int> agreed(8, 0);
    std::vector<std::thread> threads;
    threads.reserve(agreed.size());
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::size_t which = static_cast<std::size_t>(t + round) % files.size();
                const embers::Result<embers::Image> image = embers::decodeImage(files[which]);
                agreed[t] += image.ok() && bytesOf(image->pixels()) == expected[which] ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : agreed) {
        EXPECT_EQ(count, 20);
    }
}
