#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the RAR writers give back: the archive's bytes, or no bytes and the one reason the request
// cannot be written, naming the member it is about ("a.txt: a stored member cannot be part of a
// solid archive").
struct RarWriteResult {
    std::vector<uint8_t> bytes;
    std::string refusal;

    bool written() const { return refusal.empty(); }
};

// A size as a refusal names it: in KiB when it is a whole number of them, else in bytes.
inline std::string refusalSize(uint64_t bytes) {
    return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                             : std::to_string(bytes) + " bytes";
}
