/*
 * Keeps decoded faces as textures and answers for their bytes by face and level. A plain face is
 * one level, sized from its dimensions; a block-compressed one holds its levels back to back, and
 * each query walks their sizes afresh, as no offsets are stored. A bad index or a face without
 * pixels gives an empty view.
 */
#include "embers/Image.h"

#include <utility>

#include "textures/MipLevels.h"
#include "textures/Texture.h"

namespace embers {

namespace {

// Where one stored level of block data lies in its face's bytes, walking the levels as an upload
// does.
struct LevelPlace {
    size_t offset = 0;
    size_t size = 0;
};

// Sums the sizes of the levels before wanted. With levels of 32, 8, 8 and 8 bytes, wanted 2 gives
// offset 40 and size 8; wanted 4, one past the last, gives offset 56 and size 0.
LevelPlace placeOfLevel(const Texture& face, int levels, int wanted) {
    LevelPlace place;
    int64_t level = 0;
    const GLenum format = static_cast<GLenum>(face.getFormat());
    walkMipLevels(face.getWidth(), face.getHeight(), levels, [&](const MipLevelRun& run) {
        const auto size =
            static_cast<size_t>(CompressedTexture::levelSize(run.width, run.height, format));
        // A run stands for count levels of one size, so the wanted level may lie inside it: level
        // 4 in a run starting at 2 is two sizes further on.
        if (wanted < level + run.count) {
            place.offset += size * static_cast<size_t>(wanted - level);
            place.size = size;
            return false;
        }
        place.offset += size * static_cast<size_t>(run.count);
        level += run.count;
        return true;
    });
    return place;
}

}  // namespace

const char* imageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::bmp:
            return "bmp";
        case ImageFormat::tga:
            return "tga";
        case ImageFormat::dds:
            return "dds";
        case ImageFormat::jpeg:
            return "jpeg";
        case ImageFormat::png:
            return "png";
        case ImageFormat::ktx:
            return "ktx";
        case ImageFormat::ktx2:
            return "ktx2";
    }
    return "unknown";
}

// Defaulted here, where Texture is complete, as destroying the unique_ptrs needs.
Image::Image() = default;
Image::~Image() = default;
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;

// No entry of faces may be null: the accessors dereference them unchecked.
Image::Image(ImageInfo info, std::vector<std::unique_ptr<Texture>> faces, std::string warning)
    : imageInfo(info), faceTextures(std::move(faces)), warningText(std::move(warning)) {}

ByteView Image::pixels(int face) const {
    if (!imageInfo.compressed) {
        return level(face, 0);
    }
    if (face < 0 || face >= static_cast<int>(faceTextures.size()) ||
        faceTextures[face]->getData() == nullptr) {
        return {};
    }
    // Asking for the level after the last makes the offset the size of all levels together.
    const LevelPlace end = placeOfLevel(*faceTextures[face], imageInfo.levels, imageInfo.levels);
    return ByteView(faceTextures[face]->getData(), end.offset);
}

ByteView Image::level(int face, int levelIndex) const {
    if (face < 0 || face >= static_cast<int>(faceTextures.size()) || levelIndex < 0 ||
        levelIndex >= imageInfo.levels) {
        return {};
    }
    const Texture& texture = *faceTextures[face];
    if (texture.getData() == nullptr) {
        return {};
    }
    if (!imageInfo.compressed) {
        // The cast makes the whole product size_t: 40000 x 40000 x 4 is past int's range.
        return ByteView(texture.getData(), static_cast<size_t>(texture.getWidth()) *
                                               texture.getHeight() * texture.getNumComponents());
    }
    const LevelPlace place = placeOfLevel(texture, imageInfo.levels, levelIndex);
    return ByteView(texture.getData() + place.offset, place.size);
}

Texture& Image::texture(int face) {
    if (face < 0 || face >= static_cast<int>(faceTextures.size())) {
        // Nothing to upload or change: no pixels, as a default-made Image has. Texture's only
        // change, putLine, leaves a texture without pixels alone.
        static Texture none;
        return none;
    }
    return *faceTextures[face];
}

const Texture& Image::texture(int face) const {
    return const_cast<Image*>(this)->texture(face);
}

}  // namespace embers
