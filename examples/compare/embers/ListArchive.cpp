// list-archive ARCHIVE: "SIZE NAME" for every file and folder of a ZIP or RAR archive, folders
// ending in "/", each before what it holds, with embers::Assets.
#include <cstdio>

#include "embers/Assets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-archive ARCHIVE\n");
        return 2;
    }
    embers::Assets assets;
    const embers::Result<embers::MountHandle> mounted = assets.mount(argv[1]);
    const embers::Result<void> listed =
        !mounted ? mounted.error() : assets.walk("", [](const embers::EntryInfo& entry) {
            const bool folder = entry.kind == embers::EntryKind::directory;
            std::printf("%llu %s%s\n", static_cast<unsigned long long>(entry.size),
                        entry.name.c_str(), folder ? "/" : "");
            return true;
        });
    if (!listed) {
        std::fprintf(stderr, "%s\n", listed.error().message.c_str());
        return 1;
    }
    return 0;
}
