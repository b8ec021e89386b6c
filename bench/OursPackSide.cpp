/*
 * Loads textures for the pack benchmark through our own resource and texture code. open adds a
 * folder, ZIP or RAR file as a source, and load then looks a texture up by name and describes it
 * as a LoadedImage. The pixels are not copied: the image points into the texture and owns a share
 * of it.
 */
#include <cstdio>

#include "bench/PackSide.h"
#include "resources/Errors.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// The bytes a texture holds: its pixels, or every stored level of a compressed one.
size_t dataSize(const Texture& texture) {
    if (!texture.isCompressed()) {
        return static_cast<size_t>(texture.getWidth()) * texture.getHeight() *
               texture.getNumComponents();
    }
    int64_t size = 0;
    for (int level = 0; level < texture.getNumLevels(); ++level) {
        size +=
            CompressedTexture::levelSize(texture.getWidth() >> level, texture.getHeight() >> level,
                                         static_cast<GLenum>(texture.getFormat()));
    }
    return static_cast<size_t>(size);
}

// Standard output carries the program's one JSON line; "Added zip source" goes beside it.
void toStandardError(LogStream, const char* message) {
    std::fputs(message, stderr);
}

class OursSide : public PackSide {
  public:
    bool open(PackSource source, const std::string& path) override {
        // Set before a source is added, so that messages logged while adding it already go to
        // standard error.
        setLogSink(toStandardError);
        switch (source) {
            case PackSource::folder:
                return addFolderSource(path.c_str());
            case PackSource::zip:
                return addZipSource(path.c_str());
            case PackSource::rar:
                return addRarSource(path.c_str());
        }
        return false;
    }

    LoadedImage load(const std::string& name) override {
        std::shared_ptr<const Texture> texture(loadTextureImage(name.c_str()));
        LoadedImage image;
        // On failure the image goes back as constructed, with no field filled in.
        if (texture == nullptr || texture->getData() == nullptr) {
            return image;
        }
        image.width = texture->getWidth();
        image.height = texture->getHeight();
        image.components = texture->getNumComponents();
        image.compressed = texture->isCompressed();
        image.bottomRowFirst = true;
        image.data = texture->getData();
        image.size = dataSize(*texture);
        // Moved last, since the lines above still read the texture. The data pointer stays valid
        // for as long as the owner is held.
        image.owner = std::move(texture);
        return image;
    }
};

}  // namespace

std::unique_ptr<PackSide> oursSide() {
    return std::make_unique<OursSide>();
}
