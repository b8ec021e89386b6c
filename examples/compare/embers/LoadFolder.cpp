// load-folder FOLDER NAME: decodes the image NAME in a folder, with embers::Assets.
#include <cstdio>

#include "embers/Assets.h"

// Mounts the folder, then decodes the image; a failure of either step ends in one branch that
// prints its message and returns 1, while a wrong argument count returns 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: load-folder FOLDER NAME\n");
        return 2;
    }
    embers::Assets assets;
    const embers::Result<embers::MountHandle> mounted = assets.mount(argv[1]);
    // A failed mount passes its error on as the image's, so loadImage runs only once the folder is
    // mounted.
    const embers::Result<embers::Image> image =
        mounted ? assets.loadImage(argv[2]) : embers::Result<embers::Image>(mounted.error());
    if (!image) {
        std::fprintf(stderr, "%s\n", image.error().message.c_str());
        return 1;
    }
    std::printf("%s: %u x %u, %d components\n", argv[2], image->width(), image->height(),
                image->components());
    return 0;
}
