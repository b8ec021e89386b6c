#include "resources/rar/MemberCache.h"

namespace rar {

std::vector<MemberCache::Evicted> MemberCache::setLimit(size_t bytes) {
    limitBytes = bytes;
    return evictDownTo(room());
}

std::vector<MemberCache::Evicted> MemberCache::setReserved(size_t bytes) {
    reserved = bytes;
    return evictDownTo(room());
}

std::vector<MemberCache::Evicted> MemberCache::makeRoomFor(uint64_t size) {
    return admits(size) ? evictDownTo(room() - static_cast<size_t>(size)) : std::vector<Evicted>{};
}

std::vector<MemberCache::Evicted> MemberCache::put(size_t index, uint8_t* bytes, size_t size) {
    std::unique_ptr<uint8_t, Free> owned(bytes);
    if (!admits(size) || contains(index)) {
        return {};
    }
    std::vector<Evicted> evicted = evictDownTo(room() - size);
    order.push_front(Entry{index, std::shared_ptr<uint8_t>(std::move(owned)), size, false});
    entries[index] = order.begin();
    held += size;
    return evicted;
}

MemberCache::View MemberCache::get(size_t index) {
    const auto found = entries.find(index);
    if (found == entries.end()) {
        return View{nullptr, 0};
    }
    order.splice(order.begin(), order, found->second);
    found->second->requested = true;
    return View{found->second->bytes, found->second->size};
}

std::vector<MemberCache::Evicted> MemberCache::evictDownTo(size_t bytes) {
    std::vector<Evicted> evicted;
    while (held > bytes && !order.empty()) {
        Entry& last = order.back();
        held -= last.size;
        if (!last.requested) {
            evicted.push_back(Evicted{last.index, std::move(last.bytes), last.size});
        }
        entries.erase(last.index);
        order.pop_back();
    }
    return evicted;
}

}  // namespace rar
