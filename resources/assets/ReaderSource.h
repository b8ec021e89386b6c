#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "embers/Assets.h"

class ByteSource;

namespace embers {

// The bytes behind a Reader, which keep what they read alive: a Reader outlives its mount and its
// Assets.
class Reader::Source {
  public:
    explicit Source(std::string fileName) : shownName(std::move(fileName)) {}
    virtual ~Source() = default;

    // What reasons call the file.
    const std::string& name() const { return shownName; }
    virtual uint64_t size() const = 0;
    // Up to count bytes from offset, which is at most size(): the number copied.
    virtual Result<size_t> readAt(uint64_t offset, void* dest, size_t count) = 0;
    virtual bool streams() const = 0;

  private:
    std::string shownName;
};

namespace assets {

// size bytes from start of bytes, read where they lie as they are asked for. With a CRC-32, bytes
// read from the first to the last in order are checked against it, and the read that ends them
// fails when they differ. name is what reasons call the file.
std::unique_ptr<Reader::Source> streamedSource(std::shared_ptr<const ByteSource> bytes,
                                               int64_t start, uint64_t size, std::string name,
                                               std::optional<uint32_t> crc);

// size bytes that decode gives whole, asked for on the first read and kept.
std::unique_ptr<Reader::Source> decodedSource(uint64_t size, std::string name,
                                              std::function<Result<Bytes>()> decode);

}  // namespace assets

}  // namespace embers
