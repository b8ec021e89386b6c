/*
 * Lends the decoder returned last, or a new one when none waits.
 */
#include "resources/rar/UnpackerPool.h"

namespace rar {

std::unique_ptr<Unpacker> UnpackerPool::take() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!idle.empty()) {
            std::unique_ptr<Unpacker> waiting = std::move(idle.back());
            idle.pop_back();
            return waiting;
        }
    }
    // Made after the lock is released, so other requests need not wait for it.
    auto made = std::make_unique<Unpacker>();
    return made->isOk() ? std::move(made) : nullptr;
}

void UnpackerPool::giveBack(std::unique_ptr<Unpacker> unpacker) {
    const std::lock_guard<std::mutex> lock(mutex);
    // With four waiting, a fifth is freed with the parameter, after the lock.
    if (idle.size() < maxIdle) {
        idle.push_back(std::move(unpacker));
    }
}

}  // namespace rar
