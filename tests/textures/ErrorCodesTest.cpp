// The kind of every failure of the image loaders and of loadTextureImage: corpus files, copies of
// them cut or changed, and small headers made here, through the loaders and the registry; the code
// is checked beside the words of the reason it goes with.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DdsBuilder.h"
#include "TextureTestHelpers.h"
#include "resources/Crc32.h"
#include "resources/Errors.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/PngLoader.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/TgaLoader.h"

// The sanitizers' runtimes map their own memory, and ThreadSanitizer's dies when the address space
// it wants is capped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EMBERS_SANITIZER_RUNTIME
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EMBERS_SANITIZER_RUNTIME
#endif
#endif

namespace {

using embers::ErrorCode;

std::string imagesDir() {
    return corpusDir() + "/images";
}

std::vector<uint8_t> corpusImage(const std::string& name) {
    return readFileBytes(imagesDir() + "/" + name);
}

std::vector<uint8_t> firstBytes(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

void put32Le(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void put32Be(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// An 8-bit run-length bitmap of that size whose data is only the end-of-bitmap code: the loader
// allocates its whole pixel array before reading a run.
std::vector<uint8_t> emptyRunLengthBmp(int32_t width, int32_t height) {
    std::vector<uint8_t> bmp(56, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32Le(bmp, 2, static_cast<uint32_t>(bmp.size()));
    put32Le(bmp, 10, 54);
    put32Le(bmp, 14, 40);
    put32Le(bmp, 18, static_cast<uint32_t>(width));
    put32Le(bmp, 22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 8;
    bmp[30] = 1;
    bmp[55] = 1;
    return bmp;
}

// A TGA header of the image type, 2 x 2 pixels of 24 bits, and their bytes.
std::vector<uint8_t> tgaOfType(uint8_t imageType) {
    std::vector<uint8_t> tga(18 + 12, 0);
    tga[2] = imageType;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    return tga;
}

// basn2c08.png with its IHDR bit depth changed, and the chunk's CRC made to fit.
std::vector<uint8_t> pngWithBitDepth(uint8_t depth) {
    std::vector<uint8_t> png = corpusImage("png/basn2c08.png");
    constexpr size_t ihdrType = 12;
    png[ihdrType + 4 + 8] = depth;
    put32Be(png, ihdrType + 4 + 13, crc32Of(png.data() + ihdrType, 4 + 13));
    return png;
}

// basn2c08.png with its IHDR's CRC changed: libpng checks a header chunk's CRC before using it,
// where image data would be inflated, and fail there, before its CRC is reached.
std::vector<uint8_t> pngWithBadHeaderCrc() {
    std::vector<uint8_t> png = corpusImage("png/basn2c08.png");
    png.at(12 + 4 + 13) ^= 0x55;
    return png;
}

std::vector<uint8_t> pngCutInsideIdat() {
    const std::vector<uint8_t> png = corpusImage("png/basn2c08.png");
    const size_t at = std::string(png.begin(), png.end()).find("IDAT");
    return firstBytes(png, at + 4 + 20);
}

DdsFile plainDds(uint32_t width, uint32_t height) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.pixelFlags = 0x40;  // RGB
    dds.bitCount = 24;
    dds.data.assign(size_t{width} * height * 3, 0x80);
    return dds;
}

#ifndef EMBERS_SANITIZER_RUNTIME
// Caps the address space 64 MiB above what the process uses, decodes the bitmap, and tells the
// code and the reason on stderr: 0 when the decode failed for want of memory.
int decodeWithCappedMemory(const std::vector<uint8_t>& bmp) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t capped = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
    const rlimit cap{capped, capped};
    if (setrlimit(RLIMIT_AS, &cap) != 0) {
        return 2;
    }
    BmpLoader loader;
    const bool failed = imagetest::decode(loader, bmp) == nullptr;
    std::fprintf(stderr, "%s: %s\n", embers::errorCodeName(getLastErrorCode()), getLastError());
    return failed && getLastErrorCode() == ErrorCode::outOfMemory ? 0 : 1;
}
#endif

struct Case {
    const char* what;
    // Gives whether the load failed.
    std::function<bool()> fails;
    ErrorCode code;
    std::string reasonSays;
};

template <typename Loader>
std::function<bool()> loadFails(const std::vector<uint8_t>& bytes) {
    return [bytes] {
        Loader loader;
        return imagetest::decode(loader, bytes) == nullptr;
    };
}

std::function<bool()> loadTextureImageFails(const std::string& path) {
    return [path] {
        setLogSink(nullptr);
        const std::unique_ptr<Texture> texture(loadTextureImage(path.c_str()));
        setLogSink(defaultLogSink);
        return texture == nullptr;
    };
}

std::vector<Case> imageCases(const TempDir& dir) {
    const std::vector<uint8_t> png = corpusImage("png/basn2c08.png");
    const std::vector<uint8_t> jpeg = corpusImage("jpeg/hopper.jpg");
    const std::vector<uint8_t> bmp = corpusImage("bmp/b/badwidth.bmp");
    writeFileBytes(dir.file("empty.png"), {});
    writeFileText(dir.file("words.gif"), "no picture of any kind");
    EXPECT_EQ(mkdir(dir.file("folder.png").c_str(), 0755), 0);
    EXPECT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    DdsFile tooManyLevels = plainDds(4, 4);
    tooManyLevels.fourCC = "ATI1";
    tooManyLevels.pixelFlags = ddsPixelFourCC;
    tooManyLevels.mipMapCount = 9;
    tooManyLevels.data.assign(4096, 0);
    // Its rows would take 30 GB; the file holds one pixel.
    DdsFile huge = plainDds(1, 1);
    huge.width = 100000;
    huge.height = 100000;
    return {
        {"a JPEG given to the PNG loader", loadFails<PngLoader>(jpeg), ErrorCode::notAnArchive,
         "not a PNG file (bad signature)"},
        {"a PNG given to the JPEG loader", loadFails<JpegLoader>(png), ErrorCode::notAnArchive,
         "Not a JPEG file"},
        {"a PNG given to the DDS loader", loadFails<DdsLoader>(png), ErrorCode::notAnArchive,
         "not a DDS file"},
        {"a PNG given to the BMP loader", loadFails<BmpLoader>(png), ErrorCode::notAnArchive,
         "not a BMP file (bad signature)"},
        {"a PNG cut inside its image data", loadFails<PngLoader>(pngCutInsideIdat()),
         ErrorCode::truncated, "truncated in IDAT"},
        // libjpeg's words name what it missed once the bytes ran out; the code says they did.
        {"a JPEG cut inside its headers", loadFails<JpegLoader>(firstBytes(jpeg, 300)),
         ErrorCode::truncated, "missing SOS marker"},
        {"a bitmap shorter than its rows", loadFails<BmpLoader>(corpusImage("bmp/b/shortfile.bmp")),
         ErrorCode::truncated,
         "truncated: 127 x 64 pixels need more than the 211 bytes of pixel data"},
        {"a DDS cut inside its header",
         loadFails<DdsLoader>(firstBytes(plainDds(2, 2).bytes(), 60)), ErrorCode::truncated,
         "truncated in the header"},
        {"a TGA shorter than its header", loadFails<TgaLoader>(firstBytes(tgaOfType(2), 10)),
         ErrorCode::truncated, "truncated: 10 bytes cannot hold the 18-byte TGA header"},
        {"an empty file", loadTextureImageFails(dir.file("empty.png")), ErrorCode::truncated,
         "empty.png: file is empty"},
        {"a bitmap of negative width", loadFails<BmpLoader>(bmp), ErrorCode::damaged,
         "bad BMP size -127 x 64"},
        {"a PNG of bit depth 3", loadFails<PngLoader>(pngWithBitDepth(3)), ErrorCode::damaged,
         "IHDR"},
        {"more mip levels than the size has", loadFails<DdsLoader>(tooManyLevels.bytes()),
         ErrorCode::damaged, "9 mip levels, but a 4 × 4 texture has at most 3"},
        {"a PNG header that fails its CRC", loadFails<PngLoader>(pngWithBadHeaderCrc()),
         ErrorCode::checksum, "IHDR: CRC error"},
        {"a bitmap stored top row first", loadFails<BmpLoader>(corpusImage("bmp/b/rletopdown.bmp")),
         ErrorCode::unsupported, "bad BMP size 127 x -64"},
        {"a bitmap of 30000 bits per pixel",
         loadFails<BmpLoader>(corpusImage("bmp/b/badbitcount.bmp")), ErrorCode::unsupported,
         "30000-bit BMP is not supported"},
        {"a DDS FourCC no decoder reads",
         loadFails<DdsLoader>(corpusImage("dds/unimplemented_pixel_format.dds")),
         ErrorCode::unsupported, "FourCC '?\?\?\?' is not supported"},
        {"a DDS pixel format no decoder reads",
         loadFails<DdsLoader>(corpusImage("dds/uncompressed_l.dds")), ErrorCode::unsupported,
         "8-bit pixel format is not supported or too large"},
        {"a TGA of no image", loadFails<TgaLoader>(tgaOfType(0)), ErrorCode::unsupported,
         "TGA of image type 0 holds no image data"},
        {"an extension no loader has", loadTextureImageFails(dir.file("words.gif")),
         ErrorCode::unsupported, "words.gif: no loader for extension .gif"},
        {"a bitmap beyond the texture size limit",
         loadFails<BmpLoader>(emptyRunLengthBmp(20000, 20000)), ErrorCode::limit,
         "BMP of 20000 x 20000 pixels exceeds the texture size limit or memory"},
        // The words leave the choice open; the code says which.
        {"a DDS larger than any texture", loadFails<DdsLoader>(huge.bytes()), ErrorCode::limit,
         "24-bit pixel format is not supported or too large"},
        {"a folder named as an image", loadTextureImageFails(dir.file("folder.png")), ErrorCode::io,
         "folder.png: is a directory"},
        {"an image that is not there", loadTextureImageFails(dir.file("absent.png")),
         ErrorCode::notFound, "absent.png: no such file"},
        {"a name without an extension", loadTextureImageFails(dir.file("image")),
         ErrorCode::invalidArgument, "image: file has no extension"},
        {"a folder without an extension", loadTextureImageFails(dir.file("folder")), ErrorCode::io,
         "folder: is a directory"},
        {"a loader registered for no extension",
         [] {
             TgaLoader loader;
             return !registerTextureLoader(nullptr, &loader);
         },
         ErrorCode::invalidArgument, "(null): no extension given for the loader"},
    };
}

}  // namespace

TEST(ErrorCodes, EachFailureOfTheLoadersGivesItsKind) {
    const TempDir dir;
    for (const Case& c : imageCases(dir)) {
        SCOPED_TRACE(c.what);
        forgetReason();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(getLastErrorCode(), c.code)
            << embers::errorCodeName(getLastErrorCode()) << ": " << getLastError();
        EXPECT_REASON_HAS(getLastError(), c.reasonSays);
    }
}

// A key already taken: the built-in PNG loader stands once any load has run.
TEST(ErrorCodes, ATakenLoaderKeyIsAnInvalidArgument) {
    registerBuiltinTextureLoaders();
    TgaLoader loader;
    forgetReason();
    EXPECT_FALSE(registerTextureLoader("png", &loader));
    EXPECT_EQ(getLastErrorCode(), ErrorCode::invalidArgument);
    EXPECT_REASON_HAS(getLastError(), "png: a loader is already registered for this extension");
}

// The memory for pixels within the size limit is not there: the address space of the child this
// test runs in is capped a little above what it already uses.
TEST(ErrorCodes, PixelsThatFitTheLimitButNotTheMemory) {
#ifdef EMBERS_SANITIZER_RUNTIME
    GTEST_SKIP() << "a sanitizer's own mappings take the address space this test caps";
#else
    // 9000 x 9000 x 3 bytes is within the 256 MiB a texture may take.
    const std::vector<uint8_t> bmp = emptyRunLengthBmp(9000, 9000);
    EXPECT_EXIT(
        std::exit(decodeWithCappedMemory(bmp)), testing::ExitedWithCode(0),
        "out of memory: .*BMP of 9000 x 9000 pixels exceeds the texture size limit or memory");
#endif
}

// A success leaves the code as it leaves the words, also when a second loader makes good what
// the extension's loader refused.
TEST(ErrorCodes, ASuccessLeavesTheCodeAlone) {
    const TempDir dir;
    writeFileBytes(dir.file("image.png"), corpusImage("png/basn2c08.png"));
    writeFileBytes(dir.file("misnamed.jpg"), corpusImage("png/basn2c08.png"));
    EXPECT_TRUE(loadTextureImageFails(dir.file("absent.png"))());
    const std::string reason = getLastError();
    for (const char* name : {"image.png", "misnamed.jpg"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<Texture> texture(loadTextureImage(dir.file(name).c_str()));
        EXPECT_NE(texture, nullptr);
        EXPECT_EQ(getLastErrorCode(), ErrorCode::notFound);
        EXPECT_EQ(getLastError(), reason);
    }
}
