/*
 * Keeps members in a list ordered by use, with a map from index to list node. put() adds at the
 * front, get() moves to the front, and evictDownTo() drops from the back.
 */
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
    // admits() has shown size to be within limitBytes, so the subtraction cannot wrap.
    evictDownTo(limitBytes - size);
    order.push_front(Entry{index, std::shared_ptr<uint8_t>(std::move(owned)), size});
    entries[index] = order.begin();
    held += size;
}

MemberCache::View MemberCache::get(size_t index) {
    const auto found = entries.find(index);
    if (found == entries.end()) {
        return View{nullptr, 0};
    }
    // Splicing relinks the node without copying it, so the iterator in entries stays valid.
    order.splice(order.begin(), order, found->second);
    return View{found->second->bytes, found->second->size};
}

void MemberCache::evictDownTo(size_t bytes) {
    while (held > bytes && !order.empty()) {
        held -= order.back().size;
        entries.erase(order.back().index);
        order.pop_back();
    }
}

}  // namespace rar
