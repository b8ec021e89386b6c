#include "resources/rar/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rar {

bool OutputBuffer::append(const uint8_t* chunk, size_t count) {
    // An empty member's bytes may have no storage at all, and memcpy takes no null pointer.
    if (count == 0) {
        return true;
    }
    uint8_t* room = extend(count);
    if (room == nullptr) {
        return false;
    }
    std::memcpy(room, chunk, count);
    return true;
}

uint8_t* OutputBuffer::extend(size_t count) {
    if (count > declared - byteCount) {
        return nullptr;
    }
    if (byteCount + count > capacityBytes) {
        // Doubling keeps the copies linear; the declared size caps it so nothing is wasted at the
        // end. The first block takes a member of up to 4 MiB whole: one allocation of the size
        // the next member of its kind will ask for again, which lets the allocator keep such
        // blocks at hand, where growing them at the top of the heap and freeing them had it give
        // the memory back to the system and fault it in again for every member. A size the
        // header lies about costs at most those 4 MiB of address space before the bytes run out.
        constexpr uint64_t wholeUpTo = uint64_t{4} << 20;
        const uint64_t wanted = std::max<uint64_t>(
            {byteCount + count, capacityBytes * 2, std::min(declared, wholeUpTo)});
        const size_t capacity = static_cast<size_t>(std::min(wanted, declared));
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes.get(), capacity));
        if (grown == nullptr) {
            return nullptr;
        }
        bytes.release();  // NOLINT(bugprone-unused-return-value): realloc took the old block
        bytes.reset(grown);
        capacityBytes = capacity;
    }
    uint8_t* room = bytes.get() + byteCount;
    byteCount += count;
    return room;
}

uint8_t* OutputBuffer::release() {
    if (bytes == nullptr) {
        bytes.reset(static_cast<uint8_t*>(std::malloc(1)));
    }
    byteCount = capacityBytes = 0;
    return bytes.release();
}

void OutputBuffer::adopt(Storage storage, size_t count) {
    bytes.reset(storage.release());
    byteCount = capacityBytes = count;
}

Window::Window()
    : ring(static_cast<uint8_t*>(std::malloc(firstCapacity))),
      ringCapacity(firstCapacity),
      base(ring.get()),
      storageCapacity(firstCapacity),
      mask(firstCapacity - 1) {}

void Window::reset(uint64_t dictionarySize) {
    dictionary = std::min(dictionarySize, maxDictionary);
    position = flushed = memberStartPosition = memberEnd = checkpoint = 0;
    hold = noHold;
    limitPassed = false;
    direct.reset();
    patches.clear();
    base = ring.get();
    storageCapacity = ringCapacity;
    mask = ringCapacity - 1;
}

uint64_t Window::ringFor(uint64_t dictionarySize, uint64_t streamBytes) {
    const uint64_t needed =
        std::min(std::min(dictionarySize, maxDictionary), streamBytes + maxStep);
    uint64_t capacity = firstCapacity;
    while (capacity < needed) {
        capacity *= 2;
    }
    return capacity;
}

bool Window::shrink() {
    if (ringCapacity > firstCapacity || ring == nullptr) {
        ring.reset(static_cast<uint8_t*>(std::malloc(firstCapacity)));
        ringCapacity = ring != nullptr ? firstCapacity : 0;
    }
    reset(dictionary);
    return ring != nullptr;
}

void Window::beginMember(uint64_t declaredSize, OutputBuffer* buffer) {
    // Bytes the last member's final match produced past its end are this member's first.
    memberStartPosition = flushed = std::min(memberEnd, position);
    memberEnd = memberStartPosition + declaredSize;
    out = buffer;
    hasFailed = false;
}

void Window::beginDirectMember(uint64_t declaredSize, OutputBuffer& buffer) {
    beginMember(declaredSize, &buffer);
    base = nullptr;
    storageCapacity = 0;
    mask = ~static_cast<uint64_t>(0);
    checkpoint = 0;
}

bool Window::endMember() {
    if (base == ring.get()) {
        flush();
        out = nullptr;
        return !hasFailed;
    }
    // What a ring would have handed on: nothing held back, nothing past the end.
    const uint64_t end = std::max(flushed, std::min({position, hold, memberEnd}));
    applyPatches(end);
    const auto count = static_cast<size_t>(end);
    if (count > 0) {
        // The room kept for one more step goes back; shrinking a block costs no copy.
        if (auto* shrunk = static_cast<uint8_t*>(std::realloc(direct.get(), count))) {
            direct.release();  // NOLINT(bugprone-unused-return-value): realloc took the old block
            direct.reset(shrunk);
        }
        out->adopt(std::move(direct), count);
    }
    out = nullptr;
    reset(dictionary);
    return true;
}

bool Window::copyWrapping(uint64_t distance, uint32_t length) {
    if (distance - 1 >= reach()) {
        return false;
    }
    uint64_t from = position - distance;
    for (uint32_t i = 0; i < length; ++i) {
        base[position++ & mask] = base[from++ & mask];
    }
    return true;
}

bool Window::copyPastEnd(uint64_t distance, uint32_t length) {
    // No method's match comes near a quarter of the older methods' dictionary; a longer one is a
    // corrupt stream asking for unbounded work.
    if (distance == 0 || distance > position || distance > dictionary || length > size / 4) {
        return false;
    }
    if (base != ring.get()) {
        // Nothing goes on from a member decoded into its own storage.
        length = static_cast<uint32_t>(std::min<uint64_t>(length, remaining()));
    }
    while (length > 0) {
        if (position >= checkpoint) {
            makeRoom();
        }
        const uint32_t step = std::min(length, maxStep);
        uint64_t from = position - distance;
        const uint64_t start = position & mask;
        const uint64_t source = from & mask;
        // Neither end wraps and the ranges do not overlap (a distance of the whole ring meets
        // itself): one block move.
        if (distance >= step && start + step <= storageCapacity &&
            source + step <= storageCapacity) {
            std::memmove(&base[start], &base[source], step);
            position += step;
        } else if (source < start && start + step <= storageCapacity) {
            // An overlapping match repeats the distance bytes before it: each block move doubles
            // the run of them.
            uint8_t* to = &base[start];
            const uint8_t* pattern = &base[source];
            for (uint32_t done = 0; done < step;) {
                const auto chunk =
                    static_cast<uint32_t>(std::min<uint64_t>(step - done, to + done - pattern));
                std::memcpy(to + done, pattern, chunk);
                done += chunk;
            }
            position += step;
        } else {
            // Overlapping matches repeat their own output, so they go byte by byte.
            for (uint32_t i = 0; i < step; ++i) {
                base[position++ & mask] = base[from++ & mask];
            }
        }
        length -= step;
    }
    return true;
}

void Window::read(uint64_t start, uint32_t length, uint8_t* dest) const {
    // An empty block may come before the first byte, when a member's own storage is not there yet.
    if (length == 0) {
        return;
    }
    const uint64_t from = start & mask;
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(length, storageCapacity - from));
    std::memcpy(dest, &base[from], first);
    if (first < length) {
        std::memcpy(dest + first, &base[0], length - first);
    }
}

void Window::emitInstead(uint64_t start, const uint8_t* replacement, uint32_t count) {
    flush();
    const uint32_t inMember =
        start < memberEnd ? static_cast<uint32_t>(std::min<uint64_t>(count, memberEnd - start)) : 0;
    if (base != ring.get()) {
        // Matches may still copy the decoded bytes: the filtered ones wait until none can.
        if (inMember > 0) {
            patches.push_back({start, std::vector<uint8_t>(replacement, replacement + inMember)});
        }
    } else if (out != nullptr && !hasFailed && !out->append(replacement, inMember)) {
        hasFailed = true;
    }
    // A block reaching past the member's end leaves the rest, unfiltered, to the next member.
    flushed = start + inMember;
}

Window::Saved Window::save() const {
    const uint64_t reach = position - std::min(position, dictionary);
    return Saved{dictionary, ringCapacity,        position,  flushed,
                 hold,       memberStartPosition, memberEnd, std::min({reach, flushed, hold})};
}

bool Window::restore(const Saved& saved) {
    if (ringCapacity < saved.capacity) {
        if (saved.capacity > largestRing) {
            limitPassed = true;
            return false;
        }
        // What the ring holds now is of no use: the saved bytes take its place.
        auto* fresh = static_cast<uint8_t*>(std::malloc(saved.capacity));
        if (fresh == nullptr) {
            return false;
        }
        ring.reset(fresh);
        ringCapacity = saved.capacity;
    }
    // Only a solid stream is saved, and it goes on in the ring.
    direct.reset();
    patches.clear();
    base = ring.get();
    storageCapacity = ringCapacity;
    mask = ringCapacity - 1;
    dictionary = saved.dictionary;
    position = saved.position;
    flushed = saved.flushed;
    hold = saved.hold;
    memberStartPosition = saved.memberStart;
    memberEnd = saved.memberEnd;
    out = nullptr;
    hasFailed = false;
    // Room is made before the first write, wherever the ring's bounds fell when saved.
    checkpoint = 0;
    return true;
}

std::array<Window::Run, 2> Window::runs(uint64_t start, uint64_t count) {
    const uint64_t from = start & mask;
    const uint64_t first = std::min(count, ringCapacity - from);
    return {Run{&ring[from], static_cast<size_t>(first)},
            Run{&ring[0], static_cast<size_t>(count - first)}};
}

void Window::applyPatches(uint64_t before) {
    while (!patches.empty() && patches.front().start + patches.front().bytes.size() <= before) {
        const Patch& patch = patches.front();
        std::memcpy(base + patch.start, patch.bytes.data(), patch.bytes.size());
        patches.pop_front();
    }
}

void Window::makeRoom() {
    if (base != ring.get()) {
        makeDirectRoom();
        return;
    }
    flush();
    // After the next step the ring must still hold every byte not handed on, and the dictionary's
    // reach behind the write position (all of the stream while it is shorter than that).
    const uint64_t stepEnd = position + maxStep;
    const uint64_t needed = std::max(stepEnd - flushed, std::min(stepEnd, dictionary));
    if (needed > ringCapacity && !grow(needed)) {
        // Out of memory, or a hold past every bound: the member fails, and the bytes held go
        // nowhere so that the ring stays sound.
        hasFailed = true;
        flushed = position;
    }
    // Hand on every half ring as a rule; a hold may make that the last moment the ring allows.
    uint64_t next = flushed + ringCapacity / 2;
    if (next <= position) {
        next = flushed + ringCapacity - maxStep;
    }
    if (ringCapacity < dictionary && !hasFailed) {
        next = std::min(next, ringCapacity - maxStep);
    }
    checkpoint = next;
}

void Window::makeDirectRoom() {
    applyPatches(position > dictionary ? position - dictionary : 0);
    const uint64_t needed = position + maxStep;
    if (needed > storageCapacity) {
        // Doubling keeps the copies linear; the member's declared end (and a step's room) caps it,
        // unless the stream does write past that end.
        const uint64_t doubled = std::max(storageCapacity * 2, firstCapacity);
        const uint64_t wanted = std::max(needed, std::min(doubled, memberEnd + maxStep));
        auto* grown =
            wanted > SIZE_MAX
                ? nullptr
                : static_cast<uint8_t*>(std::realloc(direct.get(), static_cast<size_t>(wanted)));
        if (grown == nullptr) {
            // Out of memory: the member fails, and the rest of it goes to the ring, which is
            // always there, so that every write stays in bounds.
            direct.reset();
            patches.clear();
            base = ring.get();
            storageCapacity = ringCapacity;
            mask = ringCapacity - 1;
            checkpoint = noHold;
            hasFailed = true;
            return;
        }
        direct.release();  // NOLINT(bugprone-unused-return-value): realloc took the old block
        direct.reset(grown);
        base = grown;
        storageCapacity = wanted;
    }
    checkpoint = storageCapacity - maxStep;
    if (!patches.empty()) {
        // Look again once the first filtered block is out of the matches' reach.
        const Patch& first = patches.front();
        checkpoint = std::min(
            checkpoint, std::max(position + 1, first.start + first.bytes.size() + dictionary));
    }
}

bool Window::grow(uint64_t needed) {
    const uint64_t limit = std::max(dictionary, maxHeldSpan) * 2;
    uint64_t capacity = ringCapacity;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > limit) {
        return false;
    }
    if (capacity > largestRing) {
        limitPassed = true;
        return false;
    }
    if (position <= ringCapacity) {
        // Nothing has wrapped yet: every byte keeps its place.
        auto* grown = static_cast<uint8_t*>(std::realloc(ring.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        ring.release();  // NOLINT(bugprone-unused-return-value): realloc took the old block
        ring.reset(grown);
    } else {
        auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (grown == nullptr) {
            return false;
        }
        const uint64_t newMask = capacity - 1;
        for (uint64_t p = position - ringCapacity; p < position;) {
            const uint64_t from = p & mask;
            const uint64_t to = p & newMask;
            const uint64_t count = std::min({position - p, ringCapacity - from, capacity - to});
            std::memcpy(grown + to, &ring[from], count);
            p += count;
        }
        ring.reset(grown);
    }
    ringCapacity = storageCapacity = capacity;
    base = ring.get();
    mask = capacity - 1;
    return true;
}

void Window::flush() {
    // A member decoded into its own storage has nowhere else to hand its bytes.
    if (base != ring.get()) {
        return;
    }
    const uint64_t end = std::min({position, hold, memberEnd});
    while (flushed < end) {
        const uint64_t start = flushed & mask;
        const uint64_t count = std::min(end - flushed, ringCapacity - start);
        if (out != nullptr && !hasFailed &&
            !out->append(&ring[start], static_cast<size_t>(count))) {
            hasFailed = true;
        }
        flushed += count;
    }
}

}  // namespace rar
