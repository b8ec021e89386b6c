/*
 * Turns what a loader returned into a pass or an abort. checkTexture splits on compression: a
 * plain image's byte count is worked out from its sides and components, a compressed one's by
 * summing its mip chain, and that many bytes are then read. checkBackedByInput repeats the same
 * sums to compare a texture with its input's size, so callers first ask isCheckedDdsInput whether
 * the comparison applies.
 */
#include "fuzz/FuzzChecks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "resources/FileData.h"
#include "textures/DdsFormats.h"
#include "textures/MipLevels.h"
#include "textures/Texture.h"

namespace {

// Summed into a volatile so that the reads are neither optimised away nor reordered out. Read a
// word at a time (the sanitizer checks all eight bytes of each): a texture may hold 256 MiB, and a
// byte-wise loop under coverage instrumentation takes seconds for each such input.
void touchBytes(const uint8_t* bytes, std::size_t count) {
    volatile uint64_t sink = 0;
    uint64_t sum = 0;
    std::size_t i = 0;
    // With a count of 19 this loop reads the words at 0 and 8, and the next one the bytes 16 to
    // 18, so no read goes past count.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        // Copied rather than cast, since bytes + i need not be aligned for a uint64_t.
        std::memcpy(&word, bytes + i, 8);
        sum += word;
    }
    for (; i < count; ++i) {
        sum += bytes[i];
    }
    sink = sum;
    (void)sink;
}

// The bytes an upload with mipmaps walks: every stored level, or the base level alone.
std::size_t uploadedCompressedBytes(const Texture& texture) {
    const auto levelBytes = [&texture](int w, int h) {
        const int64_t size =
            CompressedTexture::levelSize(w, h, static_cast<GLenum>(texture.getFormat()));
        requireThat(size > 0, "a compressed level holds at least one block");
        return size;
    };
    const int64_t limit = int64_t(maxTextureBytes);
    // A level count of 0 still stands for the base level, hence the minimum of 1.
    const int64_t total = mipChainBytes(texture.getWidth(), texture.getHeight(),
                                        std::max(texture.getNumLevels(), 1), limit, levelBytes);
    requireThat(total <= limit, "compressed levels stay within the texture limit");
    return static_cast<std::size_t>(total);
}

void checkUncompressed(const Texture& texture) {
    const int components = texture.getNumComponents();
    requireThat(components == 1 || components == 3 || components == 4,
                "an image has 1, 3 or 4 components");
    std::size_t bytes = 0;
    requireThat(checkedTextureSize(texture.getWidth(), texture.getHeight(), components, 1, &bytes),
                "an image's size passes the size check");
    // Checked in both directions: pixels without a size abort just as a size without pixels does.
    requireThat((bytes == 0) == (texture.getData() == nullptr),
                "an image has pixels exactly when it has a size");
    if (texture.getData() != nullptr) {
        touchBytes(texture.getData(), bytes);
    }
}

}  // namespace

void checkTexture(const Texture& texture) {
    requireThat(texture.getWidth() >= 0 && texture.getHeight() >= 0,
                "an image's sides are not negative");
    if (!texture.isCompressed()) {
        checkUncompressed(texture);
        return;
    }
    requireThat(texture.getData() != nullptr, "a compressed image holds its blocks");
    requireThat(findCompressedGlFormat(static_cast<GLenum>(texture.getFormat())) != nullptr,
                "a compressed image has a format of the DDS table");
    // The pointer and format checks above must come first, because the sum depends on the format
    // and the read on the pointer.
    touchBytes(texture.getData(), uploadedCompressedBytes(texture));
}

bool isCheckedDdsInput(const uint8_t* data, size_t size) {
    // In a DDS file the magic and header take 128 bytes; byte 80 starts the pixel format flags,
    // where 0x4 says that the FourCC at 84 is in use.
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0 || (data[80] & 0x4) == 0) {
        return false;
    }
    const char* fourCC = reinterpret_cast<const char*>(data + 84);
    for (const char* lenient : {"DXT1", "DXT3", "DXT5"}) {
        if (std::memcmp(fourCC, lenient, 4) == 0) {
            return false;
        }
    }
    return true;
}

void checkBackedByInput(const Texture& texture, size_t inputSize) {
    std::size_t bytes = 0;
    if (texture.isCompressed()) {
        bytes = uploadedCompressedBytes(texture);
    } else {
        checkedTextureSize(texture.getWidth(), texture.getHeight(), texture.getNumComponents(), 1,
                           &bytes);
    }
    // For an input of 200 bytes, a compressed texture may hold up to 200 bytes and a plain one up
    // to 600.
    const std::size_t backed = texture.isCompressed() ? inputSize : 3 * inputSize;
    requireThat(bytes <= backed, "a checked DDS texture holds no more than its file backs");
}

void fuzzLoader(TextureLoader& loader, const uint8_t* data, size_t size) {
    std::unique_ptr<FileData> file(fileDataFromInput(data, size));
    std::unique_ptr<Texture> texture(loader.load(file.get()));
    if (texture) {
        checkTexture(*texture);
    }
}
