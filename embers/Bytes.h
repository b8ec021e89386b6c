#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace embers {

// Bytes the API hands out, owned by the caller.
using Bytes = std::vector<uint8_t>;

// Bytes the caller owns and lends for the length of one call.
struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;

    ByteView() = default;
    ByteView(const void* bytes, size_t count)
        : data(static_cast<const uint8_t*>(bytes)), size(count) {}
    ByteView(const Bytes& bytes) : data(bytes.data()), size(bytes.size()) {}  // NOLINT
};

}  // namespace embers
