#pragma once

#include <cstddef>

#include "textures/DecodeTarget.h"

// Decodes plain pixels straight into the caller's memory, rows rowStride bytes apart; the bytes
// between one row's end and the next row are never written. Block data is refused.
class CallerMemoryTarget : public DecodeTarget {
  public:
    CallerMemoryTarget(int requestedComponents, void* destination, std::size_t destinationBytes,
                       std::size_t rowStride);

    // False, writing nothing, when the rows do not fit the memory or its stride.
    bool claim(const PlainLayout& layout, PixelRows* rows) override;
    bool adoptBlocks(std::unique_ptr<Texture> blocks) override;

    // What the decoder claimed: the layout written, valid once a claim succeeded.
    const PlainLayout& claimed() const { return claimedLayout; }
    // A claim was refused for want of room.
    bool refused() const { return refusedClaim; }

  private:
    uint8_t* memory;
    std::size_t size;
    std::size_t stride;
    PlainLayout claimedLayout;
    bool refusedClaim = false;
};

// The bytes height rows of rowBytes each take at a stride of rowStride (the last row ends without
// its stride's padding), or false when that does not fit a size_t.
bool stridedBytes(std::size_t height, std::size_t rowBytes, std::size_t rowStride,
                  std::size_t* bytes);
