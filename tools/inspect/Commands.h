#pragma once

#include <string>

#include "resources/Errors.h"

// The subcommands of embers-inspect. Each takes the arguments after the subcommand word and gives
// the process exit status: 0 on success, 1 when the file cannot be read or decoded, 2 on bad
// arguments (after printing a usage line).
int inspectImage(int argc, char** argv);
int inspectList(int argc, char** argv);
int inspectCat(int argc, char** argv);

// The one error line the tool prints for a failed call: "embers-inspect: REASON", the reason the
// call left since the checkpoint, or the fallback when it left none.
void printFailure(const ReasonCheckpoint& beforeCall, const std::string& fallback);
