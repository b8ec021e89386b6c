// Legacy DDS files shorter than their headers declare: completed with zeros while the file backs
// what is made up (or while it is at most 16 MiB), refused with the level the data ends in beyond
// that, and cube maps whose faces together exceed the cube-map limit refused before any face is
// allocated. The loaders, decodeImage and imageInfo agree on each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "DdsBuilder.h"
#include "PngReference.h"
#include "embers/Image.h"
#include "resources/Errors.h"
#include "support/Reasons.h"
#include "textures/DdsLoader.h"
#include "tools/common/HeaderOnlyCubeMaps.h"

namespace {

using embers::ErrorCode;

constexpr uint32_t mib = 1u << 20;

struct Refused {
    std::string what;
    std::vector<uint8_t> file;
    bool cube;
    ErrorCode code;
    std::string reason;  // after "NAME: "
};

// Through the global loader, which must allocate nothing the file does not back, then the image
// API, whose reasons name the file by its hint.
void expectRefused(const Refused& c) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FileData> file = fileDataFrom(c.file);
    Texture marker;
    Texture* faces[6] = {&marker, &marker, &marker, &marker, &marker, &marker};
    std::unique_ptr<Texture> texture;
    bool ok = false;
    forgetReason();
    const size_t largest = largestAllocationDuring([&] {
        if (c.cube) {
            ok = DdsLoader().loadCubemap(file.get(), faces);
        } else {
            texture.reset(DdsLoader().load(file.get()));
            ok = texture != nullptr;
        }
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::all_of(std::begin(faces), std::end(faces),
                            [&](const Texture* face) { return face == &marker; }));
    EXPECT_EQ(getLastError(), "DDS file: " + c.reason);
    EXPECT_EQ(getLastErrorCode(), c.code);
    EXPECT_LE(largest, c.file.size());
    const embers::Result<embers::Image> image = embers::decodeImage(c.file, "short.dds");
    const embers::Result<embers::ImageInfo> info = embers::imageInfo(c.file, "short.dds");
    for (const embers::Error& error : {image.error(), info.error()}) {
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, "short.dds: " + c.reason);
    }
}

DdsFile plain(uint32_t width, uint32_t height, uint32_t bitCount, size_t dataBytes) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.bitCount = bitCount;
    dds.pixelFlags = bitCount == 32 ? ddsPixelAlpha | 0x40 : 0x40;
    dds.data = countingBytes(dataBytes);
    return dds;
}

DdsFile blocks(const char* fourCC, uint32_t side, uint32_t mipMapCount, size_t dataBytes) {
    DdsFile dds;
    dds.width = side;
    dds.height = side;
    dds.mipMapCount = mipMapCount;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = fourCC;
    dds.data = countingBytes(dataBytes);
    return dds;
}

DdsFile asCube(DdsFile dds, uint32_t faces = ddsAllFaces) {
    dds.caps = ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | faces;
    return dds;
}

struct Expected {
    bool loads;
    ErrorCode code;
    std::string reason;
};

// The shared generator's files, in its order.
const Expected headerOnlyResults[] = {
    {false, ErrorCode::limit, "6 cube faces of 8192 × 8192 exceed the cube-map size limit"},
    {false, ErrorCode::limit, "6 cube faces of 1 × 67108864 exceed the cube-map size limit"},
    {false, ErrorCode::truncated, "truncated in level 0 of face +X"},
    {false, ErrorCode::truncated, "truncated in level 0 of face +X"},
    {true, ErrorCode::none, ""},
};

TEST(DdsFaceBounds, HeaderOnlyCubeMapsAreRefusedOrCompletedWithinTheBounds) {
    const std::vector<HeaderOnlyCubeMap> cubes = headerOnlyCubeMaps();
    ASSERT_EQ(cubes.size(), std::size(headerOnlyResults));
    for (size_t i = 0; i < cubes.size(); ++i) {
        const std::vector<uint8_t> bytes = cubes[i].bytes();
        ASSERT_EQ(bytes.size(), 128u);
        const Expected& expected = headerOnlyResults[i];
        if (!expected.loads) {
            expectRefused({cubes[i].name, bytes, true, expected.code, expected.reason});
            continue;
        }
        SCOPED_TRACE(cubes[i].name);
        std::unique_ptr<FileData> file = fileDataFrom(bytes);
        Texture* faces[6] = {};
        ASSERT_TRUE(DdsLoader().loadCubemap(file.get(), faces)) << getLastError();
        const size_t faceBytes = size_t(cubes[i].width) * cubes[i].height * 4;
        for (Texture* face : faces) {
            std::unique_ptr<Texture> owned(face);
            ASSERT_NE(owned, nullptr);
            EXPECT_EQ(owned->getWidth(), static_cast<int>(cubes[i].width));
            EXPECT_EQ(owned->getHeight(), static_cast<int>(cubes[i].height));
            EXPECT_EQ(owned->getNumComponents(), 4);
            EXPECT_TRUE(std::all_of(owned->getData(), owned->getData() + faceBytes,
                                    [](uint8_t b) { return b == 0; }));
        }
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, "cube.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->info().faces, 6);
        EXPECT_EQ(image->warning(), "cube.dds: truncated: the last " +
                                        std::to_string(6 * faceBytes) +
                                        " bytes of its image data are missing and read as zeros");
    }
}

// Each lacks more than 16 MiB and more than it holds; the reason names the level, and for a cube
// map the face, where its data ends, or the linear size that leaves the blocks unread.
TEST(DdsFaceBounds, FilesShortByMoreThanTheyHoldBeyond16MiBAreRefused) {
    // Each face 4 MiB of top level and 1 MiB of level 1; the data ends halfway through the first
    // face's level 1.
    DdsFile twoLevels = asCube(plain(1024, 1024, 32, 4 * mib + mib / 2));
    twoLevels.mipMapCount = 2;
    // The top level's 32 MiB of blocks, which an upload walks, under a linear size of 8 bytes.
    DdsFile smallLinearSize = blocks("DXT1", 8192, 1, 8);
    smallLinearSize.linearSize = 8;
    const Refused cases[] = {
        {"DXT1 of 8192 x 8192, the header alone", blocks("DXT1", 8192, 1, 0).bytes(), false,
         ErrorCode::truncated, "truncated in level 0"},
        {"DXT1 of 8192 x 8192 under a linear size of 8 bytes", smallLinearSize.bytes(), false,
         ErrorCode::damaged,
         "its header's linear size of 8 bytes leaves 33554424 bytes of its levels unread"},
        {"24-bit 4096 x 4096 holding 8 of its 48 MiB", plain(4096, 4096, 24, 8 * mib).bytes(),
         false, ErrorCode::truncated, "truncated in level 0"},
        {"cube of 1024 x 1024 BGRA with 2 levels", twoLevels.bytes(), true, ErrorCode::truncated,
         "truncated in level 1 of face +X"},
        {"cube of 1024 x 1024 BGRA, ending in -X",
         asCube(plain(1024, 1024, 32, 4 * mib + 1)).bytes(), true, ErrorCode::truncated,
         "truncated in level 0 of face -X"},
        {"cube of 8192 x 8192 DXT1 with +X, -Y and -Z only, ending in -Y",
         asCube(blocks("DXT1", 8192, 1, 32 * mib + 1),
                ddsFacePositiveX | ddsFaceNegativeY | ddsFaceNegativeZ)
             .bytes(),
         true, ErrorCode::truncated, "truncated in level 0 of face -Y"},
    };
    for (const Refused& c : cases) {
        expectRefused(c);
    }
}

// At the edges of the bound: 16 MiB made up from nothing, and more than 16 MiB where the file holds
// as much. What the file holds is read, the rest is zero, and the warning counts it.
TEST(DdsFaceBounds, ShortfallsTheFileBacksAreCompletedWithZeros) {
    struct Completed {
        const char* what;
        DdsFile dds;
        size_t faceBytes;  // each face's pixels, as kept
        size_t missing;
    };
    // Two faces of 2048 x 2080 BGRA, 16.25 MiB each: the second missing, as much as the first
    // holds.
    const size_t tallFace = size_t(2048) * 2080 * 4;
    const Completed cases[] = {
        {"24-bit 2048 x 2048, the header alone", plain(2048, 2048, 24, 0), 2048 * 2048 * 3,
         2048 * 2048 * 3},
        {"BGRA 2048 x 2048, the header alone: 16 MiB", plain(2048, 2048, 32, 0), 16 * mib,
         16 * mib},
        {"24-bit 4096 x 4096 holding half its 48 MiB", plain(4096, 4096, 24, 24 * mib), 48 * mib,
         24 * mib},
        {"cube of two 16.25 MiB faces, the second missing",
         asCube(plain(2048, 2080, 32, tallFace), ddsFacePositiveX | ddsFaceNegativeX), tallFace,
         tallFace},
    };
    for (const Completed& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.dds.bytes();
        const bool cube = c.dds.caps2 != 0;
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, "short.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->warning(), "short.dds: truncated: the last " + std::to_string(c.missing) +
                                        " bytes of its image data are missing and read as zeros");
        // Rows are not padded at these widths: the face that runs short holds the file's bytes,
        // blue and red swapped, up to where they end, then zeros.
        const embers::ByteView last = image->pixels(cube ? 1 : 0);
        ASSERT_EQ(last.size, c.faceBytes);
        const size_t held = c.dds.data.size() - (cube ? c.faceBytes : 0);
        EXPECT_TRUE(
            std::all_of(last.data + held, last.data + last.size, [](uint8_t b) { return b == 0; }));
        if (!c.dds.data.empty()) {
            EXPECT_EQ(image->pixels(0).data[0], c.dds.data[2]);
        }
    }
}

// The limit on a cube map's faces is judged before the data: the largest compact cube map, 16384 x
// 16384 DXT1 with every level, fits it and is then found to lack its data, while the same faces in
// 16-byte blocks do not fit.
TEST(DdsFaceBounds, TheLargestCompactCubeMapFitsTheLimit) {
    expectRefused({"16384 x 16384 DXT1, every level", asCube(blocks("DXT1", 16384, 15, 0)).bytes(),
                   true, ErrorCode::truncated, "truncated in level 0 of face +X"});
    expectRefused({"16384 x 16384 DXT3", asCube(blocks("DXT3", 16384, 1, 0)).bytes(), true,
                   ErrorCode::limit,
                   "6 cube faces of 16384 × 16384 exceed the cube-map size limit"});
}

// The extended header's cube maps are checked against their data, so nothing is completed with
// zeros; their faces still share the cube-map limit, judged before the data.
TEST(DdsFaceBounds, CubeMapsOfTheExtendedHeaderShareTheLimit) {
    DdsFile cube = dx10Dds(28, 8192, 8192);  // R8G8B8A8_UNORM: 256 MiB a face
    cube.miscFlag = ddsMiscTextureCube;
    cube.data = countingBytes(64);
    expectRefused({"six faces of 8192 x 8192 RGBA", cube.bytes(), true, ErrorCode::limit,
                   "6 cube faces of 8192 × 8192 exceed the cube-map size limit"});
    // load() keeps the first face alone, within the limit, but checks the data of every face.
    std::unique_ptr<FileData> file = fileDataFrom(cube.bytes());
    EXPECT_EQ(std::unique_ptr<Texture>(DdsLoader().load(file.get())), nullptr);
    EXPECT_STREQ(getLastError(), "DDS file: truncated in level 0 of face +X");
}

}  // namespace
