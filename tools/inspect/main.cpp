#include <cstdio>
#include <cstring>

#include "resources/Errors.h"
#include "tools/inspect/Commands.h"

namespace {

const Subcommand* const subcommands[] = {&imageCommand, &listCommand, &testCommand, &catCommand};

bool isHelp(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

void printUsage(FILE* out) {
    const char* lead = "usage:";
    for (const Subcommand* command : subcommands) {
        fprintf(out, "%-6s embers-inspect %s %s\n", lead, command->name, command->arguments);
        lead = "";
    }
    fprintf(out, "       embers-inspect SUBCOMMAND --help | --help | --version\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

// A subcommand's --help: its usage line and what it prints, on standard output.
int subcommandHelp(const Subcommand& command) {
    printf("usage: embers-inspect %s %s\n\n%s", command.name, command.arguments,
           command.description);
    return 0;
}

// Standard output carries only what was asked for (a summary, a listing, a member's bytes); every
// message of the framework is told on standard error, with the tool's own prefix.
void toStandardError(LogStream, const char* message) {
    fprintf(stderr, "embers-inspect: %s", message);
}

}  // namespace

int usageError(const Subcommand& command) {
    fprintf(stderr, "usage: embers-inspect %s %s\n", command.name, command.arguments);
    return 2;
}

// Standard output goes first, so that a failure follows the lines it comes after when both
// streams go to one place.
void printFailure(const ReasonCheckpoint& beforeCall, const std::string& fallback) {
    fflush(stdout);
    fprintf(stderr, "embers-inspect: %s\n",
            beforeCall.hasNewReason() ? getLastError() : fallback.c_str());
}

void printMessage(const std::string& text) {
    fflush(stdout);
    fprintf(stderr, "embers-inspect: %s\n", text.c_str());
}

void printFailure(const embers::Error& failure) {
    printMessage(failure.message);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    if (isHelp(argv[1])) {
        printUsage(stdout);
        return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("embers-inspect %s\n", EMBERS_VERSION);
        return 0;
    }
    setLogSink(toStandardError);
    for (const Subcommand* command : subcommands) {
        if (strcmp(argv[1], command->name) == 0) {
            if (argc == 3 && isHelp(argv[2])) {
                return subcommandHelp(*command);
            }
            return command->run(argc - 2, argv + 2);
        }
    }
    return usage();
}
