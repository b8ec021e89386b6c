#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes bytes to path, replacing what was there: false when the file cannot be made, or the
// bytes or its closing do not go through whole.
inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
