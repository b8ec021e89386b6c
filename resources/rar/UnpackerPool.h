#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "resources/rar/Unpacker.h"

namespace rar {

// Decoders for members that need nothing decoded before them, lent one to each request so that
// requests on several threads decode at once. A decoder's dictionary and tables are megabytes, so
// a few are kept between requests rather than made anew each time.
class UnpackerPool {
  public:
    // At most this many decoders wait between requests; more are made when more threads ask at
    // once, and let go when they come back.
    static constexpr size_t maxIdle = 4;

    UnpackerPool() = default;
    UnpackerPool(const UnpackerPool&) = delete;
    UnpackerPool& operator=(const UnpackerPool&) = delete;

    // A decoder of the caller's own until it gives it back; null when there is no memory for one.
    std::unique_ptr<Unpacker> take();
    // Keeps it for a later request, or lets it go when enough already wait.
    void giveBack(std::unique_ptr<Unpacker> unpacker);

  private:
    std::mutex mutex;
    std::vector<std::unique_ptr<Unpacker>> idle;
};

}  // namespace rar
