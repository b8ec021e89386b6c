/*
 * Lets a decoder write into a buffer the caller owns. claim proves that the rows fit before it
 * hands out the pointer, and a refusal is remembered for refused().
 */
#include "textures/CallerMemoryTarget.h"

#include <cstdint>
#include <cstring>
#include <limits>

CallerMemoryTarget::CallerMemoryTarget(int requestedComponents, void* destination,
                                       std::size_t destinationBytes, std::size_t rowStride)
    : DecodeTarget(requestedComponents, false),
      memory(static_cast<uint8_t*>(destination)),
      size(destinationBytes),
      stride(rowStride) {}

bool stridedBytes(std::size_t height, std::size_t rowBytes, std::size_t rowStride,
                  std::size_t* bytes) {
    // Without this, height - 1 would wrap around.
    if (height == 0) {
        *bytes = 0;
        return true;
    }
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // The sum below, rearranged so that the test itself cannot overflow. Three rows of 12 bytes at
    // stride 16 take 2 * 16 + 12 = 44.
    if (rowStride != 0 && height - 1 > (most - rowBytes) / rowStride) {
        return false;
    }
    *bytes = (height - 1) * rowStride + rowBytes;
    return true;
}

bool CallerMemoryTarget::claim(const PlainLayout& layout, PixelRows* rows) {
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * layout.components;
    std::size_t bytes = 0;
    // Negative sides are tested first, since rowBytes and the cast height mean nothing for them.
    if (layout.width < 0 || layout.height < 0 || rowBytes > stride ||
        !stridedBytes(static_cast<std::size_t>(layout.height), rowBytes, stride, &bytes) ||
        bytes > size || (bytes > 0 && memory == nullptr)) {
        refusedClaim = true;
        return false;
    }
    claimedLayout = layout;
    // An empty layout succeeds with a null base, so callers must check both.
    rows->base = bytes > 0 ? memory : nullptr;
    rows->stride = stride;
    if (layout.zeroed && rowBytes > 0) {
        for (int y = 0; y < layout.height; ++y) {
            std::memset(rows->row(y), 0, rowBytes);
        }
    }
    return true;
}

// The blocks are taken by value, so they are freed even though they are refused.
bool CallerMemoryTarget::adoptBlocks(std::unique_ptr<Texture>) {
    return false;
}
