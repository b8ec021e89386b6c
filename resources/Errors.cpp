/*
 * Keeps the reason and kind of each thread's last failure, and passes formatted messages to one
 * sink shared by the whole process. Both setLastError forms go through record, which replaces the
 * thread's text and code and counts the change; setFileError gets there by way of fileError.
 * ReasonCheckpoint copies that state and can put it back. Since the failure state is thread_local
 * it needs no lock, while the sink is guarded by sinkMutex.
 */
#include "resources/Errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "resources/FileErrorCode.h"

namespace {

thread_local std::string lastError;
thread_local embers::ErrorCode lastErrorCode = embers::ErrorCode::none;
// Counts the reasons recorded on this thread, so a checkpoint tells a new reason from an old one
// of the same text.
thread_local unsigned long reasonsRecorded = 0;

// Held while a message is handed over, so the sink sees one whole message at a time and a sink
// that setLogSink replaced receives nothing once the call returns.
std::mutex sinkMutex;
LogSink currentSink = defaultLogSink;

// Runs vsnprintf twice, first to measure and then to write. The first pass uses up its argument
// list, hence the copy. With "%d%%" and 50 it measures 3, and the second pass gets room for 4 to
// hold the closing null. A format error or an empty result gives "".
std::string formatted(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(size), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

void record(embers::ErrorCode code, const char* format, va_list arguments) {
    // Formatted before it is stored: the arguments may quote the reason it replaces.
    std::string reason = formatted(format, arguments);
    lastError = std::move(reason);
    lastErrorCode = code;
    ++reasonsRecorded;
}

}  // namespace

// The pointer leads into this thread's own string, so a later record or ReasonCheckpoint::restore
// on the thread may invalidate it.
const char* getLastError() {
    return lastError.c_str();
}

embers::ErrorCode getLastErrorCode() {
    return lastErrorCode;
}

void setLastError(embers::ErrorCode code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    record(code, format, arguments);
    va_end(arguments);
}

void setLastError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Passing the current code back in keeps the kind while the text is replaced; before any
    // failure it stays none.
    record(lastErrorCode, format, arguments);
    va_end(arguments);
}

embers::Error fileError(const std::string& name, int errorNumber) {
    // The code comes from fileErrorCode alone; the switch picks only the wording, so a directory
    // reads differently yet is still io.
    const embers::ErrorCode code = fileErrorCode(errorNumber);
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR:
            return {code, name + ": no such file"};
        case EISDIR:
            return {code, name + ": is a directory"};
        default:
            return {code, name + ": cannot be read (" + std::strerror(errorNumber) + ")"};
    }
}

void setFileError(const char* name, int errorNumber) {
    const embers::Error error = fileError(name, errorNumber);
    // The message goes in as an argument, not as the format, because a file name may hold a "%".
    setLastError(error.code, "%s", error.message.c_str());
}

ReasonCheckpoint::ReasonCheckpoint()
    : saved(lastError), savedCode(lastErrorCode), recorded(reasonsRecorded) {}

bool ReasonCheckpoint::hasNewReason() const {
    return reasonsRecorded != recorded;
}

// The count is not put back, so hasNewReason stays true after a restore.
void ReasonCheckpoint::restore() const {
    lastError = saved;
    lastErrorCode = savedCode;
}

void setLogSink(LogSink sink) {
    // The mutex is not recursive and logMessage holds it during the sink call, so a sink must not
    // come back here.
    const std::lock_guard<std::mutex> lock(sinkMutex);
    currentSink = sink;
}

void defaultLogSink(LogStream stream, const char* message) {
    std::FILE* out = stream == LogStream::output ? stdout : stderr;
    std::fputs(message, out);
    // Flushed per message, so text does not linger in the stream's buffer.
    std::fflush(out);
}

void logMessage(LogStream stream, const char* format, ...) {
    // Formatted outside the lock: only the hand-over is serialised.
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    const std::lock_guard<std::mutex> lock(sinkMutex);
    if (currentSink != nullptr) {
        currentSink(stream, text.c_str());
    }
}

namespace embers {

const char* errorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::none:
            return "none";
        case ErrorCode::notFound:
            return "not found";
        case ErrorCode::io:
            return "I/O error";
        case ErrorCode::notAnArchive:
            return "not an archive";
        case ErrorCode::damaged:
            return "damaged";
        case ErrorCode::truncated:
            return "truncated";
        case ErrorCode::unsupported:
            return "unsupported";
        case ErrorCode::encrypted:
            return "encrypted";
        case ErrorCode::checksum:
            return "checksum mismatch";
        case ErrorCode::limit:
            return "beyond a limit";
        case ErrorCode::outOfMemory:
            return "out of memory";
        case ErrorCode::invalidArgument:
            return "invalid argument";
    }
    // Reached only by a value that matches no case above.
    return "unknown";
}

}  // namespace embers
