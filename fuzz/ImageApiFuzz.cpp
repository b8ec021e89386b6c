// decodeImage, imageInfo and decodeImageInto on the same bytes: the first byte picks the component
// count asked for and whether the name says TGA, the rest is the file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "embers/Image.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr std::size_t guardBytes = 16;
constexpr uint8_t guard = 0xA5;

// What decodeImage promises of an image it gives, against what imageInfo tells of the same bytes.
void checkImage(const embers::Image& image, const embers::ImageInfo& told, int components) {
    requireThat(told.width == image.width() && told.height == image.height(),
                "imageInfo tells the size decodeImage gives");
    requireThat(told.compressed == image.isCompressed(), "imageInfo tells whether blocks come");
    requireThat(
        components == 0 ? told.components == image.components() : image.components() == components,
        "the components are the file's own or the ones asked for");
    for (int face = 0; face < image.info().faces; ++face) {
        const embers::ByteView pixels = image.pixels(face);
        if (!image.isCompressed() && pixels.size > 0) {
            requireThat(pixels.size == std::size_t(image.width()) * image.height() *
                                           static_cast<std::size_t>(image.components()),
                        "plain pixels are width x height x components bytes");
        }
        // Every byte is read, so that pixels shorter than their size show under the sanitizer.
        volatile uint8_t sum = 0;
        for (std::size_t i = 0; i < pixels.size; ++i) {
            sum = static_cast<uint8_t>(sum + pixels.data[i]);
        }
    }
}

// Decodes a plain image again into memory with a stride and a guard band, which must hold the same
// rows and keep the guard.
void checkInto(const uint8_t* bytes, std::size_t size, const embers::Image& image, int components,
               const char* hint) {
    const std::size_t rowBytes = std::size_t(image.width()) * image.components();
    const std::size_t stride = rowBytes + 3;
    const std::size_t used = image.height() == 0 ? 0 : (image.height() - 1) * stride + rowBytes;
    std::vector<uint8_t> memory(used + guardBytes, guard);
    const embers::Result<embers::DecodedInto> into = embers::decodeImageInto(
        embers::ByteView(bytes, size), memory.data(), used, stride, components, hint);
    requireThat(into.ok(), "a plain image decodeImage gives fits the memory its size asks for");
    const embers::ByteView pixels = image.pixels();
    for (std::size_t y = 0; y < image.height() && pixels.size > 0; ++y) {
        requireThat(
            std::memcmp(memory.data() + y * stride, pixels.data + y * rowBytes, rowBytes) == 0,
            "decodeImageInto gives decodeImage's rows");
    }
    requireThat(std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(used), memory.end(),
                            [](uint8_t b) { return b == guard; }),
                "nothing is written past the last row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int components = data[0] % 5;
    const char* hint = (data[0] & 0x80) != 0 ? "fuzz.tga" : "fuzz.bin";
    const embers::ByteView bytes(data + 1, size - 1);
    const embers::Result<embers::Image> image = embers::decodeImage(bytes, hint, components);
    const embers::Result<embers::ImageInfo> told = embers::imageInfo(bytes, hint);
    if (!image.ok()) {
        return 0;
    }
    requireThat(told.ok(), "imageInfo reads what decodeImage decodes");
    checkImage(*image, *told, components);
    if (!image->isCompressed() && image->info().faces == 1) {
        checkInto(data + 1, size - 1, *image, components, hint);
    }
    return 0;
}
