/*
 * Decodes bytes into an Image that owns its textures. The format found for the bytes supplies the
 * readers, which see the bytes through a LentFileData and write through a TextureTarget; a
 * reader's failure comes back as an Error made by the ReasonScope. A format with a cube map reader
 * has its headers read first, since the number of faces decides which reader runs.
 */
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "embers/Image.h"
#include "textures/FormatReaders.h"
#include "textures/ImageFormats.h"
#include "textures/ImageSource.h"
#include "textures/LentFileData.h"
#include "textures/ReasonScope.h"
#include "textures/Texture.h"
#include "textures/TextureTarget.h"

namespace embers {

namespace {

// What a decoded face is, as its texture says.
ImageInfo describeDecoded(ImageFormat format, const Texture& texture) {
    ImageInfo info;
    info.format = format;
    info.width = static_cast<uint32_t>(texture.getWidth());
    info.height = static_cast<uint32_t>(texture.getHeight());
    info.components = texture.getNumComponents();
    info.glFormat = static_cast<unsigned int>(texture.getFormat());
    info.compressed = texture.isCompressed();
    // At least 1, or Image::level would refuse even level 0 of a texture that counts none.
    info.levels = texture.isCompressed() ? std::max(texture.getNumLevels(), 1) : 1;
    return info;
}

// The six faces of a cube map, a face the file lacks standing as a texture without pixels. The
// faces come in their own components only: the reader refuses a request for others.
Result<Image> decodeCubeMap(const ImageFormatEntry& format, LentFileData& lent,
                            const ImageInfo& described, int components, const ReasonScope& reasons,
                            const std::string& name) {
    std::unique_ptr<Texture> read[6];
    TextureTarget target(components, TextureTarget::Use::imageApi);
    if (!format.decodeCubeMap(lent.file(), read, target)) {
        return reasons.failure(name);
    }
    std::vector<std::unique_ptr<Texture>> faces;
    for (std::unique_ptr<Texture>& face : read) {
        // Image dereferences its faces unchecked, so a missing one needs an object; its null data
        // makes the views empty.
        faces.push_back(face != nullptr ? std::move(face) : std::make_unique<Texture>());
    }
    return Image(described, std::move(faces), target.warnings());
}

}  // namespace

Result<Image> decodeImage(ByteView bytes, std::string_view nameHint, int components) {
    const Result<const ImageFormatEntry*> found = findImageFormat(bytes, nameHint, components);
    if (!found) {
        return found.error();
    }
    const ImageFormatEntry& format = **found;
    const std::string name = imageReasonName(nameHint);
    LentFileData lent(bytes, nameHint);
    const ReasonScope reasons;
    if (format.decodeCubeMap != nullptr) {
        ImageInfo described;
        if (!format.describe(lent.file(), &described)) {
            return reasons.failure(name);
        }
        // Other files of such a format go on to the plain reader below.
        if (described.faces == 6) {
            return decodeCubeMap(format, lent, described, components, reasons, name);
        }
    }
    TextureTarget target(components, TextureTarget::Use::imageApi);
    if (!format.decode(lent.file(), target)) {
        return reasons.failure(name);
    }
    // Only the texture leaves the target; the warnings stay in it for the return below.
    std::unique_ptr<Texture> texture = target.take();
    // Taken from the texture, not the headers: a grey file asked for as 4 components is described
    // as 4.
    const ImageInfo info = describeDecoded(format.format, *texture);
    std::vector<std::unique_ptr<Texture>> faces;
    faces.push_back(std::move(texture));
    return Image(info, std::move(faces), target.warnings());
}

}  // namespace embers
