#pragma once

#include <string>

#include "embers/Error.h"
#include "resources/Errors.h"

// A subcommand of embers-inspect. run takes the arguments after the subcommand word and gives the
// process exit status: 0 on success, 1 when the file cannot be read or decoded, 2 on bad arguments
// (after printing the usage).
struct Subcommand {
    const char* name;
    // What follows the name on the usage line.
    const char* arguments;
    // What it prints, for its --help.
    const char* description;
    int (*run)(int argc, char** argv);
};

extern const Subcommand imageCommand;
extern const Subcommand listCommand;
extern const Subcommand testCommand;
extern const Subcommand catCommand;

// "usage: embers-inspect NAME ARGUMENTS" on standard error; gives 2, the status of bad arguments.
int usageError(const Subcommand& command);

// The one error line the tool prints for a failed call: "embers-inspect: REASON", the reason the
// call left since the checkpoint, or the fallback when it left none.
void printFailure(const ReasonCheckpoint& beforeCall, const std::string& fallback);
// The same line for a failure the embers:: API returned.
void printFailure(const embers::Error& failure);
// "embers-inspect: TEXT" on standard error, after what standard output holds so far.
void printMessage(const std::string& text);
