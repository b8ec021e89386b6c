#include "resources/rar/MemberCache.h"

namespace rar {

void MemberCache::setLimit(size_t bytes) {
    limitBytes = bytes;
    evictDownTo(limitBytes);
}

void MemberCache::put(size_t index, uint8_t* bytes, size_t size) {
    std::unique_ptr<uint8_t, Free> owned(bytes);
    if (!admits(size) || contains(index)) {
        return;
    }
    evictDownTo(limitBytes - size);
    order_.push_front(Entry{index, std::move(owned), size});
    entries_[index] = order_.begin();
    held_ += size;
}

MemberCache::View MemberCache::get(size_t index) {
    const auto found = entries_.find(index);
    if (found == entries_.end()) {
        return View{nullptr, 0};
    }
    order_.splice(order_.begin(), order_, found->second);
    return View{found->second->bytes.get(), found->second->size};
}

void MemberCache::evictDownTo(size_t bytes) {
    while (held_ > bytes && !order_.empty()) {
        held_ -= order_.back().size;
        entries_.erase(order_.back().index);
        order_.pop_back();
    }
}

}  // namespace rar
