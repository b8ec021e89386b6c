#pragma once

#include <string>

#include "embers/Error.h"

// Why the last failing call of this thread failed, and where the framework's messages go.

// The reason the last failure on this thread left, such as "x.png: truncated in IDAT" or
// "a.rar: SECRET.TXT is encrypted"; "" when none has failed yet. A success leaves it alone, as
// errno is left, so read it right after the call that returned null, false or 0. The text stays
// valid until this thread's next failure.
const char* getLastError();

// The kind of the same failure, to switch on; ErrorCode::none when none has failed yet.
embers::ErrorCode getLastErrorCode();

// Records the reason of a failure and its kind: printf-style, conventionally "NAME: what was
// wrong". Each thread has its own, so a failure on one thread never overwrites another's.
void setLastError(embers::ErrorCode code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The same with the code left as the last failure's: for a reason that only adds to one just
// recorded.
void setLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Records why a file could not be opened or read, from the errno its system call left:
// "NAME: no such file", "NAME: is a directory", "NAME: cannot be read (permission denied)".
void setFileError(const char* name, int errorNumber);
// The same failure as an Error, recorded nowhere.
embers::Error fileError(const std::string& name, int errorNumber);

// For a call made of steps that may fail on their way to its success (a source that lacks the
// name before one that has it, a loader that refuses a file before another decodes it): taken
// before the steps, it tells whether they recorded a reason, and puts the earlier one back when
// the call succeeds after all.
class ReasonCheckpoint {
  public:
    ReasonCheckpoint();

    // A reason has been recorded on this thread since the checkpoint was taken.
    bool hasNewReason() const;
    // Puts back the reason this thread had when the checkpoint was taken.
    void restore() const;

  private:
    std::string saved;
    embers::ErrorCode savedCode;
    unsigned long recorded;
};

// Where a message goes: the two streams the framework's messages are defined on.
enum class LogStream { output, error };

// Receives every message the framework prints, whole lines with their "\n". It is called on
// whichever thread loads, but never for two messages at once, so it needs no lock of its own. It
// must not call logMessage or setLogSink itself.
using LogSink = void (*)(LogStream stream, const char* message);

// Replaces the sink; null silences the framework. Safe while other threads load: each message goes
// whole to the old sink or to the new one, and none reaches the old sink after this returns.
// defaultLogSink restores what it prints by default: each message on its own stream.
void setLogSink(LogSink sink);
void defaultLogSink(LogStream stream, const char* message);

// Formats and hands one message to the sink. Safe from any thread.
void logMessage(LogStream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
