// Images of every format decoded on eight threads at once, 200 random loads each, through
// loadTextureImage and through one shared loader of each format: every result is the image the
// same loader decodes on one thread first. The loads are the first of the process, so the threads
// race to register the built-in loaders; half way through, a loader is registered for an
// extension of the test's own. CTest runs each test in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "support/ConcurrentRequests.h"
#include "support/TestFiles.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/KtxLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/TgaLoader.h"

namespace {

// All a decoded image is: its shape, its format and every byte it holds, every stored level of a
// compressed one.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int components = 0;
    int format = 0;
    int levels = 0;
    bool compressed = false;
    std::vector<uint8_t> bytes;

    bool operator==(const DecodedImage& other) const {
        return width == other.width && height == other.height && components == other.components &&
               format == other.format && levels == other.levels && compressed == other.compressed &&
               bytes == other.bytes;
    }
};

size_t storedSize(const Texture& texture) {
    if (!texture.isCompressed()) {
        return static_cast<size_t>(texture.getWidth()) * texture.getHeight() *
               texture.getNumComponents();
    }
    int64_t size = 0;
    const auto format = static_cast<GLenum>(texture.getFormat());
    for (int level = 0; level < std::max(texture.getNumLevels(), 1); ++level) {
        size += CompressedTexture::levelSize(std::max(texture.getWidth() >> level, 1),
                                             std::max(texture.getHeight() >> level, 1), format);
    }
    return static_cast<size_t>(size);
}

DecodedImage decodedImage(const Texture& texture) {
    DecodedImage image{texture.getWidth(),
                       texture.getHeight(),
                       texture.getNumComponents(),
                       texture.getFormat(),
                       texture.getNumLevels(),
                       texture.isCompressed(),
                       {}};
    if (texture.getData() != nullptr) {
        image.bytes.assign(texture.getData(), texture.getData() + storedSize(texture));
    }
    return image;
}

std::string describe(const DecodedImage& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
           std::to_string(image.components) + " format " + std::to_string(image.format) + ", " +
           std::to_string(image.levels) + " levels" + (image.compressed ? " compressed" : "") +
           ", " + std::to_string(image.bytes.size()) + " bytes";
}

// A format of the test's own, with no signature: a file's bytes are one row of one-byte pixels.
class ByteRowLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override {
        auto texture = std::make_unique<Texture>(file->getLength(), 1, 1, 1);
        if (texture->getData() == nullptr) {
            return nullptr;
        }
        std::memcpy(texture->getData(), file->pointerAt(0), static_cast<size_t>(file->getLength()));
        return texture.release();
    }
};

struct ImageCase {
    std::string path;
    // The loader of its format, one object that all the threads share; null for the test's own
    // format, which only loadTextureImage reaches once its loader is registered.
    TextureLoader* loader;
    // What that loader decodes on one thread; unset when it refuses the file.
    std::unique_ptr<DecodedImage> expected;
    // A word of the reason a refusal leaves.
    std::string refusal;
};

// "" when the texture is the expected image, else how it differs; takes the texture over.
std::string imageCheck(const ImageCase& image, Texture* got) {
    const std::unique_ptr<Texture> texture(got);
    if (image.expected == nullptr) {
        const std::string reason = getLastError();
        if (texture != nullptr) {
            return image.path + ": decoded where it was refused";
        }
        return reason.find(image.refusal) != std::string::npos
                   ? ""
                   : image.path + ": the reason is \"" + reason + "\"";
    }
    if (texture == nullptr) {
        return image.path + ": null (" + getLastError() + ")";
    }
    const DecodedImage decoded = decodedImage(*texture);
    return decoded == *image.expected ? ""
                                      : image.path + ": " + describe(decoded) + " where " +
                                            describe(*image.expected) + " was decoded first";
}

TEST(ConcurrentImageLoads, EveryThreadGetsTheImageDecodedFirst) {
    BmpLoader bmp;
    DdsLoader dds;
    JpegLoader jpeg;
    KtxLoader ktx;
    PngLoader png;
    TgaLoader tga;
    const std::string corpus = corpusDir() + "/images/";
    std::vector<ImageCase> images;
    const auto add = [&](const std::string& path, TextureLoader& loader) {
        images.push_back({path, &loader, nullptr, ""});
    };
    add(sourceDir() + "/data/Textures/16.jpg", jpeg);
    add(sourceDir() + "/data/Textures/Fire.bmp", bmp);
    add(sourceDir() + "/data/Textures/oak.bmp", bmp);
    add(sourceDir() + "/docs/demo.png", png);
    add(corpus + "png/basn6a08.png", png);
    add(corpus + "png/basn0g16.png", png);
    add(corpus + "png/ibasn3p04.png", png);
    add(corpus + "jpeg/flower.jpg", jpeg);
    add(corpus + "jpeg/hopper_gray.jpg", jpeg);
    add(corpus + "bmp/g/pal4.bmp", bmp);
    add(corpus + "bmp/g/pal8rle.bmp", bmp);
    add(corpus + "tga/200x32_rgba_bl_rle.tga", tga);
    add(corpus + "tga/200x32_p_tl_raw.tga", tga);
    add(corpus + "dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", dds);
    add(corpus + "dds/argb-32bpp_MipMaps-1.dds", dds);
    add(corpus + "dds-dx10/ati2.dds", dds);
    add(corpus + "dds-dx10/bc6h.dds", dds);
    add(corpus + "ktx/bc1-rgb-unorm.ktx", ktx);
    add(corpus + "ktx/b8g8r8a8-unorm-zstd.ktx2", ktx);
    add(corpus + "ktx/bc5-unorm-mips-zstd.ktx2", ktx);
    // Refused, the same way on every thread.
    add(corpus + "bmp/g/rgb16-565.bmp", bmp);
    images.back().refusal = "16-bit BMP is not supported";
    for (ImageCase& image : images) {
        FileData file(image.path.c_str());
        ASSERT_TRUE(file.isOk()) << image.path;
        const std::unique_ptr<Texture> texture(image.loader->load(&file));
        if (texture != nullptr) {
            image.expected = std::make_unique<DecodedImage>(decodedImage(*texture));
        }
        EXPECT_EQ(texture == nullptr, !image.refusal.empty()) << image.path;
    }

    TempDir dir;
    std::vector<ImageCase> rows;
    for (int i = 0; i < 3; ++i) {
        ImageCase row{dir.file("row" + std::to_string(i) + ".byterow"), nullptr, nullptr,
                      "no loader for extension .byterow"};
        const std::string text = "one row of pixels, number " + std::to_string(i);
        writeFileText(row.path, text);
        row.expected = std::make_unique<DecodedImage>(
            DecodedImage{static_cast<int>(text.size()), 1, 1, 0x1906, 1, false,
                         std::vector<uint8_t>(text.begin(), text.end())});
        rows.push_back(std::move(row));
    }

    // The "Cannot load" and "No loader for" messages of the refusals are not this test's matter.
    setLogSink(nullptr);
    const ConcurrentOutcome outcome = runConcurrently(
        [&](const Request& request) {
            const size_t pick = request.random() % (images.size() + rows.size());
            if (pick >= images.size()) {
                const ImageCase& row = rows[pick - images.size()];
                Texture* texture = loadTextureImage(row.path.c_str());
                // A load that began before the registration returned may not have seen it.
                if (texture == nullptr && !request.afterMidway) {
                    ImageCase refused{row.path, nullptr, nullptr, row.refusal};
                    return imageCheck(refused, texture);
                }
                return imageCheck(row, texture);
            }
            const ImageCase& image = images[pick];
            if (request.random() % 4 == 0) {
                FileData file(image.path.c_str());
                return imageCheck(image, image.loader->load(&file));
            }
            return imageCheck(image, loadTextureImage(image.path.c_str()));
        },
        [] {
            auto loader = std::make_unique<ByteRowLoader>();
            if (registerTextureLoader("byterow", loader.get())) {
                // The registry owns it from now on.
                static_cast<void>(loader.release());
            } else {
                ADD_FAILURE() << "byterow: " << getLastError();
            }
        });
    setLogSink(defaultLogSink);
    EXPECT_EQ(outcome.describe(), "");

    for (const std::vector<ImageCase>* cases : {&images, &rows}) {
        for (const ImageCase& image : *cases) {
            EXPECT_EQ(imageCheck(image, loadTextureImage(image.path.c_str())), "");
        }
    }
}

}  // namespace
