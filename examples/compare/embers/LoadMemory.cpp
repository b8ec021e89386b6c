// load-memory ARCHIVE NAME: reads a ZIP or RAR archive into memory, as a program holds a pack it
// was built with, then decodes the image NAME in it, with embers::Assets.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "embers/Assets.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: load-memory ARCHIVE NAME\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    embers::Bytes archive{std::istreambuf_iterator<char>(in), {}};
    embers::Assets assets;
    const embers::Result<embers::MountHandle> mounted = assets.mount(std::move(archive), argv[1]);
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
