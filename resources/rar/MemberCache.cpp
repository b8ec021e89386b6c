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

std::vector<MemberCache::Evicted> MemberCache::put(size_t index, OutputBuffer bytes) {
    const size_t size = bytes.size();
    if (!admits(size) || contains(index)) {
        return {};
    }
    std::vector<Evicted> evicted = evictDownTo(room() - size);
    order.push_front(Entry{index, std::move(bytes)});
    entries[index] = order.begin();
    held += size;
    return evicted;
}

std::optional<OutputBuffer> MemberCache::take(size_t index) {
    const auto found = entries.find(index);
    if (found == entries.end()) {
        return std::nullopt;
    }
    OutputBuffer bytes = std::move(found->second->bytes);
    held -= bytes.size();
    order.erase(found->second);
    entries.erase(found);
    return bytes;
}

std::vector<MemberCache::Evicted> MemberCache::evictDownTo(size_t bytes) {
    std::vector<Evicted> evicted;
    while (held > bytes && !order.empty()) {
        Entry& oldest = order.back();
        held -= oldest.bytes.size();
        entries.erase(oldest.index);
        evicted.push_back(Evicted{oldest.index, std::move(oldest.bytes)});
        order.pop_back();
    }
    return evicted;
}

}  // namespace rar
