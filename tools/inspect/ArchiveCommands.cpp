#include "tools/inspect/Commands.h"

#include <cstdio>

// Until the archive sources are wired in, these subcommands say so instead of failing to link.
int inspectList(int, char**) {
    fprintf(stderr, "embers-inspect: archive commands are not available\n");
    return 1;
}

int inspectCat(int, char**) {
    fprintf(stderr, "embers-inspect: archive commands are not available\n");
    return 1;
}
