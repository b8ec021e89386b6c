// report-failure ARCHIVE NAME...: tries to decode each image NAME of a ZIP or RAR archive and tells
// the user why one cannot be had, with embers' reason and its error code.
#include <cstdio>

#include "embers/Assets.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: report-failure ARCHIVE NAME...\n");
        return 2;
    }
    embers::Assets assets;
    if (const embers::Result<embers::MountHandle> mounted = assets.mount(argv[1]); !mounted) {
        std::printf("%s [%s]\n", mounted.error().message.c_str(),
                    embers::errorCodeName(mounted.error().code));
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const embers::Result<embers::Image> image = assets.loadImage(argv[i]);
        if (image) {
            std::printf("%s: decodes\n", argv[i]);
            continue;
        }
        // The reason names the archive and the member; the code says what kind of failure it is.
        std::printf("%s [%s]\n", image.error().message.c_str(),
                    embers::errorCodeName(image.error().code));
        status = 1;
    }
    return status;
}
