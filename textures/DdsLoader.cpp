#include "textures/DdsLoader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "textures/DdsCheckedImage.h"
#include "textures/DdsFormats.h"
#include "textures/DdsHeader.h"
#include "textures/MipLevels.h"
#include "textures/PixelAllocation.h"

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

// Uncompressed rows are padded to a multiple of 4 bytes in the file.
std::size_t paddedRowBytes(int width, int bytesPerPixel) {
    return (std::size_t(width) * bytesPerPixel + 3) & ~std::size_t(3);
}

// A row the file does not supply in full is completed with zeros.
void readRow(FileData* file, std::vector<uint8_t>& row) {
    int got = file->read(row.data(), static_cast<int>(row.size()));
    std::size_t filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::fill(row.begin() + filled, row.end(), 0);
}

std::unique_ptr<Texture> makeTexture(int width, int height, int components) {
    std::unique_ptr<Texture> texture(new Texture(width, height, components, 1));
    if (texture->getData() == nullptr) {
        return nullptr;
    }
    return texture;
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

// Reads the top image's rows, each bytesPerInputPixel per pixel and padded to four bytes in the
// file, into a new texture of the given component count; convertRow turns one row into pixels.
template <typename ConvertRow>
Texture* decodeRows(FileData* file, const DdsHeader& header, int components, int bytesPerInputPixel,
                    ConvertRow convertRow) {
    if (!dimensionsFit(header)) {
        return nullptr;
    }
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    std::unique_ptr<Texture> texture = makeTexture(width, height, components);
    if (!texture) {
        return nullptr;
    }
    std::vector<uint8_t> row(paddedRowBytes(width, bytesPerInputPixel));
    for (int y = 0; y < height; ++y) {
        readRow(file, row);
        convertRow(row.data(), texture->getData() + std::size_t(y) * width * components, width);
    }
    return texture.release();
}

// The file holds blue, green, red (and alpha) bytes; the masks are not consulted.
Texture* decodeUncompressed(FileData* file, const DdsHeader& header, int components) {
    if (components != 3 && components != 4) {
        return nullptr;
    }
    Texture* texture =
        decodeRows(file, header, components, components,
                   [components](const uint8_t* in, uint8_t* out, int width) {
                       for (int x = 0; x < width; ++x, in += components, out += components) {
                           out[0] = in[2];
                           out[1] = in[1];
                           out[2] = in[0];
                           if (components == 4) {
                               out[3] = in[3];
                           }
                       }
                   });
    if (texture != nullptr) {
        skipMipLevels(file, static_cast<int>(header.width), static_cast<int>(header.height),
                      components, header.mipMapCount);
    }
    return texture;
}

// Where a volume image holds further slices, only the first is read: the texture has room for
// one.
Texture* decodeSingleChannel(FileData* file, const DdsHeader& header, int channel) {
    return decodeRows(file, header, 3, 1, [channel](const uint8_t* in, uint8_t* out, int width) {
        for (int x = 0; x < width; ++x) {
            out[std::size_t(x) * 3 + channel] = in[x];
        }
    });
}

Texture* decodeAlpha(FileData* file, const DdsHeader& header) {
    return decodeRows(file, header, 1, 1, [](const uint8_t* in, uint8_t* out, int width) {
        std::copy(in, in + width, out);
    });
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

Texture* decode16Bit(FileData* file, const DdsHeader& header) {
    MaskField fields[3];
    const uint32_t masks[3] = {header.redMask, header.greenMask, header.blueMask};
    for (int i = 0; i < 3; ++i) {
        if (!analyseMask(masks[i], &fields[i])) {
            return nullptr;
        }
    }
    return decodeRows(file, header, 3, 2, [&fields](const uint8_t* in, uint8_t* out, int width) {
        for (int x = 0; x < width; ++x, in += 2) {
            const uint32_t value = readLe16(in);
            for (const MaskField& field : fields) {
                *out++ = scaleField(value, field);
            }
        }
    });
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

Texture* readCompressed(FileData* file, const DdsHeader& header, int components, GLenum glFormat,
                        int numLevels, const CompressedLayout& layout) {
    std::unique_ptr<Texture> texture(
        new CompressedTexture(static_cast<int>(header.width), static_cast<int>(header.height),
                              components, glFormat, numLevels, layout.allocatedBytes));
    uint8_t* data = texture->getData();
    if (data == nullptr) {
        return nullptr;
    }
    int got = file->read(data, layout.storedBytes);
    std::size_t filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::memset(data + filled, 0, std::size_t(layout.allocatedBytes) - filled);
    return texture.release();
}

Texture* loadCompressed(FileData* file, const DdsHeader& header) {
    GLenum glFormat = 0;
    const DdsFormat& format = findLegacyFormat(header, &glFormat);
    if (!dimensionsFit(header)) {
        return nullptr;
    }
    CompressedLayout layout;
    if (!layoutCompressed(header, glFormat, std::max<uint32_t>(header.mipMapCount, 1), &layout)) {
        return nullptr;
    }
    // The size check above bounds the level count far below INT_MAX.
    return readCompressed(file, header, opaqueComponents(format), glFormat,
                          static_cast<int>(header.mipMapCount), layout);
}

struct SingleChannel {
    uint32_t DdsHeader::*mask;
    int channel;
};

constexpr SingleChannel singleChannels[] = {
    {&DdsHeader::redMask, 0}, {&DdsHeader::greenMask, 1}, {&DdsHeader::blueMask, 2}};

// The kind of an uncompressed image follows from its alpha bit, bit count and masks.
Texture* decodeByPixelFormat(FileData* file, const DdsHeader& header) {
    if ((header.pixelFlags & ddsPixelAlpha) != 0) {
        return decodeUncompressed(file, header, 4);
    }
    if (header.bitCount == 24) {
        return decodeUncompressed(file, header, 3);
    }
    if (header.bitCount == 8) {
        for (const SingleChannel& single : singleChannels) {
            if (header.*single.mask == 0xFF) {
                return decodeSingleChannel(file, header, single.channel);
            }
        }
        if (header.alphaMask == 0xFF) {
            return decodeAlpha(file, header);
        }
    } else if (header.bitCount == 16) {
        return decode16Bit(file, header);
    }
    return nullptr;
}

// The components decodeByPixelFormat's decoder gives the image, or 0 when none reads its pixel
// format.
int decodedComponents(const DdsHeader& header) {
    if ((header.pixelFlags & ddsPixelAlpha) != 0) {
        return 4;
    }
    switch (header.bitCount) {
        case 24:
            return 3;
        case 8:
            for (const SingleChannel& single : singleChannels) {
                if (header.*single.mask == 0xFF) {
                    return 3;
                }
            }
            return header.alphaMask == 0xFF ? 1 : 0;
        case 16: {
            MaskField field{};
            for (const uint32_t mask : {header.redMask, header.greenMask, header.blueMask}) {
                if (!analyseMask(mask, &field)) {
                    return 0;
                }
            }
            return 3;
        }
        default:
            return 0;
    }
}

// Why a decoder that reads the pixel format gave no texture: the size, or the memory.
embers::ErrorCode whyNoPixels(const DdsHeader& header, int components) {
    if (header.width > INT_MAX || header.height > INT_MAX) {
        return embers::ErrorCode::limit;
    }
    return pixelAllocationFailure(static_cast<int>(header.width), static_cast<int>(header.height),
                                  components);
}

// Every way the decoders fail comes down to a pixel format they do not read or a size no texture
// can hold.
Texture* loadUncompressed(FileData* file, const DdsHeader& header) {
    Texture* texture = decodeByPixelFormat(file, header);
    if (texture == nullptr) {
        const int components = decodedComponents(header);
        setLastError(
            components == 0 ? embers::ErrorCode::unsupported : whyNoPixels(header, components),
            "%s: %u-bit pixel format is not supported or too large", header.name.c_str(),
            header.bitCount);
    }
    return texture;
}

struct Faces {
    std::unique_ptr<Texture> face[6];
};

bool decodeUncompressedFaces(FileData* file, const DdsHeader& header, int components,
                             Faces* faces) {
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & ddsCaps2Faces[i]) != 0) {
            faces->face[i].reset(decodeUncompressed(file, header, components));
            if (!faces->face[i]) {
                setLastError(whyNoPixels(header, components),
                             "%s: cube faces of %u × %u cannot be read", header.name.c_str(),
                             header.width, header.height);
                return false;
            }
        }
    }
    return true;
}

// A face of DXT1 counts 4 components when the alpha bit says its blocks use alpha.
bool readCompressedFaces(FileData* file, const DdsHeader& header, Faces* faces) {
    GLenum glFormat = 0;
    findLegacyFormat(header, &glFormat);
    if (!dimensionsFit(header)) {
        return false;
    }
    const int components = findCompressedGlFormat(glFormat)->components;
    const uint32_t levels = std::max<uint32_t>(header.mipMapCount, 1);
    CompressedLayout layout;
    if (!layoutCompressed(header, glFormat, levels, &layout)) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & ddsCaps2Faces[i]) != 0) {
            faces->face[i].reset(readCompressed(file, header, components, glFormat,
                                                static_cast<int>(levels), layout));
            if (!faces->face[i]) {
                setLastError(embers::ErrorCode::outOfMemory, "%s: out of memory",
                             header.name.c_str());
                return false;
            }
        }
    }
    return true;
}

}  // namespace

Texture* DdsLoader::load(FileData* file) {
    DdsHeader header;
    if (file == nullptr || !readDdsHeader(file, &header)) {
        return nullptr;
    }
    if (!isLenient(header)) {
        return loadCheckedDds(file, header);
    }
    return hasFourCC(header) ? loadCompressed(file, header) : loadUncompressed(file, header);
}

bool DdsLoader::loadCubemap(FileData* file, Texture* faces[6]) {
    DdsHeader header;
    if (file == nullptr || !readDdsHeader(file, &header)) {
        return false;
    }
    if (!isLenient(header)) {
        return loadCheckedDdsCubemap(file, header, faces);
    }
    if (!hasCubeMapCaps(header)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a cube map", header.name.c_str());
        return false;
    }
    const int components = (header.pixelFlags & ddsPixelAlpha) != 0 ? 4 : 3;
    Faces decoded;
    const bool ok = hasFourCC(header) ? readCompressedFaces(file, header, &decoded)
                                      : decodeUncompressedFaces(file, header, components, &decoded);
    if (!ok) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        faces[i] = decoded.face[i].release();
    }
    return true;
}
