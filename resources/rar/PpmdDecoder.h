#pragma once

#include <cstddef>
#include <memory>

#include "resources/rar/BitReader.h"
#include "resources/rar/PpmdRangeDecoder.h"

namespace rar {

class PpmdModel;

// The PPM blocks of the 2.9 packing method: an order-n context model (PPMd, variant H) driving a
// range decoder over the packed bytes. The model outlives a block, so a later block (or the next
// member of a solid archive) may go on with everything it has learned.
class PpmdDecoder {
  public:
    // The largest model a stream may ask for. The format's own field tops out here, and no
    // archiver writes more; anything larger is refused rather than allocated.
    static constexpr size_t maxMemoryBytes = static_cast<size_t>(256) << 20;

    PpmdDecoder();
    ~PpmdDecoder();
    PpmdDecoder(const PpmdDecoder&) = delete;
    PpmdDecoder& operator=(const PpmdDecoder&) = delete;

    // Starts a PPM block: reads the range decoder's four start bytes from in, which must be at a
    // byte boundary. With restart the model is built afresh for maxOrder (2 to 64, after the block
    // header's mapping) in memoryBytes of memory; without it the existing model goes on and
    // maxOrder and memoryBytes are ignored. False when the order or size is refused (above
    // maxMemoryBytes, or under the 12 KiB the model needs to start), the memory cannot be had,
    // or there is no model to go on with; a refused restart leaves no model.
    bool start(BitReader& in, int maxOrder, size_t memoryBytes, bool restart);

    // The next decoded byte (0 to 255), or -1 when the stream is corrupt; after -1 the model is
    // dropped and only a restarting start() brings it back. Past the end of the packed bytes the
    // reader yields zero bits, so the caller checks in.overrun() as with its other codes.
    int decodeByte(BitReader& in);

    // Whether start() without restart has a model to go on with.
    bool hasModel() const { return model != nullptr; }

    // Drops the model and frees its memory.
    void reset();

  private:
    std::unique_ptr<PpmdModel> model;
    PpmdRangeDecoder coder;
};

}  // namespace rar
