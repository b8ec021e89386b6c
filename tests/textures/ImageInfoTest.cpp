// imageInfo tells from the headers alone what decodeImage gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "embers/Image.h"
#include "support/TestFiles.h"
#include "tests/textures/DdsBuilder.h"
#include "tests/textures/ImageApiHelpers.h"

using imageapi::corpusImage;

namespace {

// Every image file of the corpus, broken ones included, by its path under images/.
std::vector<std::string> corpusImages() {
    std::vector<std::string> paths;
    const std::filesystem::path root = corpusDir() + "/images";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            paths.push_back(std::filesystem::relative(entry.path(), root).string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void expectSameInfo(const embers::ImageInfo& told, const embers::ImageInfo& decoded) {
    EXPECT_EQ(told.format, decoded.format);
    EXPECT_EQ(told.width, decoded.width);
    EXPECT_EQ(told.height, decoded.height);
    EXPECT_EQ(told.components, decoded.components);
    EXPECT_EQ(told.glFormat, decoded.glFormat);
    EXPECT_EQ(told.compressed, decoded.compressed);
    EXPECT_EQ(told.levels, decoded.levels);
    EXPECT_EQ(told.faces, decoded.faces);
}

}  // namespace

// Wherever decodeImage succeeds, imageInfo does too, and tells exactly what it gave. Over the
// whole corpus and the DDS cube maps of the fuzz seeds.
TEST(ImageInfo, TellsWhatDecodeImageGives) {
    std::vector<std::string> paths = corpusImages();
    int decoded = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = corpusImage(path);
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, path);
        if (!image.ok()) {
            continue;
        }
        ++decoded;
        const embers::Result<embers::ImageInfo> info = embers::imageInfo(bytes, path);
        ASSERT_TRUE(info.ok()) << info.error().message;
        expectSameInfo(*info, image->info());
    }
    EXPECT_GT(decoded, 100);
    for (const char* cube : {"cube_dxt1_4x4.dds", "cube_rgb24_1x1_mips.dds",
                             "cube_dx10_bc1_srgb_4x4_mips.dds", "cube_two_faces_argb.dds"}) {
        SCOPED_TRACE(cube);
        const std::vector<uint8_t> bytes =
            readFileBytes(sourceDir() + "/fuzz/regressions/dds_cubemap/" + cube);
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, cube);
        ASSERT_TRUE(image.ok()) << image.error().message;
        const embers::Result<embers::ImageInfo> info = embers::imageInfo(bytes, cube);
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_EQ(info->faces, 6);
        expectSameInfo(*info, image->info());
    }
}

// Only the headers are read: a PNG cut right after its IHDR chunk, which no decode survives, and
// a JPEG cut inside its scan still tell their size.
TEST(ImageInfo, ReadsTheHeadersAlone) {
    const struct {
        const char* path;
        std::size_t keep;
        uint32_t width;
        uint32_t height;
        int components;
    } cases[] = {
        {"png/basn6a08.png", 33, 32, 32, 4},
        {"png/basn0g16.png", 33, 32, 32, 1},
        {"jpeg/hopper.jpg", 1200, 128, 128, 3},
        {"jpeg/hopper_gray.jpg", 1200, 128, 128, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes = corpusImage(c.path);
        bytes.resize(c.keep);
        const embers::Result<embers::ImageInfo> info = embers::imageInfo(bytes, c.path);
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->components, c.components);
        EXPECT_EQ(info->levels, 1);
        EXPECT_EQ(info->faces, 1);
    }
    std::vector<uint8_t> png = corpusImage("png/basn6a08.png");
    png.resize(33);
    EXPECT_FALSE(embers::decodeImage(png, "cut.png").ok());
}

// Block data tells its GL format and every stored level: an 8 x 8 DXT1 file with four.
TEST(ImageInfo, BlockDataTellsItsFormatAndLevels) {
    DdsFile dds;
    dds.flags |= 0x20000;
    dds.width = 8;
    dds.height = 8;
    dds.mipMapCount = 4;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = "DXT1";
    dds.data.assign(32 + 8 + 8 + 8, 0x5A);
    const embers::Result<embers::ImageInfo> info = embers::imageInfo(dds.bytes(), "dxt1.dds");
    ASSERT_TRUE(info.ok()) << info.error().message;
    EXPECT_TRUE(info->compressed);
    EXPECT_EQ(info->glFormat, 0x83F0u);
    EXPECT_EQ(info->format, embers::ImageFormat::dds);
    EXPECT_STREQ(embers::imageFormatName(info->format), "dds");
    EXPECT_EQ(info->levels, 4);
    EXPECT_EQ(info->faces, 1);
}
