/*
 * Hands the fuzz targets their input as a file object and gives them their way to fail.
 */
#include "fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resources/FileData.h"

FileData* fileDataFromInput(const uint8_t* data, size_t size) {
    // The extra byte keeps the request above zero, since malloc(0) may return null.
    auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
    if (copy == nullptr) {
        std::abort();
    }
    if (size > 0) {
        std::memcpy(copy, data, size);
    }
    return new FileData(copy, static_cast<int>(size));
}

void requireThat(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}
