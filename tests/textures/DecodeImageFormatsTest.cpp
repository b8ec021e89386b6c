// decodeImage chooses the reader by the first bytes, whatever the name says, and by the name only
// for TGA, which has no signature; what it decodes is what the framework's loader of the format
// gives for the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "embers/Image.h"
#include "resources/Errors.h"
#include "tests/textures/ImageApiHelpers.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/KtxLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TgaLoader.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

struct SignedFile {
    const char* path;
    embers::ImageFormat format;
    std::unique_ptr<TextureLoader> (*loader)();
};

template <class Loader>
std::unique_ptr<TextureLoader> make() {
    return std::make_unique<Loader>();
}

// Every format with a signature, plain and block data, the depths and colour types that take
// different paths.
const SignedFile signedFiles[] = {
    {"bmp/g/rgb24.bmp", embers::ImageFormat::bmp, make<BmpLoader>},
    {"bmp/g/rgb32.bmp", embers::ImageFormat::bmp, make<BmpLoader>},
    {"bmp/g/pal8.bmp", embers::ImageFormat::bmp, make<BmpLoader>},
    {"bmp/g/pal4rle.bmp", embers::ImageFormat::bmp, make<BmpLoader>},
    {"jpeg/hopper.jpg", embers::ImageFormat::jpeg, make<JpegLoader>},
    {"jpeg/hopper_gray.jpg", embers::ImageFormat::jpeg, make<JpegLoader>},
    {"png/basn0g08.png", embers::ImageFormat::png, make<PngLoader>},
    {"png/basn2c16.png", embers::ImageFormat::png, make<PngLoader>},
    {"png/basn3p04.png", embers::ImageFormat::png, make<PngLoader>},
    {"png/basn4a08.png", embers::ImageFormat::png, make<PngLoader>},
    {"png/ibasn6a08.png", embers::ImageFormat::png, make<PngLoader>},
    {"dds/uncompressed_rgb.dds", embers::ImageFormat::dds, make<DdsLoader>},
    {"dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", embers::ImageFormat::dds,
     make<DdsLoader>},
    {"dds-dx10/bc7-argb-8bpp_MipMaps-1.dds", embers::ImageFormat::dds, make<DdsLoader>},
    {"dds-dx10/DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", embers::ImageFormat::dds, make<DdsLoader>},
    {"ktx/bc1-rgb-unorm.ktx", embers::ImageFormat::ktx, make<KtxLoader>},
    {"ktx/r8g8b8a8-unorm-256.ktx", embers::ImageFormat::ktx, make<KtxLoader>},
    {"ktx/bc7-unorm-zstd.ktx2", embers::ImageFormat::ktx2, make<KtxLoader>},
    {"ktx/b8g8r8a8-unorm-zstd.ktx2", embers::ImageFormat::ktx2, make<KtxLoader>},
};

// The bytes a texture holds: its pixels, or for block data every stored byte the upload walks.
std::vector<uint8_t> textureBytes(const embers::Image& image) {
    return bytesOf(image.pixels());
}

}  // namespace

// Under its own name, a name of another format, an upper-case one and none at all, each file
// gives the same image, of the format its signature names.
TEST(DecodeImageFormats, SignatureChoosesTheReaderWhateverTheName) {
    for (const SignedFile& file : signedFiles) {
        SCOPED_TRACE(file.path);
        const std::vector<uint8_t> bytes = corpusImage(file.path);
        ASSERT_FALSE(bytes.empty());
        const std::string own =
            std::string(file.path).substr(std::string(file.path).rfind('/') + 1);
        const embers::Result<embers::Image> reference = embers::decodeImage(bytes, own);
        ASSERT_TRUE(reference.ok()) << reference.error().message;
        EXPECT_EQ(reference->info().format, file.format);
        for (const char* hint : {"", "picture.tga", "picture.png", "PICTURE.JPG", "noextension"}) {
            SCOPED_TRACE(hint);
            const embers::Result<embers::Image> image = embers::decodeImage(bytes, hint);
            ASSERT_TRUE(image.ok()) << image.error().message;
            EXPECT_EQ(image->info().format, file.format);
            EXPECT_EQ(image->width(), reference->width());
            EXPECT_EQ(image->height(), reference->height());
            EXPECT_EQ(image->components(), reference->components());
            EXPECT_EQ(textureBytes(*image), textureBytes(*reference));
        }
    }
}

// Asked for the component count the framework's loader gives, decodeImage gives its very bytes:
// the two share one decode.
TEST(DecodeImageFormats, AskedForTheLoadersComponentsGivesTheLoadersBytes) {
    for (const SignedFile& file : signedFiles) {
        SCOPED_TRACE(file.path);
        const std::vector<uint8_t> bytes = corpusImage(file.path);
        std::unique_ptr<TextureLoader> loader = file.loader();
        const std::unique_ptr<Texture> loaded = imagetest::decode(*loader, bytes);
        ASSERT_NE(loaded, nullptr);
        const int components = loaded->isCompressed() ? 0 : loaded->getNumComponents();
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, "", components);
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->width(), static_cast<uint32_t>(loaded->getWidth()));
        EXPECT_EQ(image->height(), static_cast<uint32_t>(loaded->getHeight()));
        EXPECT_EQ(image->components(), loaded->getNumComponents());
        EXPECT_EQ(image->isCompressed(), loaded->isCompressed());
        const std::vector<uint8_t> decoded = textureBytes(*image);
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(std::vector<uint8_t>(loaded->getData(), loaded->getData() + decoded.size()),
                  decoded);
        EXPECT_EQ(image->warning(), "");
    }
}

// TGA has no signature: under a name ending in .tga, in any case, it is decoded as the TGA loader
// decodes it; under any other name, or none, it is refused with a reason saying so.
TEST(DecodeImageFormats, TgaGoesByItsNameAlone) {
    for (const char* path : {"tga/200x32_rgb_bl_rle.tga", "tga/200x32_la_tl_raw.tga",
                             "tga/200x32_p_bl_raw.tga", "tga/200x32_rgba_tl_rle.tga"}) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = corpusImage(path);
        TgaLoader loader;
        const std::unique_ptr<Texture> loaded = imagetest::decode(loader, bytes);
        ASSERT_NE(loaded, nullptr);
        for (const char* hint : {"picture.tga", "textures/PICTURE.TGA", "a.b.Tga"}) {
            SCOPED_TRACE(hint);
            const embers::Result<embers::Image> image =
                embers::decodeImage(bytes, hint, loaded->getNumComponents());
            ASSERT_TRUE(image.ok()) << image.error().message;
            EXPECT_EQ(image->info().format, embers::ImageFormat::tga);
            EXPECT_EQ(bytesOf(image->pixels()), imagetest::storedBytes(*loaded));
        }
        for (const char* hint : {"", "picture.png", "picture.tga.old", "tga"}) {
            SCOPED_TRACE(hint);
            const embers::Result<embers::Image> image = embers::decodeImage(bytes, hint);
            ASSERT_FALSE(image.ok());
            EXPECT_EQ(image.error().code, embers::ErrorCode::notAnArchive);
            EXPECT_NE(image.error().message.find(".tga"), std::string::npos)
                << image.error().message;
        }
    }
}

// Bytes of no format read, and too few to hold a signature, say what they are not; the reason
// names the image by its name, or as image data without one.
TEST(DecodeImageFormats, BytesOfNoKnownFormatAreRefused) {
    std::mt19937 random(29);
    std::vector<uint8_t> noise(4000);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    noise[0] = 'x';
    const struct {
        std::vector<uint8_t> bytes;
        const char* hint;
        const char* named;
    } cases[] = {
        {noise, "noise.bin", "noise.bin: "},
        {noise, "", "image data: "},
        {{'B'}, "short.bmp", "short.bmp: "},
        {{}, "empty.png", "empty.png: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const embers::Result<embers::Image> image = embers::decodeImage(c.bytes, c.hint);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error().code, embers::ErrorCode::notAnArchive);
        EXPECT_EQ(image.error().message.rfind(c.named, 0), 0u) << image.error().message;
        const embers::Result<embers::ImageInfo> info = embers::imageInfo(c.bytes, c.hint);
        ASSERT_FALSE(info.ok());
        EXPECT_EQ(info.error().message, image.error().message);
    }
}

// A signature the rest of the file does not live up to fails in that format's reader, with its
// reason; the thread's own reason is left as it was.
TEST(DecodeImageFormats, ReadersFailureComesBackAsTheError) {
    std::vector<uint8_t> png = corpusImage("png/basn2c08.png");
    png.resize(60);
    setLastError("before");
    const embers::Result<embers::Image> image = embers::decodeImage(png, "cut.png");
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().message.find("cut.png: truncated"), std::string::npos)
        << image.error().message;
    EXPECT_NE(image.error().code, embers::ErrorCode::none);
    EXPECT_STREQ(getLastError(), "before");
}

TEST(DecodeImageFormats, ComponentCountsOutsideZeroToFourAreRefused) {
    const std::vector<uint8_t> bytes = corpusImage("png/basn2c08.png");
    for (int components : {-1, 5, 100}) {
        const embers::Result<embers::Image> image = embers::decodeImage(bytes, "", components);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error().code, embers::ErrorCode::invalidArgument);
    }
}
