/*
 * Stores members in a spill file and remembers where each one lies. put() writes the bytes first
 * and records the extent afterwards, so get() finds only members whose write succeeded. The mutex
 * guards the map and the file pointer, while file reads and writes run outside it.
 */
#include "resources/rar/MemberSpill.h"

namespace rar {

namespace {

uint64_t memberShare(uint64_t limit) {
    // Dividing first avoids the overflow that limit * 3 could meet; a limit of 100 gives 75.
    return limit - limit / 4;
}

}  // namespace

MemberSpill::MemberSpill(uint64_t limit) : spill(std::make_shared<SpillFile>(limit)) {}

void MemberSpill::setLimit(uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex);
    spill = std::make_shared<SpillFile>(bytes);
    members.clear();
    memberBytes = 0;
}

uint64_t MemberSpill::limit() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return spill->limit();
}

bool MemberSpill::contains(size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return members.count(index) != 0;
}

bool MemberSpill::hasRoomFor(uint64_t size) const {
    // memberBytes never passes the share: put() checks here first.
    return size <= memberShare(spill->limit()) - memberBytes && spill->hasRoomFor(size);
}

bool MemberSpill::put(size_t index, const uint8_t* bytes, size_t size) {
    if (!hasRoomFor(size)) {
        return false;
    }
    const std::optional<uint64_t> offset = spill->allocate(size);
    if (!offset || !spill->write(*offset, bytes, size)) {
        return false;
    }
    memberBytes += size;
    const std::lock_guard<std::mutex> lock(mutex);
    members[index] = Extent{*offset, size};
    return true;
}

bool MemberSpill::get(size_t index, OutputBuffer& out) const {
    std::shared_ptr<SpillFile> file;
    Extent extent{};
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = members.find(index);
        if (found == members.end()) {
            return false;
        }
        // The file and the extent are taken under one lock, because setLimit() replaces the file
        // and an old offset means nothing in the new one.
        file = spill;
        extent = found->second;
    }
    // Into a buffer of its own first: a read that fails halfway must leave out as it was.
    OutputBuffer read(extent.size);
    uint8_t* room = read.extend(extent.size);
    // An empty member needs no read, so a null room is no failure for it.
    if (extent.size > 0 && (room == nullptr || !file->read(extent.offset, room, extent.size))) {
        return false;
    }
    out = std::move(read);
    return true;
}

}  // namespace rar
