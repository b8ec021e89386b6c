// A program outside the framework's tree, built against the installed decode-only library: a
// little path work and the images named on the command line decoded through the resource lookup
// and the loader registry, which pulls in every loader and source (and so every library they need)
// but no GL. Its upload must say that no GL uploader is installed.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "resources/Errors.h"
#include "resources/Paths.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

constexpr const char* noGlLayer =
    "texture upload: no GL uploader is installed (call loadGlEntryPoints first, in a program "
    "linking embers::embers)";

// Without the GL layer an upload gives false with its reason, and touches no GL.
bool refusesUpload(Texture& image) {
    if (image.upload(GL_TEXTURE_2D, false)) {
        std::printf("upload succeeded without a GL layer\n");
        return false;
    }
    if (std::strcmp(getLastError(), noGlLayer) != 0) {
        std::printf("upload refused with \"%s\"\n", getLastError());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string joined = buildPath("data", "tex/a.bmp");
    std::printf("%s\n", joined.c_str());
    int status = joined == "data\\tex\\a.bmp" ? 0 : 1;
    for (int i = 1; i < argc; i++) {
        std::unique_ptr<Texture> image(loadTextureImage(argv[i]));
        if (image == nullptr) {
            std::printf("%s: %s\n", argv[i], getLastError());
            status = 1;
            continue;
        }
        std::printf("%s: %d x %d, %d components\n", argv[i], image->getWidth(), image->getHeight(),
                    image->getNumComponents());
        if (!refusesUpload(*image)) {
            status = 1;
        }
    }
    return status;
}
