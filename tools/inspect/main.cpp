#include <cstdio>
#include <cstring>

#include "resources/Errors.h"
#include "tools/inspect/Commands.h"

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Subcommand subcommands[] = {
    {"image", inspectImage},
    {"list", inspectList},
    {"cat", inspectCat},
};

const char usageText[] =
    "usage: embers-inspect image FILE [--raw OUT] [--long] | list ARCHIVE | cat [--folder DIR] "
    "[--zip FILE] [--rar FILE]... NAME\n"
    "       embers-inspect --help | --version\n";

int usage() {
    fputs(usageText, stderr);
    return 2;
}

// Standard output carries only what was asked for (a summary, a listing, a member's bytes); every
// message of the framework is told on standard error, with the tool's own prefix.
void toStandardError(LogStream, const char* message) {
    fprintf(stderr, "embers-inspect: %s", message);
}

}  // namespace

void printFailure(const ReasonCheckpoint& beforeCall, const std::string& fallback) {
    fprintf(stderr, "embers-inspect: %s\n",
            beforeCall.hasNewReason() ? getLastError() : fallback.c_str());
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        fputs(usageText, stdout);
        return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("embers-inspect %s\n", EMBERS_VERSION);
        return 0;
    }
    setLogSink(toStandardError);
    for (const Subcommand& subcommand : subcommands) {
        if (strcmp(argv[1], subcommand.name) == 0) {
            return subcommand.run(argc - 2, argv + 2);
        }
    }
    return usage();
}
