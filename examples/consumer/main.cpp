// A program outside the framework's tree, built against the installed package: a little math and
// path work, and the images named on the command line decoded through the resource lookup and the
// loader registry, which pulls in every loader and source (and so every library they need).
#include <cstdio>
#include <memory>

#include "math/Vector3.h"
#include "resources/Errors.h"
#include "resources/Paths.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

int main(int argc, char** argv) {
    Vector3 up = cross(Vector3(1, 0, 0), Vector3(0, 1, 0));
    std::string joined = buildPath("data", "tex/a.bmp");
    std::printf("%g %g %g %s\n", up.x, up.y, up.z, joined.c_str());
    int status = up.z == 1 && joined == "data\\tex\\a.bmp" ? 0 : 1;
    for (int i = 1; i < argc; i++) {
        std::unique_ptr<Texture> image(loadTextureImage(argv[i]));
        if (image == nullptr) {
            std::printf("%s: %s\n", argv[i], getLastError());
            status = 1;
            continue;
        }
        std::printf("%s: %d x %d, %d components\n", argv[i], image->getWidth(), image->getHeight(),
                    image->getNumComponents());
    }
    return status;
}
