#include "textures/DdsLoader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "textures/DdsCheckedImage.h"
#include "textures/DdsFaceBounds.h"
#include "textures/DdsFormats.h"
#include "textures/DdsHeader.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/MipLevels.h"
#include "textures/PixelAllocation.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"

namespace {

// Files of these FourCCs have always been read with short data completed with zeros, and with the
// header's linear size as the size of the top level; every other FourCC and the extended header
// are read by DdsCheckedImage.
constexpr char lenientFourCCs[][4] = {
    {'D', 'X', 'T', '1'}, {'D', 'X', 'T', '3'}, {'D', 'X', 'T', '5'}};

bool isLenient(const DdsHeader& header) {
    if (header.extended) {
        return false;
    }
    if (!hasFourCC(header)) {
        return true;
    }
    for (const auto& fourCC : lenientFourCCs) {
        if (std::memcmp(fourCC, header.fourCC, 4) == 0) {
            return true;
        }
    }
    return false;
}

// Bytes a lenient read completed with zeros, for the warning that tells of them.
struct ZeroFilled {
    int64_t bytes = 0;

    void warnOf(const DdsHeader& header, DecodeTarget& target) const {
        if (bytes > 0) {
            target.warn(header.name + ": truncated: the last " + std::to_string(bytes) +
                        " bytes of its image data are missing and read as zeros");
        }
    }
};

// Sizes above INT_MAX cannot be held by a texture; refusing them here keeps every later int exact.
bool dimensionsFit(const DdsHeader& header) {
    if (header.width <= INT_MAX && header.height <= INT_MAX) {
        return true;
    }
    setLastError(embers::ErrorCode::limit, "%s: texture of %u × %u exceeds the size limit",
                 header.name.c_str(), header.width, header.height);
    return false;
}

// The legacy FourCC's row; DXT1's alpha bit picks its GL format, as its blocks may or may not use
// their 1-bit alpha and only the pixel format says which.
const DdsFormat& findLegacyFormat(const DdsHeader& header, GLenum* glFormat) {
    const DdsFormat& format = *findFourCCFormat(header.fourCC);
    *glFormat = (header.pixelFlags & ddsPixelAlpha) != 0 ? format.glFormat : format.opaqueGlFormat;
    return format;
}

// DXT1 counts 3 components from load() whatever its alpha bit says.
int opaqueComponents(const DdsFormat& format) {
    return findCompressedGlFormat(format.opaqueGlFormat)->components;
}

// A row the file does not supply in full is completed with zeros.
void readRow(FileData* file, std::vector<uint8_t>& row, ZeroFilled* zeroFilled) {
    int got = file->read(row.data(), static_cast<int>(row.size()));
    std::size_t filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::fill(row.begin() + filled, row.end(), 0);
    zeroFilled->bytes += static_cast<int64_t>(row.size() - filled);
}

// Moves past the further mip levels of one uncompressed image, which for a cube map brings the
// position to the next face.
void skipMipLevels(FileData* file, int width, int height, int components, uint32_t mipMapCount) {
    const auto levelBytes = [components](int w, int h) {
        return int64_t(h) * int64_t(paddedRowBytes(w, components));
    };
    const int64_t top = levelBytes(width, height);
    // Exact up to a skip of INT_MAX, which already reaches the end of any file.
    const int64_t further =
        mipChainBytes(width, height, mipMapCount, INT_MAX + top, levelBytes) - top;
    if (further > 0) {
        file->skip(static_cast<int>(std::min<int64_t>(further, INT_MAX)));
    }
}

// What the pixels of an uncompressed image are: own components of the glFormat, each file pixel
// bytesPerInputPixel bytes.
struct PixelForm {
    int own;
    GLenum glFormat;
    int bytesPerInputPixel;
};

// Rows from y on, which the file has run out before, all read as zeros and so all come out as row
// y does; the rows started zeroed, so only a row that is not all zeros needs copying.
void repeatRow(const PixelRows& rows, const PlainLayout& layout, int y) {
    const uint8_t* first = rows.row(y);
    const std::size_t bytes = std::size_t(layout.width) * layout.components;
    if (std::all_of(first, first + bytes, [](uint8_t b) { return b == 0; })) {
        return;
    }
    for (int next = y + 1; next < layout.height; ++next) {
        std::memcpy(rows.row(next), first, bytes);
    }
}

// Reads the top image's rows, each padded to four bytes in the file, into the target, in the
// component count it asks for; convertRow turns one file row into pixels of the form's own
// components, which are converted further row by row when the target asks for others. The
// converters may leave components they do not name at 0, so the rows start zeroed.
template <typename ConvertRow>
bool decodeRows(FileData* file, const DdsHeader& header, const PixelForm& form,
                ConvertRow convertRow, DecodeTarget& target, ZeroFilled* zeroFilled) {
    if (!dimensionsFit(header)) {
        return false;
    }
    PlainLayout layout;
    layout.width = static_cast<int>(header.width);
    layout.height = static_cast<int>(header.height);
    layout.components = target.componentsFor(form.own, form.own);
    layout.glFormat = layout.components == form.own ? form.glFormat : 0;
    layout.zeroed = true;
    PixelRows rows;
    if (!target.claim(layout, &rows) || rows.base == nullptr) {
        return false;
    }
    const bool converts = layout.components != form.own;
    std::vector<uint8_t> row(paddedRowBytes(layout.width, form.bytesPerInputPixel));
    std::vector<uint8_t> own(converts ? std::size_t(layout.width) * form.own : 0);
    for (int y = 0; y < layout.height; ++y) {
        const bool pastTheEnd = file->isEmpty();
        readRow(file, row, zeroFilled);
        if (!converts) {
            convertRow(row.data(), rows.row(y), layout.width);
        } else {
            std::fill(own.begin(), own.end(), 0);
            convertRow(row.data(), own.data(), layout.width);
            convertPixels(own.data(), form.own, rows.row(y), layout.components, layout.width);
        }
        if (pastTheEnd) {
            repeatRow(rows, layout, y);
            zeroFilled->bytes += int64_t(layout.height - 1 - y) * int64_t(row.size());
            break;
        }
    }
    return true;
}

constexpr GLenum glAlpha = 0x1906;
constexpr GLenum glRgb = 0x1907;
constexpr GLenum glRgba = 0x1908;

// The file holds blue, green, red (and alpha) bytes; the masks are not consulted.
bool decodeUncompressed(FileData* file, const DdsHeader& header, int components,
                        DecodeTarget& target, ZeroFilled* zeroFilled) {
    if (components != 3 && components != 4) {
        return false;
    }
    const PixelForm form{components, components == 4 ? glRgba : glRgb, components};
    const bool decoded = decodeRows(
        file, header, form,
        [components](const uint8_t* in, uint8_t* out, int width) {
            for (int x = 0; x < width; ++x, in += components, out += components) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (components == 4) {
                    out[3] = in[3];
                }
            }
        },
        target, zeroFilled);
    if (decoded) {
        skipMipLevels(file, static_cast<int>(header.width), static_cast<int>(header.height),
                      components, header.mipMapCount);
    }
    return decoded;
}

// Where a volume image holds further slices, only the first is read: the texture has room for
// one.
bool decodeSingleChannel(FileData* file, const DdsHeader& header, int channel, DecodeTarget& target,
                         ZeroFilled* zeroFilled) {
    return decodeRows(
        file, header, PixelForm{3, glRgb, 1},
        [channel](const uint8_t* in, uint8_t* out, int width) {
            for (int x = 0; x < width; ++x) {
                out[std::size_t(x) * 3 + channel] = in[x];
            }
        },
        target, zeroFilled);
}

bool decodeAlpha(FileData* file, const DdsHeader& header, DecodeTarget& target,
                 ZeroFilled* zeroFilled) {
    return decodeRows(
        file, header, PixelForm{1, glAlpha, 1},
        [](const uint8_t* in, uint8_t* out, int width) { std::copy(in, in + width, out); }, target,
        zeroFilled);
}

struct MaskField {
    uint32_t mask;
    int shift;
    uint32_t largest;
};

// Gives false for a mask whose run of set bits is wider than a byte can scale from.
bool analyseMask(uint32_t mask, MaskField* field) {
    field->mask = mask;
    field->shift = 0;
    int bits = 0;
    if (mask != 0) {
        while (((mask >> field->shift) & 1) == 0) {
            ++field->shift;
        }
        while (field->shift + bits < 32 && ((mask >> (field->shift + bits)) & 1) != 0) {
            ++bits;
        }
    }
    if (bits > 8) {
        return false;
    }
    field->largest = bits == 0 ? 1 : (1u << bits) - 1;
    return true;
}

uint8_t scaleField(uint32_t value, const MaskField& field) {
    return static_cast<uint8_t>(((value & field.mask) >> field.shift) * 255 / field.largest);
}

bool analyseMasks(const DdsHeader& header, MaskField fields[3]) {
    const uint32_t masks[3] = {header.redMask, header.greenMask, header.blueMask};
    for (int i = 0; i < 3; ++i) {
        if (!analyseMask(masks[i], &fields[i])) {
            return false;
        }
    }
    return true;
}

bool decode16Bit(FileData* file, const DdsHeader& header, DecodeTarget& target,
                 ZeroFilled* zeroFilled) {
    MaskField fields[3];
    if (!analyseMasks(header, fields)) {
        return false;
    }
    return decodeRows(
        file, header, PixelForm{3, glRgb, 2},
        [&fields](const uint8_t* in, uint8_t* out, int width) {
            for (int x = 0; x < width; ++x, in += 2) {
                const uint32_t value = readLe16(in);
                for (const MaskField& field : fields) {
                    *out++ = scaleField(value, field);
                }
            }
        },
        target, zeroFilled);
}

struct CompressedLayout {
    int storedBytes;     // what the file gives for one image: the bytes read
    int allocatedBytes;  // at least what an upload of every level walks through
};

// The top level counts the header's linear size when it gives one, as writers record it. The
// allocation also covers the block sizes an upload computes, so a linear size that is too small
// cannot make an upload read past the data.
bool layoutCompressed(const DdsHeader& header, GLenum glFormat, uint32_t levels,
                      CompressedLayout* layout) {
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const auto levelBytes = [glFormat](int w, int h) {
        return CompressedTexture::levelSize(w, h, glFormat);
    };
    const int64_t limit = int64_t(maxTextureBytes);
    const int64_t walked = mipChainBytes(width, height, levels, limit, levelBytes);
    const int64_t topBlocks = levelBytes(width, height);
    const int64_t stored =
        header.linearSize != 0 ? walked - topBlocks + int64_t(header.linearSize) : walked;
    if (walked > limit || stored > limit) {
        setLastError(embers::ErrorCode::limit, "%s: texture of %u × %u exceeds the size limit",
                     header.name.c_str(), header.width, header.height);
        return false;
    }
    layout->storedBytes = static_cast<int>(stored);
    layout->allocatedBytes = static_cast<int>(std::max(stored, walked));
    return true;
}

std::unique_ptr<Texture> readCompressed(FileData* file, const DdsHeader& header, int components,
                                        GLenum glFormat, int numLevels,
                                        const CompressedLayout& layout, ZeroFilled* zeroFilled) {
    auto texture = std::make_unique<CompressedTexture>(static_cast<int>(header.width),
                                                       static_cast<int>(header.height), components,
                                                       glFormat, numLevels, layout.allocatedBytes);
    uint8_t* data = texture->getData();
    if (data == nullptr) {
        return nullptr;
    }
    int got = file->read(data, layout.storedBytes);
    std::size_t filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::memset(data + filled, 0, std::size_t(layout.allocatedBytes) - filled);
    zeroFilled->bytes += std::max<int64_t>(layout.storedBytes - int64_t(filled), 0);
    return texture;
}

// The chain of stored levels of a legacy compressed file, sized and checked; false with a reason.
bool layoutLegacyCompressed(const DdsHeader& header, GLenum* glFormat, CompressedLayout* layout) {
    findLegacyFormat(header, glFormat);
    return dimensionsFit(header) &&
           layoutCompressed(header, *glFormat, std::max<uint32_t>(header.mipMapCount, 1), layout);
}

bool decodeCompressed(FileData* file, const DdsHeader& header, DecodeTarget& target) {
    GLenum glFormat = 0;
    CompressedLayout layout;
    if (!layoutLegacyCompressed(header, &glFormat, &layout) ||
        !checkLegacyFaces(
            *file, header,
            blockLegacyFaces(header, false, glFormat, layout.storedBytes, layout.allocatedBytes))) {
        return false;
    }
    ZeroFilled zeroFilled;
    // The size check above bounds the level count far below INT_MAX.
    std::unique_ptr<Texture> texture =
        readCompressed(file, header, opaqueComponents(*findFourCCFormat(header.fourCC)), glFormat,
                       static_cast<int>(header.mipMapCount), layout, &zeroFilled);
    if (texture == nullptr) {
        return false;
    }
    if (!target.adoptBlocks(std::move(texture))) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: block-compressed data has no plain rows to decode into",
                     header.name.c_str());
        return false;
    }
    zeroFilled.warnOf(header, target);
    // A linear size below the top level's blocks leaves the blocks an upload walks past it unread.
    if (layout.allocatedBytes > layout.storedBytes) {
        target.warn(header.name + ": its header's linear size of " +
                    std::to_string(header.linearSize) + " bytes leaves the last " +
                    std::to_string(layout.allocatedBytes - layout.storedBytes) +
                    " bytes of its levels unread, and they read as zeros");
    }
    return true;
}

struct SingleChannel {
    uint32_t DdsHeader::*mask;
    int channel;
};

constexpr SingleChannel singleChannels[] = {
    {&DdsHeader::redMask, 0}, {&DdsHeader::greenMask, 1}, {&DdsHeader::blueMask, 2}};

// The kind of an uncompressed image follows from its alpha bit, bit count and masks.
bool decodeByPixelFormat(FileData* file, const DdsHeader& header, DecodeTarget& target,
                         ZeroFilled* zeroFilled) {
    if ((header.pixelFlags & ddsPixelAlpha) != 0) {
        return decodeUncompressed(file, header, 4, target, zeroFilled);
    }
    if (header.bitCount == 24) {
        return decodeUncompressed(file, header, 3, target, zeroFilled);
    }
    if (header.bitCount == 8) {
        for (const SingleChannel& single : singleChannels) {
            if (header.*single.mask == 0xFF) {
                return decodeSingleChannel(file, header, single.channel, target, zeroFilled);
            }
        }
        if (header.alphaMask == 0xFF) {
            return decodeAlpha(file, header, target, zeroFilled);
        }
    } else if (header.bitCount == 16) {
        return decode16Bit(file, header, target, zeroFilled);
    }
    return false;
}

// What decodeByPixelFormat gives and reads, without reading the pixels.
struct PixelFormatInfo {
    int components;
    GLenum glFormat;
    int filePixelBytes;
};

// False for a form decodeByPixelFormat does not read.
bool describePixelFormat(const DdsHeader& header, PixelFormatInfo* info) {
    if ((header.pixelFlags & ddsPixelAlpha) != 0 || header.bitCount == 24) {
        info->components = (header.pixelFlags & ddsPixelAlpha) != 0 ? 4 : 3;
        info->glFormat = info->components == 4 ? glRgba : glRgb;
        info->filePixelBytes = info->components;
        return true;
    }
    MaskField fields[3];
    const bool singleChannel =
        std::any_of(std::begin(singleChannels), std::end(singleChannels),
                    [&header](const SingleChannel& single) { return header.*single.mask == 0xFF; });
    const bool rgb = (header.bitCount == 8 && singleChannel) ||
                     (header.bitCount == 16 && analyseMasks(header, fields));
    const bool alpha = header.bitCount == 8 && !singleChannel && header.alphaMask == 0xFF;
    info->components = alpha ? 1 : 3;
    info->glFormat = alpha ? glAlpha : glRgb;
    info->filePixelBytes = header.bitCount == 16 ? 2 : 1;
    return rgb || alpha;
}

// Whether a texture of the header's sides and this many components can be had.
bool pixelsFit(const DdsHeader& header, int components) {
    std::size_t bytes = 0;
    return header.width <= INT_MAX && header.height <= INT_MAX &&
           checkedTextureSize(static_cast<int>(header.width), static_cast<int>(header.height),
                              components, 1, &bytes);
}

// Why an image of this shape and component count came without its pixels.
embers::ErrorCode whyNoPixels(const DdsHeader& header, int components) {
    if (header.width > INT_MAX || header.height > INT_MAX) {
        return embers::ErrorCode::limit;
    }
    return pixelAllocationFailure(static_cast<int>(header.width), static_cast<int>(header.height),
                                  components);
}

bool refusePixelFormat(const DdsHeader& header, embers::ErrorCode code) {
    setLastError(code, "%s: %u-bit pixel format is not supported or too large", header.name.c_str(),
                 header.bitCount);
    return false;
}

// Every way the decoders fail, but for data too short to complete, comes down to a pixel format
// they do not read or a size no texture can hold.
bool decodeLenientUncompressed(FileData* file, const DdsHeader& header, DecodeTarget& target) {
    PixelFormatInfo form{};
    if (!describePixelFormat(header, &form)) {
        return refusePixelFormat(header, embers::ErrorCode::unsupported);
    }
    const int components = target.componentsFor(form.components, form.components);
    if (!pixelsFit(header, components)) {
        return refusePixelFormat(header, embers::ErrorCode::limit);
    }
    if (!checkLegacyFaces(*file, header,
                          plainLegacyFaces(header, false, form.filePixelBytes, components))) {
        return false;
    }
    ZeroFilled zeroFilled;
    if (!decodeByPixelFormat(file, header, target, &zeroFilled)) {
        return refusePixelFormat(header, whyNoPixels(header, components));
    }
    zeroFilled.warnOf(header, target);
    return true;
}

struct Faces {
    std::unique_ptr<Texture> face[6];
};

bool refuseCubeFaces(const DdsHeader& header, embers::ErrorCode code) {
    setLastError(code, "%s: cube faces of %u × %u cannot be read", header.name.c_str(),
                 header.width, header.height);
    return false;
}

bool decodeUncompressedFaces(FileData* file, const DdsHeader& header, int components, Faces* faces,
                             ZeroFilled* zeroFilled) {
    if (!pixelsFit(header, components)) {
        return refuseCubeFaces(header, embers::ErrorCode::limit);
    }
    if (!checkLegacyFaces(*file, header, plainLegacyFaces(header, true, components, components))) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & ddsCaps2Faces[i]) != 0) {
            TextureTarget target(loaderComponents, TextureTarget::Use::loader);
            if (!decodeUncompressed(file, header, components, target, zeroFilled)) {
                return refuseCubeFaces(header, whyNoPixels(header, components));
            }
            faces->face[i] = target.take();
        }
    }
    return true;
}

// A face of DXT1 counts 4 components when the alpha bit says its blocks use alpha.
bool readCompressedFaces(FileData* file, const DdsHeader& header, Faces* faces,
                         ZeroFilled* zeroFilled) {
    GLenum glFormat = 0;
    CompressedLayout layout;
    if (!layoutLegacyCompressed(header, &glFormat, &layout) ||
        !checkLegacyFaces(
            *file, header,
            blockLegacyFaces(header, true, glFormat, layout.storedBytes, layout.allocatedBytes))) {
        return false;
    }
    const int components = findCompressedGlFormat(glFormat)->components;
    const uint32_t levels = std::max<uint32_t>(header.mipMapCount, 1);
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & ddsCaps2Faces[i]) != 0) {
            faces->face[i] = readCompressed(file, header, components, glFormat,
                                            static_cast<int>(levels), layout, zeroFilled);
            if (!faces->face[i]) {
                setLastError(embers::ErrorCode::outOfMemory, "%s: out of memory",
                             header.name.c_str());
                return false;
            }
        }
    }
    return true;
}

// The plain pixels of a lenient file, described and checked as their decode checks them.
bool describeLenientPixels(const FileData& file, const DdsHeader& header, bool cube,
                           embers::ImageInfo* info) {
    PixelFormatInfo form{};
    if (!describePixelFormat(header, &form) || header.width == 0 || header.height == 0) {
        return refusePixelFormat(header, embers::ErrorCode::unsupported);
    }
    // Each face of a cube map is read as 3 or 4 components by the alpha bit alone.
    if (cube) {
        form.components = (header.pixelFlags & ddsPixelAlpha) != 0 ? 4 : 3;
        form.glFormat = form.components == 4 ? glRgba : glRgb;
        form.filePixelBytes = form.components;
    }
    info->components = form.components;
    info->glFormat = form.glFormat;
    if (!dimensionsFit(header)) {
        return false;
    }
    if (!pixelsFit(header, form.components)) {
        return cube ? refuseCubeFaces(header, embers::ErrorCode::limit)
                    : refusePixelFormat(header, embers::ErrorCode::limit);
    }
    return checkLegacyFaces(file, header,
                            plainLegacyFaces(header, cube, form.filePixelBytes, form.components));
}

// The lenient files' description: what decodeDds gives, or loadCubemap for a cube map, refused
// where either refuses before reading a pixel.
bool describeLenient(const FileData& file, const DdsHeader& header, embers::ImageInfo* info) {
    const bool cube = hasCubeMapCaps(header);
    info->faces = cube ? 6 : 1;
    info->width = header.width;
    info->height = header.height;
    if (!hasFourCC(header)) {
        return describeLenientPixels(file, header, cube, info);
    }
    GLenum glFormat = 0;
    CompressedLayout layout;
    if (!layoutLegacyCompressed(header, &glFormat, &layout) ||
        !checkLegacyFaces(
            file, header,
            blockLegacyFaces(header, cube, glFormat, layout.storedBytes, layout.allocatedBytes))) {
        return false;
    }
    const DdsFormat& format = *findFourCCFormat(header.fourCC);
    info->compressed = true;
    info->glFormat = glFormat;
    info->components =
        cube ? findCompressedGlFormat(glFormat)->components : opaqueComponents(format);
    info->levels = static_cast<int>(std::max<uint32_t>(header.mipMapCount, 1));
    return true;
}

}  // namespace

bool decodeDds(FileData& file, DecodeTarget& target) {
    DdsHeader header;
    if (!readDdsHeader(&file, &header)) {
        return false;
    }
    if (!isLenient(header)) {
        return decodeCheckedDds(file, header, target);
    }
    if (!hasFourCC(header)) {
        return decodeLenientUncompressed(&file, header, target);
    }
    if (!target.takesAnyComponents()) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: block-compressed data cannot be converted to other components",
                     header.name.c_str());
        return false;
    }
    return decodeCompressed(&file, header, target);
}

bool describeDds(FileData& file, embers::ImageInfo* info) {
    DdsHeader header;
    if (!readDdsHeader(&file, &header)) {
        return false;
    }
    info->format = embers::ImageFormat::dds;
    return isLenient(header) ? describeLenient(file, header, info)
                             : describeCheckedDds(file, header, info);
}

Texture* DdsLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    return decodeDds(*file, target) ? target.take().release() : nullptr;
}

bool decodeDdsCubeMap(FileData& file, std::unique_ptr<Texture> faces[6], DecodeTarget& target) {
    DdsHeader header;
    if (!readDdsHeader(&file, &header)) {
        return false;
    }
    if (!target.takesAnyComponents()) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: the faces of a cube map are decoded in their own components only",
                     header.name.c_str());
        return false;
    }
    Faces decoded;
    if (!isLenient(header)) {
        Texture* read[6] = {};
        if (!loadCheckedDdsCubemap(&file, header, read)) {
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            faces[i].reset(read[i]);
        }
        return true;
    }
    if (!hasCubeMapCaps(header)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a cube map", header.name.c_str());
        return false;
    }
    const int components = (header.pixelFlags & ddsPixelAlpha) != 0 ? 4 : 3;
    ZeroFilled zeroFilled;
    const bool ok = hasFourCC(header)
                        ? readCompressedFaces(&file, header, &decoded, &zeroFilled)
                        : decodeUncompressedFaces(&file, header, components, &decoded, &zeroFilled);
    if (!ok) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        faces[i] = std::move(decoded.face[i]);
    }
    zeroFilled.warnOf(header, target);
    return true;
}

bool DdsLoader::loadCubemap(FileData* file, Texture* faces[6]) {
    if (file == nullptr) {
        return false;
    }
    std::unique_ptr<Texture> decoded[6];
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    if (!decodeDdsCubeMap(*file, decoded, target)) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        faces[i] = decoded[i].release();
    }
    return true;
}
