/*
 * Supplies the two kinds of bytes that can stand behind a Reader. One reads a range of a shared
 * ByteSource on demand, running a CRC-32 along while the reads follow on from the start. The other
 * calls a decoder at the first read, keeps the whole result and copies from it afterwards.
 */
#include "resources/assets/ReaderSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "resources/ByteSource.h"
#include "resources/Crc32.h"

namespace embers::assets {

namespace {

class StreamedSource : public Reader::Source {
  public:
    StreamedSource(std::shared_ptr<const ByteSource> from, int64_t first, uint64_t count,
                   std::string fileName, std::optional<uint32_t> expectedCrc)
        : Source(std::move(fileName)),
          bytes(std::move(from)),
          start(first),
          byteCount(count),
          crc(expectedCrc) {}

    uint64_t size() const override { return byteCount; }
    bool streams() const override { return true; }

    Result<size_t> readAt(uint64_t offset, void* dest, size_t count) override {
        // Relies on offset being at most byteCount, or the subtraction would wrap. With 100 bytes,
        // offset 90 and count 64, wanted is 10.
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(count, byteCount - offset));
        const int64_t got = bytes->readUpTo(start + static_cast<int64_t>(offset), dest, wanted);
        // The request was already cut to the range, so fewer bytes mean a failed read, not the end
        // of the file. A negative result counts as 0 in the message.
        if (got != static_cast<int64_t>(wanted)) {
            return Error{ErrorCode::io, name() + ": cannot be read past byte " +
                                            std::to_string(offset + std::max<int64_t>(got, 0)) +
                                            " of " + std::to_string(byteCount)};
        }
        return check(offset, static_cast<const uint8_t*>(dest), wanted);
    }

  private:
    // Follows the bytes read in order from the first; a read elsewhere leaves the check where it
    // stands, and reading on from there takes it up again.
    Result<size_t> check(uint64_t offset, const uint8_t* read, size_t count) {
        // After bytes 0 to 39 of 100, a read at 60 is passed over; one at 40 carries on. Only a
        // read starting exactly at checkedUpTo counts.
        if (!crc || offset != checkedUpTo || count == 0) {
            return count;
        }
        runningCrc = crc32Of(read, count, runningCrc);
        checkedUpTo += count;
        if (checkedUpTo == byteCount && runningCrc != *crc) {
            return Error{ErrorCode::checksum, name() + " fails its CRC check"};
        }
        return count;
    }

    std::shared_ptr<const ByteSource> bytes;
    int64_t start;
    uint64_t byteCount;
    std::optional<uint32_t> crc;
    // How many bytes from the first are covered by runningCrc; the two move together.
    uint64_t checkedUpTo = 0;
    uint32_t runningCrc = 0;
};

class DecodedSource : public Reader::Source {
  public:
    DecodedSource(uint64_t count, std::string fileName, std::function<Result<Bytes>()> decoder)
        : Source(std::move(fileName)), byteCount(count), decode(std::move(decoder)) {}

    uint64_t size() const override { return byteCount; }
    bool streams() const override { return false; }

    Result<size_t> readAt(uint64_t offset, void* dest, size_t count) override {
        // A failed decode is not remembered: decode stays set, and the next read tries again.
        if (!decoded) {
            Result<Bytes> whole = decode();
            if (!whole) {
                return whole.error();
            }
            decoded = std::move(whole.value());
            // The decoder is done with: what it held to decode (its mount) may go.
            decode = nullptr;
        }
        // Goes by the size really decoded, not byteCount. The inner min stops the subtraction from
        // wrapping: with 10 bytes decoded and offset 12 it gives 10 - 10, so nothing is copied.
        const auto copied = static_cast<size_t>(std::min<uint64_t>(
            count, decoded->size() - std::min<uint64_t>(offset, decoded->size())));
        // With nothing to copy, data() may be null or the offset past the end, so neither is
        // touched.
        if (copied > 0) {
            std::memcpy(dest, decoded->data() + offset, copied);
        }
        return copied;
    }

  private:
    // The size told before anything is decoded.
    uint64_t byteCount;
    std::function<Result<Bytes>()> decode;
    std::optional<Bytes> decoded;
};

}  // namespace

std::unique_ptr<Reader::Source> streamedSource(std::shared_ptr<const ByteSource> bytes,
                                               int64_t start, uint64_t size, std::string name,
                                               std::optional<uint32_t> crc) {
    return std::make_unique<StreamedSource>(std::move(bytes), start, size, std::move(name), crc);
}

std::unique_ptr<Reader::Source> decodedSource(uint64_t size, std::string name,
                                              std::function<Result<Bytes>()> decode) {
    return std::make_unique<DecodedSource>(size, std::move(name), std::move(decode));
}

}  // namespace embers::assets
