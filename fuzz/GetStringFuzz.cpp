/*
 * Splits the input into strings with FileData::getString until a read fails, and checks each one
 * against the raw bytes. Content, stopping place and new position are compared with values worked
 * out from the position before the read. One more read at the end must then fail without changing
 * the string.
 */
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzInput.h"
#include "resources/FileData.h"

namespace {

// Where the position must be after a read of s that started at start.
int expectedEnd(const FileData& file, int start, const std::string& s, char terminator) {
    int end = start + static_cast<int>(s.size());
    if (end < file.length) {
        ++end;
    }
    // With '\r' as terminator and the bytes "a\r\nb", a read from 0 gives "a": end starts at 1,
    // moves to 2 past the '\r' and to 3 past the '\n'.
    if (terminator == '\r' && end < file.length && file.data[end] == '\n') {
        ++end;
    }
    return end;
}

}  // namespace

// The first input byte is the terminator, the rest the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const char terminator = static_cast<char>(data[0]);
    std::unique_ptr<FileData> file(fileDataFromInput(data + 1, size - 1));
    std::string s;
    while (true) {
        const int start = file->pos;
        if (!file->getString(s, terminator)) {
            requireThat(start >= file->length, "getString fails only at the end");
            break;
        }
        const int stop = start + static_cast<int>(s.size());
        requireThat(stop <= file->length, "a string lies within the bytes");
        // Two terminators in a row give an empty string, which is a valid read.
        requireThat(s.empty() || std::memcmp(s.data(), file->data + start, s.size()) == 0,
                    "a string holds the bytes it was read from");
        requireThat(s.find(terminator) == std::string::npos, "a string stops at its terminator");
        requireThat(stop == file->length || file->data[stop] == static_cast<uint8_t>(terminator),
                    "a string ends at a terminator or at the end");
        requireThat(file->pos == expectedEnd(*file, start, s, terminator),
                    "the position moves past the string and its terminator");
    }
    const std::string kept = s;
    requireThat(!file->getString(s, terminator) && s == kept, "a failed read leaves s unchanged");
    return 0;
}
