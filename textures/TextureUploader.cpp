#include "textures/TextureUploader.h"

#include "resources/Errors.h"

namespace {

// Constant-initialised, so an uploader installed by another file's static initialiser is never
// overwritten by this one's, whatever order the two run in.
const TextureUploader* installed = nullptr;

// The uploader, or null after saying why no upload can happen.
const TextureUploader* uploaderOrReason() {
    if (installed == nullptr) {
        setLastError(embers::ErrorCode::unsupported,
                     "texture upload: no GL layer is linked (link embers::embers)");
    }
    return installed;
}

}  // namespace

void installTextureUploader(const TextureUploader* uploader) {
    installed = uploader;
}

const TextureUploader* installedTextureUploader() {
    return installed;
}

bool Texture::upload(GLenum target, bool mipmap) {
    const TextureUploader* uploader = uploaderOrReason();
    return uploader != nullptr && uploader->uploadPlain(*this, target, mipmap);
}

bool CompressedTexture::upload(GLenum target, bool mipmap) {
    const TextureUploader* uploader = uploaderOrReason();
    return uploader != nullptr && uploader->uploadCompressed(*this, target, mipmap);
}
