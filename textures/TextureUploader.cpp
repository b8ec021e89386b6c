/*
 * Sends texture uploads through one shared pointer to a table of functions, so nothing here calls
 * GL itself. With no table installed, an upload records the reason and gives false.
 */
#include "textures/TextureUploader.h"

#include <atomic>

#include "resources/Errors.h"

namespace {

// Atomic, so a table filled in before it is installed is seen complete by other threads.
std::atomic<const TextureUploader*> installed{nullptr};

// The uploader, or null after saying why no upload can happen.
const TextureUploader* uploaderOrReason() {
    // Loaded once, so the null check and the caller's call use the same table even if another
    // thread swaps it.
    const TextureUploader* uploader = installed.load();
    if (uploader == nullptr) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "texture upload: no GL uploader is installed (call loadGlEntryPoints first, "
                     "in a program linking embers::embers)");
    }
    return uploader;
}

}  // namespace

void installTextureUploader(const TextureUploader* uploader) {
    installed.store(uploader);
}

const TextureUploader* installedTextureUploader() {
    return installed.load();
}

bool Texture::upload(GLenum target, bool mipmap) {
    const TextureUploader* uploader = uploaderOrReason();
    return uploader != nullptr && uploader->uploadPlain(*this, target, mipmap);
}

bool CompressedTexture::upload(GLenum target, bool mipmap) {
    const TextureUploader* uploader = uploaderOrReason();
    return uploader != nullptr && uploader->uploadCompressed(*this, target, mipmap);
}
