#include "textures/DdsCheckedImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DdsFaceBounds.h"
#include "textures/DdsFormats.h"
#include "textures/DdsHeader.h"
#include "textures/DecodeTarget.h"
#include "textures/PlainPixels.h"
#include "textures/Texture.h"
#include "textures/TextureTarget.h"

namespace {

// Direct3D's largest texture side; no writer makes larger ones.
constexpr uint32_t maxSide = 16384;
constexpr uint32_t allFaces = 0x3F;

// What the header declares, once checked: sides within limits, levels a chain of those sides can
// have, and data in the file for every level of every face.
struct Image {
    // The table entry found for the file's format code. It gives the block size even when glFormat
    // is switched to the opaque variant.
    const DdsFormat* format;
    GLenum glFormat;
    int components;
    int width;
    int height;
    int storedLevels;   // at least 1
    int numLevels;      // as the header counts them: 0 means the base level alone
    uint32_t faceMask;  // bit i set for face i stored; bit 0 alone for an image that is no cube
    int64_t faceBytes;  // every stored level of one face
};

// Bytes of one level in the file. A partial block is stored whole, so 6 x 6 pixels in 8-byte
// blocks take 2 x 2 x 8 = 32 bytes.
int64_t levelBytes(const DdsFormat& format, int width, int height) {
    if (format.compressed) {
        return ((width + int64_t(3)) / 4) * ((height + int64_t(3)) / 4) * format.blockBytes;
    }
    // Plain rows of the extended header are not padded: the pitch is width x pixel bytes.
    return int64_t(width) * height * format.blockBytes;
}

// Counts halvings of the longer side down to 1: 16 x 4 goes 16, 8, 4, 2, 1 and has 5 levels.
int mipChainLength(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) {
        ++levels;
    }
    return levels;
}

// A FourCC may hold any bytes; the reason shows the printable ones.
std::string printableFourCC(const char fourCC[4]) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned (above
        // 0x7E), so they also become '?'.
        text += fourCC[i] >= 0x20 && fourCC[i] < 0x7F ? fourCC[i] : '?';
    }
    return text;
}

bool chooseFormat(const DdsHeader& header, Image* image) {
    if (header.extended) {
        image->format = findDxgiFormat(header.dxgiFormat);
        if (image->format == nullptr) {
            setLastError(embers::ErrorCode::unsupported, "%s: DXGI format %u is not supported",
                         header.name.c_str(), header.dxgiFormat);
            return false;
        }
    } else {
        image->format = findFourCCFormat(header.fourCC);
        if (image->format == nullptr) {
            setLastError(embers::ErrorCode::unsupported, "%s: FourCC '%s' is not supported",
                         header.name.c_str(), printableFourCC(header.fourCC).c_str());
            return false;
        }
    }
    const bool opaque =
        header.extended && (header.miscFlags2 & ddsAlphaModeMask) == ddsAlphaModeOpaque;
    image->glFormat = opaque ? image->format->opaqueGlFormat : image->format->glFormat;
    const DdsFormat* chosen =
        image->format->compressed ? findCompressedGlFormat(image->glFormat) : image->format;
    image->components = chosen->components;
    return true;
}

// A header whose resource dimension is left 0 was written by a tool that filled in the format
// alone; it is read as one 2D image, whatever its array size says. An array size of 0 is read as
// 1: some writers leave it 0 for a texture that is no array.
bool checkExtendedShape(const DdsHeader& header, Image* image) {
    const char* name = header.name.c_str();
    const uint32_t dimension = header.resourceDimension;
    if (dimension == ddsDimensionTexture3D) {
        setLastError(embers::ErrorCode::unsupported, "%s: volume textures are not supported", name);
        return false;
    }
    if (dimension != ddsDimensionUnknown && dimension != ddsDimensionTexture2D &&
        dimension != ddsDimensionTexture1D) {
        setLastError(embers::ErrorCode::unsupported, "%s: resource dimension %u is not supported",
                     name, dimension);
        return false;
    }
    if (dimension == ddsDimensionTexture1D && header.height > 1) {
        setLastError(embers::ErrorCode::damaged, "%s: a 1D texture of height %u", name,
                     header.height);
        return false;
    }
    if (dimension != ddsDimensionUnknown && header.arraySize > 1) {
        setLastError(embers::ErrorCode::unsupported, "%s: array textures are not supported", name);
        return false;
    }
    // An extended cube map always holds all six faces; caps2 is not consulted.
    image->faceMask = (header.miscFlag & ddsMiscTextureCube) != 0 ? allFaces : 1;
    return true;
}

bool checkShape(const DdsHeader& header, Image* image) {
    if (header.extended) {
        return checkExtendedShape(header, image);
    }
    if ((header.flags & ddsFlagDepth) != 0 && header.depth > 1) {
        setLastError(embers::ErrorCode::unsupported, "%s: volume textures are not supported",
                     header.name.c_str());
        return false;
    }
    image->faceMask = 1;
    if (hasCubeMapCaps(header)) {
        image->faceMask = 0;
        for (int i = 0; i < 6; ++i) {
            if ((header.caps2 & ddsCaps2Faces[i]) != 0) {
                image->faceMask |= 1u << i;
            }
        }
    }
    return true;
}

bool checkSize(const DdsHeader& header, Image* image) {
    const char* name = header.name.c_str();
    if (header.width == 0 || header.height == 0) {
        setLastError(embers::ErrorCode::damaged, "%s: texture of %u × %u has no pixels", name,
                     header.width, header.height);
        return false;
    }
    if (header.width > maxSide || header.height > maxSide) {
        setLastError(embers::ErrorCode::limit, "%s: texture of %u × %u exceeds the size limit",
                     name, header.width, header.height);
        return false;
    }
    image->width = static_cast<int>(header.width);
    image->height = static_cast<int>(header.height);
    const uint32_t levels = std::max<uint32_t>(header.mipMapCount, 1);
    const int chain = mipChainLength(image->width, image->height);
    if (levels > uint32_t(chain)) {
        setLastError(embers::ErrorCode::damaged,
                     "%s: %u mip levels, but a %u × %u texture has at most %d", name, levels,
                     header.width, header.height, chain);
        return false;
    }
    image->storedLevels = static_cast<int>(levels);
    image->numLevels = static_cast<int>(header.mipMapCount);
    image->faceBytes = 0;
    int w = image->width;
    int h = image->height;
    for (int level = 0; level < image->storedLevels; ++level) {
        image->faceBytes += levelBytes(*image->format, w, h);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    std::size_t decodedBytes = 0;
    const bool decodedFits =
        image->format->compressed ||
        checkedTextureSize(image->width, image->height, image->components, 1, &decodedBytes);
    if (image->faceBytes > int64_t(maxTextureBytes) || !decodedFits) {
        setLastError(embers::ErrorCode::limit, "%s: texture of %u × %u exceeds the size limit",
                     name, header.width, header.height);
        return false;
    }
    return true;
}

// Walks every level of every stored face in file order, so that the reason names where the data
// ends.
bool checkData(const FileData& file, const DdsHeader& header, const Image& image) {
    const int64_t available = int64_t(file.getLength()) - header.dataOffset;
    int64_t end = 0;
    for (int face = 0; face < 6; ++face) {
        if ((image.faceMask & (1u << face)) == 0) {
            continue;
        }
        int w = image.width;
        int h = image.height;
        for (int level = 0; level < image.storedLevels; ++level) {
            end += levelBytes(*image.format, w, h);
            if (end > available) {
                if (image.faceMask == 1) {
                    setLastError(embers::ErrorCode::truncated, "%s: truncated in level %d",
                                 header.name.c_str(), level);
                } else {
                    setLastError(embers::ErrorCode::truncated,
                                 "%s: truncated in level %d of face %s", header.name.c_str(), level,
                                 ddsFaceNames[face]);
                }
                return false;
            }
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }
    return true;
}

// What one face keeps: its blocks of every level, or its top level of plain pixels.
int64_t keptFaceBytes(const Image& image) {
    return image.format->compressed ? image.faceBytes
                                    : int64_t(image.width) * image.height * image.components;
}

// Read as a cube map, the faces together keep within the limit all of them share; that is a size
// the header declares, so it is judged before the data.
bool describeImage(const FileData& file, const DdsHeader& header, bool cubeMap, Image* image) {
    return chooseFormat(header, image) && checkShape(header, image) && checkSize(header, image) &&
           (!cubeMap ||
            cubeFacesFit(header, storedFaceCount(image->faceMask), keptFaceBytes(*image))) &&
           checkData(file, header, *image);
}

std::unique_ptr<Texture> readCompressedFace(const uint8_t* bytes, const Image& image) {
    std::unique_ptr<Texture> texture(
        new CompressedTexture(image.width, image.height, image.components, image.glFormat,
                              image.numLevels, static_cast<int>(image.faceBytes)));
    if (texture->getData() == nullptr) {
        return nullptr;
    }
    // The file keeps a face's levels back to back, largest first, so one copy brings them all.
    std::memcpy(texture->getData(), bytes, static_cast<std::size_t>(image.faceBytes));
    return texture;
}

// Only the top level of plain pixels is kept, as for every uncompressed image; their rows are not
// padded, and stay in file order.
bool readPlainFace(const uint8_t* bytes, const Image& image, DecodeTarget& target) {
    return decodePlainPixels(*image.format, image.components, image.width, image.height, bytes,
                             int64_t(image.width) * image.format->blockBytes, target);
}

bool readFace(const FileData& file, const DdsHeader& header, const Image& image, int storedIndex,
              DecodeTarget& target) {
    const int64_t offset = header.dataOffset + storedIndex * image.faceBytes;
    const uint8_t* bytes = file.pointerAt(static_cast<int>(offset));
    std::unique_ptr<Texture> blocks;
    const bool read = image.format->compressed
                          ? (blocks = readCompressedFace(bytes, image)) != nullptr
                          : readPlainFace(bytes, image, target);
    if (!read) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: out of memory", header.name.c_str());
        return false;
    }
    if (blocks != nullptr && !target.adoptBlocks(std::move(blocks))) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: block-compressed data has no plain rows to decode into",
                     header.name.c_str());
        return false;
    }
    return true;
}

// The image described, with a face to read.
bool describeFirstFace(const FileData& file, const DdsHeader& header, bool cubeMap, Image* image) {
    if (!describeImage(file, header, cubeMap, image)) {
        return false;
    }
    if (image->faceMask == 0) {
        setLastError(embers::ErrorCode::damaged, "%s: the cube map holds no faces",
                     header.name.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool decodeCheckedDds(const FileData& file, const DdsHeader& header, DecodeTarget& target) {
    Image image;
    if (!describeFirstFace(file, header, false, &image)) {
        return false;
    }
    if (image.format->compressed && !target.takesAnyComponents()) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: block-compressed data cannot be converted to other components",
                     header.name.c_str());
        return false;
    }
    return readFace(file, header, image, 0, target);
}

bool describeCheckedDds(const FileData& file, const DdsHeader& header, embers::ImageInfo* info) {
    Image image;
    if (!describeFirstFace(file, header, isDdsCubeMap(header), &image)) {
        return false;
    }
    info->width = static_cast<uint32_t>(image.width);
    info->height = static_cast<uint32_t>(image.height);
    info->components = image.components;
    info->glFormat = image.glFormat;
    info->compressed = image.format->compressed;
    info->levels = image.format->compressed ? image.storedLevels : 1;
    info->faces = isDdsCubeMap(header) ? 6 : 1;
    return true;
}

bool loadCheckedDdsCubemap(FileData* file, const DdsHeader& header, Texture* faces[6]) {
    if (!isDdsCubeMap(header)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a cube map", header.name.c_str());
        return false;
    }
    Image image;
    if (!describeImage(*file, header, true, &image)) {
        return false;
    }
    std::unique_ptr<Texture> read[6];
    int stored = 0;
    for (int face = 0; face < 6; ++face) {
        if ((image.faceMask & (1u << face)) != 0) {
            TextureTarget target(loaderComponents, TextureTarget::Use::loader);
            if (!readFace(*file, header, image, stored++, target)) {
                return false;
            }
            read[face] = target.take();
        }
    }
    for (int face = 0; face < 6; ++face) {
        faces[face] = read[face].release();
    }
    return true;
}
