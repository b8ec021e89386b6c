#include "tools/inspect/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Subcommand kSubcommands[] = {
    {"image", inspectImage},
    {"list", inspectList},
    {"cat", inspectCat},
};

int usage() {
    fprintf(stderr,
            "usage: embers-inspect image FILE [--raw OUT] | list ARCHIVE | cat [--folder DIR] "
            "[--zip FILE] [--rar FILE]... NAME\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    for (const Subcommand& subcommand : kSubcommands) {
        if (strcmp(argv[1], subcommand.name) == 0) {
            return subcommand.run(argc - 2, argv + 2);
        }
    }
    return usage();
}
