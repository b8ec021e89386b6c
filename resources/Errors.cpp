#include "resources/Errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

thread_local std::string lastError;

LogSink currentSink = defaultLogSink;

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

}  // namespace

const char* getLastError() {
    return lastError.c_str();
}

void setLastError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    lastError = formatted(format, arguments);
    va_end(arguments);
}

void setLogSink(LogSink sink) {
    currentSink = sink;
}

void defaultLogSink(LogStream stream, const char* message) {
    std::FILE* out = stream == LogStream::output ? stdout : stderr;
    std::fputs(message, out);
    std::fflush(out);
}

void logMessage(LogStream stream, const char* format, ...) {
    if (currentSink == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    currentSink(stream, text.c_str());
}
