// A program outside the framework's tree, built against the installed decode-only library, with no
// GL header or library: consumer FOLDER NAME... decodes each image the folder holds under NAME
// twice, through embers::Assets and embers::decodeImage, and through the global lookup and loader
// registry (a folder source and loadTextureImage), which pull in every loader and source and so
// every library they need. Both must give the same pixels, and a Texture's upload must say that no
// GL uploader is installed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "embers/Assets.h"
#include "embers/Image.h"
#include "resources/Errors.h"
#include "resources/Paths.h"
#include "resources/Resources.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// GL_TEXTURE_2D, named here so as to need none of GL's headers.
constexpr unsigned int texture2d = 0x0DE1;

constexpr const char* noGlLayer =
    "texture upload: no GL uploader is installed (call loadGlEntryPoints first, in a program "
    "linking embers::embers)";

// Without the GL layer an upload gives false with its reason, and touches no GL.
bool refusesUpload(Texture& image) {
    if (image.upload(texture2d, false)) {
        std::printf("upload succeeded without a GL layer\n");
        return false;
    }
    if (std::strcmp(getLastError(), noGlLayer) != 0) {
        std::printf("upload refused with \"%s\"\n", getLastError());
        return false;
    }
    return true;
}

// The global API's decode of the same file, which must hold what the new API gives when asked for
// the components the global API's loader gives (a grey TGA file is RGB there); block data as it is
// stored.
bool partsAgree(const char* name, const embers::Bytes& bytes, const embers::Image& image) {
    std::unique_ptr<Texture> texture(loadTextureImage(name));
    if (texture == nullptr) {
        std::printf("%s: the global lookup gives nothing: %s\n", name, getLastError());
        return false;
    }
    const int components = image.isCompressed() ? 0 : texture->getNumComponents();
    const embers::Result<embers::Image> same = embers::decodeImage(bytes, name, components);
    const embers::ByteView pixels = same ? same->pixels() : embers::ByteView();
    if (!same || texture->getWidth() != static_cast<int>(same->width()) ||
        texture->getHeight() != static_cast<int>(same->height()) ||
        texture->getNumComponents() != same->components() ||
        std::memcmp(texture->getData(), pixels.data, pixels.size) != 0) {
        std::printf("%s: the two APIs decode it differently\n", name);
        return false;
    }
    return refusesUpload(*texture);
}

bool decode(const embers::Assets& assets, const char* name) {
    const embers::Result<embers::Bytes> bytes = assets.read(name);
    if (!bytes) {
        std::printf("%s: %s (%s)\n", name, bytes.error().message.c_str(),
                    embers::errorCodeName(bytes.error().code));
        return false;
    }
    const embers::Result<embers::Image> image = embers::decodeImage(*bytes, name);
    if (!image) {
        std::printf("%s: %s\n", name, image.error().message.c_str());
        return false;
    }
    std::printf("%s: %u x %u, %d components%s\n", name, image->width(), image->height(),
                image->components(), image->isCompressed() ? ", compressed" : "");
    return partsAgree(name, *bytes, *image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: consumer FOLDER NAME...\n");
        return 2;
    }
    const std::string joined = buildPath("data", "tex/a.bmp");
    std::printf("%s\n", joined.c_str());
    int status = joined == "data\\tex\\a.bmp" ? 0 : 1;
    embers::Assets assets;
    const embers::Result<embers::MountHandle> mounted = assets.mount(argv[1]);
    if (!mounted || !addFolderSource(argv[1])) {
        std::printf("%s: %s\n", argv[1], mounted.error().message.c_str());
        return 1;
    }
    for (int i = 2; i < argc; i++) {
        if (!decode(assets, argv[i])) {
            status = 1;
        }
    }
    return status;
}
