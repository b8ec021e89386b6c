#include "textures/DdsLoader.h"

#include "gl/GlEntryPoints.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "textures/MipLevels.h"

namespace {

constexpr int kMagicBytes = 4;
constexpr int kHeaderBytes = 124;

constexpr uint32_t kFlagCaps = 0x1;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kCapsTextureComplex = 0x1008;
constexpr uint32_t kCaps2CubeMap = 0x200;
// caps2 bits of the faces, in the order the faces follow each other in the file.
constexpr uint32_t kCaps2Faces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

struct DdsHeader {
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t linearSize;
    uint32_t mipMapCount;
    uint32_t pixelFlags;
    char fourCC[4];
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint32_t caps;
    uint32_t caps2;
};

struct CompressedFormat {
    char fourCC[4];
    GLenum opaqueFormat;
    GLenum alphaFormat;
    int blockBytes;
    int components;
};

constexpr CompressedFormat kCompressedFormats[] = {
    {{'D', 'X', 'T', '1'}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 3},
    {{'D', 'X', 'T', '3'},
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     16,
     4},
    {{'D', 'X', 'T', '5'},
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     16,
     4},
};

// Offsets below are from the start of the file; the header block starts after the magic.
uint32_t fieldAt(const uint8_t* header, int fileOffset) {
    return readLe32(header + fileOffset - kMagicBytes);
}

bool readHeader(FileData* file, DdsHeader* header) {
    file->seek(0);
    uint8_t magic[kMagicBytes];
    if (file->read(magic, kMagicBytes) != kMagicBytes || std::memcmp(magic, "DDS ", 4) != 0) {
        return false;
    }
    uint8_t block[kHeaderBytes];
    if (file->read(block, kHeaderBytes) != kHeaderBytes) {
        return false;
    }
    header->flags = fieldAt(block, 8);
    header->height = fieldAt(block, 12);
    header->width = fieldAt(block, 16);
    header->linearSize = fieldAt(block, 20);
    header->mipMapCount = fieldAt(block, 28);
    header->pixelFlags = fieldAt(block, 80);
    std::memcpy(header->fourCC, block + 84 - kMagicBytes, 4);
    header->bitCount = fieldAt(block, 88);
    header->redMask = fieldAt(block, 92);
    header->greenMask = fieldAt(block, 96);
    header->blueMask = fieldAt(block, 100);
    header->alphaMask = fieldAt(block, 104);
    header->caps = fieldAt(block, 108);
    header->caps2 = fieldAt(block, 112);
    return true;
}

// Sizes above INT_MAX cannot be held by a texture; refusing them here keeps every later int exact.
bool dimensionsFit(const DdsHeader& header) {
    return header.width <= INT_MAX && header.height <= INT_MAX;
}

const CompressedFormat* findCompressedFormat(const DdsHeader& header) {
    for (const CompressedFormat& format : kCompressedFormats) {
        if (std::memcmp(format.fourCC, header.fourCC, 4) == 0) {
            return &format;
        }
    }
    return nullptr;
}

// Only DXT1 has a choice: its blocks may or may not use their 1-bit alpha, and only the pixel
// format says which.
GLenum chooseGlFormat(const DdsHeader& header, const CompressedFormat& format) {
    return (header.pixelFlags & kPixelAlpha) != 0 ? format.alphaFormat : format.opaqueFormat;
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
bool layoutCompressed(const DdsHeader& header, const CompressedFormat& format, uint32_t levels,
                      CompressedLayout* layout) {
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const auto levelBytes = [&format](int w, int h) {
        return CompressedTexture::levelSize(w, h, format.opaqueFormat);
    };
    const int64_t limit = int64_t(kMaxTextureBytes);
    const int64_t walked = mipChainBytes(width, height, levels, limit, levelBytes);
    const int64_t topBlocks = levelBytes(width, height);
    const int64_t stored =
        header.linearSize != 0 ? walked - topBlocks + int64_t(header.linearSize) : walked;
    if (walked > limit || stored > limit) {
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
    const CompressedFormat* format = findCompressedFormat(header);
    if (format == nullptr || !dimensionsFit(header)) {
        return nullptr;
    }
    CompressedLayout layout;
    if (!layoutCompressed(header, *format, std::max<uint32_t>(header.mipMapCount, 1), &layout)) {
        return nullptr;
    }
    const GLenum glFormat = chooseGlFormat(header, *format);
    // The size check above bounds the level count far below INT_MAX.
    return readCompressed(file, header, format->components, glFormat,
                          static_cast<int>(header.mipMapCount), layout);
}

struct SingleChannel {
    uint32_t DdsHeader::*mask;
    int channel;
};

constexpr SingleChannel kSingleChannels[] = {
    {&DdsHeader::redMask, 0}, {&DdsHeader::greenMask, 1}, {&DdsHeader::blueMask, 2}};

// The FourCC flag decides first: a compressed file's bit count and masks may hold anything.
bool hasFourCC(const DdsHeader& header) {
    return (header.pixelFlags & kPixelFourCC) != 0;
}

// The kind of an uncompressed image follows from its alpha bit, bit count and masks.
Texture* loadUncompressed(FileData* file, const DdsHeader& header) {
    if ((header.pixelFlags & kPixelAlpha) != 0) {
        return decodeUncompressed(file, header, 4);
    }
    if (header.bitCount == 24) {
        return decodeUncompressed(file, header, 3);
    }
    if (header.bitCount == 8) {
        for (const SingleChannel& single : kSingleChannels) {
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

struct Faces {
    std::unique_ptr<Texture> face[6];
};

bool isCubeMap(const DdsHeader& header) {
    return (header.flags & kFlagCaps) != 0 &&
           (header.caps & kCapsTextureComplex) == kCapsTextureComplex &&
           (header.caps2 & kCaps2CubeMap) != 0;
}

bool decodeUncompressedFaces(FileData* file, const DdsHeader& header, int components,
                             Faces* faces) {
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & kCaps2Faces[i]) != 0) {
            faces->face[i].reset(decodeUncompressed(file, header, components));
            if (!faces->face[i]) {
                return false;
            }
        }
    }
    return true;
}

bool readCompressedFaces(FileData* file, const DdsHeader& header, int components, Faces* faces) {
    const CompressedFormat* format = findCompressedFormat(header);
    if (format == nullptr || !dimensionsFit(header)) {
        return false;
    }
    if (format->components == 4) {
        components = 4;
    }
    const uint32_t levels = std::max<uint32_t>(header.mipMapCount, 1);
    CompressedLayout layout;
    if (!layoutCompressed(header, *format, levels, &layout)) {
        return false;
    }
    const GLenum glFormat = chooseGlFormat(header, *format);
    for (int i = 0; i < 6; ++i) {
        if ((header.caps2 & kCaps2Faces[i]) != 0) {
            faces->face[i].reset(readCompressed(file, header, components, glFormat,
                                                static_cast<int>(levels), layout));
            if (!faces->face[i]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

Texture* DdsLoader::load(FileData* file) {
    DdsHeader header;
    if (file == nullptr || !readHeader(file, &header)) {
        return nullptr;
    }
    return hasFourCC(header) ? loadCompressed(file, header) : loadUncompressed(file, header);
}

bool DdsLoader::loadCubemap(FileData* file, Texture* faces[6]) {
    DdsHeader header;
    if (file == nullptr || !readHeader(file, &header) || !isCubeMap(header)) {
        return false;
    }
    const int components = (header.pixelFlags & kPixelAlpha) != 0 ? 4 : 3;
    Faces decoded;
    const bool ok = hasFourCC(header) ? readCompressedFaces(file, header, components, &decoded)
                                      : decodeUncompressedFaces(file, header, components, &decoded);
    if (!ok) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        faces[i] = decoded.face[i].release();
    }
    return true;
}
