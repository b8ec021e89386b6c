/*
 * Turns KTX files into textures or into descriptions of them. Decoding and describing both start
 * with readKtxImage, and the level offsets and sizes it leaves in the KtxImage are followed here
 * without a second check. Block-compressed formats keep each stored level, while plain pixels give
 * the top level alone. Both get their bytes through a LevelReader, which inflates a level when it
 * is supercompressed. New textures stay in unique_ptrs until a whole read has succeeded, so a
 * failure part way frees them.
 */
#include "textures/KtxLoader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/KtxChecks.h"
#include "textures/KtxImage.h"
#include "textures/KtxSupercompression.h"
#include "textures/PlainPixels.h"
#include "textures/TextureTarget.h"

namespace {

constexpr int cubeFaces = 6;

struct Faces {
    std::unique_ptr<Texture> face[cubeFaces];
};

// One load's way to the inflated bytes of its levels.
class LevelReader {
  public:
    // Both arguments are kept by reference, so the file and the image must outlive the reader.
    LevelReader(const FileData& levelFile, const KtxImage& levelImage)
        : file(levelFile), image(levelImage) {}

    // Writes the inflated bytes of level index, dataBytes of them, to out.
    bool inflateTo(int index, uint8_t* out) {
        const KtxLevel& level = image.levels[index];
        // The cast relies on the header checks having placed the level inside the file, whose
        // length is an int.
        const uint8_t* stored = file.pointerAt(static_cast<int>(level.offset));
        if (image.supercompression == KtxSupercompression::none) {
            // Copies dataBytes, not storedBytes, so that many bytes must lie in the file from the
            // level's offset.
            std::memcpy(out, stored, static_cast<std::size_t>(level.dataBytes));
            return true;
        }
        KtxFault fault;
        if (!inflater.inflate(image.supercompression, stored,
                              static_cast<std::size_t>(level.storedBytes), out,
                              static_cast<std::size_t>(level.dataBytes), &fault)) {
            // The fault's text continues the sentence, as in "level 2 inflates to 100 bytes from
            // 90, not to 128 from 90".
            return refuseKtx(image, fault.code, "level %d %s", index, fault.text.c_str());
        }
        return true;
    }

    // The inflated bytes of level index: the file's own when they are stored as they are, else
    // a buffer of this reader's, valid until the next call. Null, with a reason, when they do not
    // inflate.
    const uint8_t* bytesOf(int index) {
        const KtxLevel& level = image.levels[index];
        if (image.supercompression == KtxSupercompression::none) {
            return file.pointerAt(static_cast<int>(level.offset));
        }
        // The new buffer is allocated before reset frees the previous level's, so both exist for a
        // moment. A failed nothrow allocation gives null, which becomes a reason instead of an
        // exception.
        held.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(level.dataBytes)]);
        if (!held) {
            refuseKtx(image, embers::ErrorCode::outOfMemory, "out of memory for level %d", index);
            return nullptr;
        }
        return inflateTo(index, held.get()) ? held.get() : nullptr;
    }

  private:
    const FileData& file;
    const KtxImage& image;
    KtxInflater inflater;
    std::unique_ptr<uint8_t[]> held;
};

// The size of one face's whole mip chain without padding between faces. A BC1 texture of 8 × 8
// with four levels takes 32 + 8 + 8 + 8 = 56 bytes, since a level smaller than a block still fills
// one.
int64_t blocksOfOneFace(const KtxImage& image) {
    int64_t total = 0;
    for (const KtxLevel& level : image.levels) {
        total += level.faceBytes;
    }
    return total;
}

// Every stored level of each face, largest first. A texture of one face takes its levels straight
// from the file or the inflater; a cube map's levels hold all faces and are split up.
bool readCompressedFaces(const FileData& file, const KtxImage& image, Faces* faces) {
    const int64_t faceBytes = blocksOfOneFace(image);
    // The limit is held against one face, before anything is allocated, so a cube map may take up
    // to six times as much in all.
    if (faceBytes > int64_t(maxTextureBytes)) {
        return refuseKtx(image, embers::ErrorCode::limit,
                         "texture of %d × %d exceeds the size limit", image.width, image.height);
    }
    for (int f = 0; f < image.faces; ++f) {
        // numLevels goes in as the file counts it, so it may be 0 although the base level's blocks
        // are stored.
        faces->face[f].reset(new CompressedTexture(image.width, image.height, image.components,
                                                   image.format->glFormat, image.numLevels,
                                                   static_cast<int>(faceBytes)));
        if (faces->face[f]->getData() == nullptr) {
            return refuseKtx(image, embers::ErrorCode::outOfMemory, "out of memory");
        }
    }
    LevelReader reader(file, image);
    // Where the current level starts in every face's buffer. For levels of 32, 8, 8 and 8 bytes it
    // runs through 0, 32, 40 and 48.
    int64_t at = 0;
    for (int index = 0; index < static_cast<int>(image.levels.size()); ++index) {
        const KtxLevel& level = image.levels[index];
        if (image.faces == 1) {
            // inflateTo writes dataBytes while the buffer was sized from faceBytes, so a file of
            // one face must have the two equal.
            if (!reader.inflateTo(index, faces->face[0]->getData() + at)) {
                return false;
            }
        } else {
            const uint8_t* bytes = reader.bytesOf(index);
            if (bytes == nullptr) {
                return false;
            }
            for (int f = 0; f < image.faces; ++f) {
                // Stepping by faceStride but copying faceBytes leaves any padding between faces
                // behind. With a stride of 12 and 8 bytes to a face, face 2 is read from bytes 24
                // to 31.
                std::memcpy(faces->face[f]->getData() + at, bytes + f * level.faceStride,
                            static_cast<std::size_t>(level.faceBytes));
            }
        }
        at += level.faceBytes;
    }
    return true;
}

// Only the top level of plain pixels is kept, as for every uncompressed image.
bool readPlainFaces(const FileData& file, const KtxImage& image, Faces* faces) {
    LevelReader reader(file, image);
    // One call brings the level with all its faces. The pointer may lead into the reader's buffer,
    // which goes when this function returns, so the faces are made while the reader still lives.
    const uint8_t* bytes = reader.bytesOf(0);
    if (bytes == nullptr) {
        return false;
    }
    const KtxLevel& top = image.levels[0];
    for (int f = 0; f < image.faces; ++f) {
        // Rows are found by the level's rowPitch, not by the width: three pixels of 3 bytes fill 9
        // bytes, but with rows aligned to 4 the next row starts at 12.
        faces->face[f] = makePlainTexture(*image.format, image.components, image.width,
                                          image.height, bytes + f * top.faceStride, top.rowPitch);
        if (!faces->face[f]) {
            return refuseKtx(image, embers::ErrorCode::outOfMemory, "out of memory");
        }
    }
    return true;
}

bool readFaces(const FileData& file, const KtxImage& image, Faces* faces) {
    return image.format->compressed ? readCompressedFaces(file, image, faces)
                                    : readPlainFaces(file, image, faces);
}

const char* supercompressionName(KtxSupercompression scheme) {
    switch (scheme) {
        case KtxSupercompression::zstandard:
            return "Zstandard";
        case KtxSupercompression::zlib:
            return "ZLIB";
        default:
            return "none";
    }
}

// The top level of plain pixels into the target's rows, in the component count it asks for.
bool decodePlainFace(const FileData& file, const KtxImage& image, DecodeTarget& target) {
    LevelReader reader(file, image);
    const uint8_t* bytes = reader.bytesOf(0);
    if (bytes == nullptr) {
        return false;
    }
    const KtxLevel& top = image.levels[0];
    if (!decodePlainPixels(*image.format, image.components, image.width, image.height, bytes,
                           top.rowPitch, target)) {
        return refuseKtx(image, embers::ErrorCode::outOfMemory, "out of memory");
    }
    return true;
}

// True means refused, the opposite of refuseKtx, so callers turn it into their own false. The
// reason is already recorded by then.
bool refuseConversion(const KtxImage& image, const DecodeTarget& target, const char* what) {
    if (target.takesAnyComponents()) {
        return false;
    }
    setLastError(embers::ErrorCode::unsupported, "%s: %s cannot be converted to other components",
                 image.name.c_str(), what);
    return true;
}

}  // namespace

bool decodeKtx(const FileData& file, DecodeTarget& target) {
    KtxImage image;
    if (!readKtxImage(file, &image)) {
        return false;
    }
    // Past this check the image has a single face, so the plain path can read from the start of
    // the level and the compressed path fills face[0] alone.
    if (image.faces == cubeFaces) {
        return refuseKtx(image, embers::ErrorCode::unsupported,
                         "a cube map, whose six faces only a cube-map texture takes");
    }
    if (!image.format->compressed) {
        return decodePlainFace(file, image, target);
    }
    // Asked before any level is read, so that no time goes into inflating blocks the target would
    // turn down.
    if (refuseConversion(image, target, "block-compressed data")) {
        return false;
    }
    Faces faces;
    if (!readCompressedFaces(file, image, &faces)) {
        return false;
    }
    // A target that takes any component count may still have no place for blocks, which shows only
    // when they are offered to it.
    if (!target.adoptBlocks(std::move(faces.face[0]))) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: block-compressed data has no plain rows to decode into",
                     image.name.c_str());
        return false;
    }
    return true;
}

// The target is asked only whether it takes any component count. The textures go to the caller's
// array, not into the target.
bool decodeKtxCubeMap(const FileData& file, std::unique_ptr<Texture> faces[6],
                      DecodeTarget& target) {
    KtxImage image;
    if (!readKtxImage(file, &image)) {
        return false;
    }
    if (image.faces != cubeFaces) {
        return refuseKtx(image, embers::ErrorCode::notAnArchive, "not a cube map");
    }
    if (refuseConversion(image, target, "the faces of a cube map")) {
        return false;
    }
    Faces read;
    if (!readFaces(file, image, &read)) {
        return false;
    }
    // Reached only once all six faces are made, so the caller's array never holds part of a cube
    // map.
    for (int f = 0; f < cubeFaces; ++f) {
        faces[f] = std::move(read.face[f]);
    }
    return true;
}

// Reads no level, so a file can be described and still fail to decode when a level does not
// inflate.
bool describeKtx(const FileData& file, embers::ImageInfo* info) {
    KtxImage image;
    if (!readKtxImage(file, &image)) {
        return false;
    }
    info->format = image.version == 1 ? embers::ImageFormat::ktx : embers::ImageFormat::ktx2;
    info->width = static_cast<uint32_t>(image.width);
    info->height = static_cast<uint32_t>(image.height);
    info->components = image.components;
    info->glFormat = image.format->glFormat;
    info->compressed = image.format->compressed;
    // Counts the levels a load would keep: a numLevels of 0 still means one stored level, and
    // plain pixels give 1 however many the file holds.
    info->levels = image.format->compressed ? std::max(image.numLevels, 1) : 1;
    info->faces = image.faces;
    return true;
}

Texture* KtxLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    // release hands the texture to the caller, who owns it from then on.
    return decodeKtx(*file, target) ? target.take().release() : nullptr;
}

bool KtxLoader::loadCubemap(FileData* file, Texture* faces[6]) {
    if (file == nullptr) {
        return false;
    }
    std::unique_ptr<Texture> read[cubeFaces];
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    if (!decodeKtxCubeMap(*file, read, target)) {
        return false;
    }
    // Ownership passes to the raw pointers only here, after the last step that can fail.
    for (int f = 0; f < cubeFaces; ++f) {
        faces[f] = read[f].release();
    }
    return true;
}

// Looks at the identifier alone, so a file with damaged headers still counts as KTX.
bool isKtxFile(const FileData& file) {
    return ktxVersion(file) != 0;
}

bool describeKtxFile(const FileData& file, KtxDescription* description) {
    KtxImage image;
    if (!readKtxImage(file, &image)) {
        return false;
    }
    // Nothing is written to the description until the headers have passed, so a refused file
    // leaves it as it was.
    description->container = image.version == 1 ? "KTX 1.1" : "KTX 2.0";
    description->format = ktxFormatName(image);
    description->supercompression = supercompressionName(image.supercompression);
    description->orientation = image.orientation;
    description->faces = image.faces;
    return true;
}
