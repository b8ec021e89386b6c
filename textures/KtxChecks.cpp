/*
 * Holds the checks and size arithmetic that the readers of both KTX versions share. A check tests
 * values as the file gives them, stores them in the KtxImage once they pass, and otherwise goes
 * through refuseKtx, which records the reason and returns false. The image is built up step by
 * step: the format first, then the sides, then faces and level count, and ktxLevelLayout needs
 * format, sides and faces. The family tables only serve to name a format in messages.
 */
#include "textures/KtxChecks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "resources/Errors.h"
#include "resources/FileData.h"

namespace {

// What a key/value entry may say of the orientation: letters, '=' and ','; longer values are not
// orientations.
constexpr std::size_t maxOrientationLength = 16;

// Halves the longer side, rounding down, until it is 1. A 5 × 3 texture goes 5, 2, 1 and has 3
// levels.
int mipChainLength(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) {
        ++levels;
    }
    return levels;
}

// The value as embers-inspect may print it: printable ASCII only.
std::string printableValue(const uint8_t* value, std::size_t bytes) {
    std::string text;
    // Stops at the first NUL, at the end of the value or at 16 characters, whichever comes first,
    // so a value without a terminator is not read past its end.
    for (std::size_t i = 0; i < bytes && value[i] != 0 && text.size() < maxOrientationLength; ++i) {
        text += value[i] >= 0x20 && value[i] < 0x7F ? static_cast<char>(value[i]) : '?';
    }
    return text;
}

// Both ends belong to the range, so a single code has first equal to last.
struct FormatRange {
    uint32_t first;
    uint32_t last;
    const char* family;
};

// Vulkan's codes by family, as the KTX 2.0 registry lists them.
constexpr FormatRange vkFamilies[] = {
    {1, 8, "packed"},
    {51, 69, "packed 32-bit"},
    {70, 97, "16-bit"},
    {98, 109, "32-bit"},
    {110, 121, "64-bit"},
    {122, 123, "packed float"},
    {124, 130, "depth/stencil"},
    {147, 156, "ETC2/EAC"},
    {157, 184, "ASTC"},
    {1000054000, 1000054007, "PVRTC"},
    {1000066000, 1000066013, "ASTC HDR"},
    {1000340000, 1000340001, "packed 16-bit"},
};

// GL internal formats by family, from the extensions that define them.
constexpr FormatRange glFamilies[] = {
    {0x8D64, 0x8D64, "ETC1"},   {0x9270, 0x9279, "ETC2/EAC"}, {0x93B0, 0x93DD, "ASTC"},
    {0x8C00, 0x8C03, "PVRTC"},  {0x8054, 0x8054, "16-bit"},  // GL_RGB16
    {0x805B, 0x805B, "16-bit"},                              // GL_RGBA16
    {0x822A, 0x822A, "16-bit"},                              // GL_R16
    {0x822C, 0x822C, "16-bit"},                              // GL_RG16
    {0x881A, 0x881B, "16-bit"},                              // GL_RGBA16F, GL_RGB16F
    {0x822D, 0x822D, "16-bit"},                              // GL_R16F
    {0x822F, 0x822F, "16-bit"},                              // GL_RG16F
    {0x8814, 0x8815, "32-bit"},                              // GL_RGBA32F, GL_RGB32F
};

// An unlisted code gives an empty string and not null, as callers look at the first character
// without a null test.
const char* familyOf(const FormatRange* begin, const FormatRange* end, uint32_t code) {
    const FormatRange* found = std::find_if(
        begin, end, [code](const FormatRange& r) { return code >= r.first && code <= r.last; });
    return found != end ? found->family : "";
}

}  // namespace

// Cuts at the last slash of either kind. A name that is empty or ends in a slash leaves nothing,
// and the fixed text then keeps messages from starting with a bare colon.
std::string ktxFileName(const FileData& file) {
    const std::size_t slash = file.fileName.find_last_of("\\/");
    const std::string base =
        slash == std::string::npos ? file.fileName : file.fileName.substr(slash + 1);
    return base.empty() ? "KTX file" : base;
}

// Returns false in every case, so that a check can record its reason and fail in one return
// statement. The arguments must match the format as for printf.
bool refuseKtx(const KtxImage& image, embers::ErrorCode code, const char* format, ...) {
    char reason[256];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 255 characters is cut off, and the buffer still ends in NUL.
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    setLastError(code, "%s: %s", image.name.c_str(), reason);
    return false;
}

bool chooseKtxFormat(KtxImage* image, const DdsFormat* format, const std::string& formatText) {
    if (format == nullptr) {
        return refuseKtx(*image, embers::ErrorCode::unsupported, "%s is not supported",
                         formatText.c_str());
    }
    image->format = format;
    // A block format takes its component count from the table of compressed GL formats. The result
    // is used without a null test, so a compressed format passed in must have an entry there.
    image->components = format->compressed ? findCompressedGlFormat(format->glFormat)->components
                                           : format->components;
    return true;
}

bool checkKtxSides(KtxImage* image, uint32_t width, uint32_t height) {
    // A height of 0 marks a one-dimensional texture, which is kept as one row: 64 × 0 becomes 64 ×
    // 1.
    const uint32_t rows = std::max<uint32_t>(height, 1);
    if (width == 0) {
        return refuseKtx(*image, embers::ErrorCode::damaged, "texture of %u × %u has no pixels",
                         width, height);
    }
    // Compared while still unsigned, so a huge side cannot turn negative in the casts below.
    if (width > ktxMaxSide || rows > ktxMaxSide) {
        return refuseKtx(*image, embers::ErrorCode::limit,
                         "texture of %u × %u exceeds the size limit", width, height);
    }
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(rows);
    std::size_t bytes = 0;
    // Needs format and components from chooseKtxFormat. Two sides within the limit can still
    // multiply to too many bytes, which is tested here for plain pixels.
    if (!image->format->compressed &&
        !checkedTextureSize(image->width, image->height, image->components, 1, &bytes)) {
        return refuseKtx(*image, embers::ErrorCode::limit,
                         "texture of %u × %u exceeds the size limit", width, height);
    }
    return true;
}

bool checkKtxLevelCount(KtxImage* image, uint32_t levelCount, int* storedLevels) {
    // A count of 0 asks the loader to make the mip levels itself, with one level stored in the
    // file. numLevels keeps the 0, while storedLevels becomes 1.
    const uint32_t levels = std::max<uint32_t>(levelCount, 1);
    const int chain = mipChainLength(image->width, image->height);
    if (levels > uint32_t(chain)) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "%u mip levels, but a %d × %d texture has at most %d", levelCount,
                         image->width, image->height, chain);
    }
    image->numLevels = static_cast<int>(levelCount);
    *storedLevels = static_cast<int>(levels);
    return true;
}

bool checkKtxFaces(KtxImage* image, uint32_t faces) {
    if (faces != 1 && faces != 6) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "%u faces: a texture has 1, a cube map 6", faces);
    }
    // Reads the sides from the image, so checkKtxSides must have run.
    if (faces == 6 && image->width != image->height) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "a cube map of %d × %d faces, which are not square", image->width,
                         image->height);
    }
    image->faces = static_cast<int>(faces);
    return true;
}

// Sides halve per level and stop at 1. For plain pixels 5 wide with 3 bytes each, a rowAlignment
// of 4 raises the pitch from 15 to 16.
KtxLevel ktxLevelLayout(const KtxImage& image, int level, int rowAlignment, int faceAlignment) {
    KtxLevel layout{};
    layout.width = std::max(image.width >> level, 1);
    layout.height = std::max(image.height >> level, 1);
    const DdsFormat& format = *image.format;
    if (format.compressed) {
        // Partly covered blocks count whole: 10 × 6 texels are 3 × 2 blocks, with 8-byte blocks a
        // pitch of 24 and 48 bytes a face. The row alignment plays no part.
        const int64_t blocksWide = (layout.width + 3) / 4;
        const int64_t blocksHigh = (layout.height + 3) / 4;
        layout.rowPitch = blocksWide * format.blockBytes;
        layout.faceBytes = layout.rowPitch * blocksHigh;
    } else {
        layout.rowPitch = alignUp(int64_t(layout.width) * format.blockBytes, rowAlignment);
        layout.faceBytes = layout.rowPitch * layout.height;
    }
    layout.faceStride = alignUp(layout.faceBytes, faceAlignment);
    // The last face is counted without its padding, so dataBytes ends at the last byte that holds
    // texels or row padding.
    layout.dataBytes = layout.faceStride * (image.faces - 1) + layout.faceBytes;
    return layout;
}

bool checkInFile(const FileData& file, const KtxImage& image, uint64_t offset, uint64_t bytes,
                 const char* what) {
    const uint64_t length = static_cast<uint64_t>(file.getLength());
    // Written as a subtraction because offset + bytes could wrap round in 64 bits and look small.
    // An empty range at the very end passes.
    if (offset > length || bytes > length - offset) {
        return refuseKtx(image, embers::ErrorCode::truncated,
                         "%s (%llu bytes at %llu) runs past the end of the file (%llu bytes)", what,
                         static_cast<unsigned long long>(bytes),
                         static_cast<unsigned long long>(offset),
                         static_cast<unsigned long long>(length));
    }
    return true;
}

bool readKtxKeyValues(const uint8_t* data, uint64_t bytes, bool bigEndian, KtxImage* image) {
    static constexpr char orientationKey[] = "KTXorientation";
    uint64_t at = 0;
    // Fewer than 4 bytes left cannot hold another length word and end the walk without a refusal.
    while (at + 4 <= bytes) {
        const uint64_t entryBytes = readKtx32(data + at, bigEndian);
        if (entryBytes > bytes - at - 4) {
            return refuseKtx(*image, embers::ErrorCode::damaged,
                             "key/value entry at byte %llu runs past the key/value data",
                             static_cast<unsigned long long>(at));
        }
        const uint8_t* entry = data + at + 4;
        // The size of the key includes its NUL, so a longer key that merely begins the same does
        // not match. At least one byte of value must follow. If the key appears twice, the later
        // value stays.
        if (entryBytes > sizeof orientationKey &&
            std::memcmp(entry, orientationKey, sizeof orientationKey) == 0) {
            image->orientation =
                printableValue(entry + sizeof orientationKey, entryBytes - sizeof orientationKey);
        }
        // The padding is not part of the entry's length: an entry of 18 bytes at 0 ends at 22, and
        // the next starts at 24. After the last entry this may pass the end, which the loop
        // condition handles.
        at = static_cast<uint64_t>(alignUp(static_cast<int64_t>(at + 4 + entryBytes), 4));
    }
    return true;
}

const char* vkFormatFamily(uint32_t vkFormat) {
    return familyOf(std::begin(vkFamilies), std::end(vkFamilies), vkFormat);
}

const char* glFormatFamily(uint32_t glInternalFormat) {
    return familyOf(std::begin(glFamilies), std::end(glFamilies), glInternalFormat);
}
