#include "resources/rar/Window.h"

#include <algorithm>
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
        // end.
        const uint64_t wanted = std::max<uint64_t>({byteCount + count, capacityBytes * 2, 65536});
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

Window::Window()
    : bytes(static_cast<uint8_t*>(std::malloc(firstCapacity))),
      capacityBytes(firstCapacity),
      mask(firstCapacity - 1) {}

void Window::reset(uint64_t dictionarySize) {
    dictionary = std::min(dictionarySize, maxDictionary);
    position = flushed = memberStartPosition = memberEnd = checkpoint = 0;
    hold = noHold;
}

void Window::beginMember(uint64_t declaredSize, OutputBuffer* buffer) {
    // Bytes the last member's final match produced past its end are this member's first.
    memberStartPosition = flushed = std::min(memberEnd, position);
    memberEnd = memberStartPosition + declaredSize;
    remainingBytes = memberEnd > position ? memberEnd - position : 0;
    out = buffer;
    hasFailed = false;
}

bool Window::endMember() {
    flush();
    out = nullptr;
    return !hasFailed;
}

bool Window::copyPastEnd(uint64_t distance, uint32_t length) {
    // No method's match comes near a quarter of the older methods' dictionary; a longer one is a
    // corrupt stream asking for unbounded work.
    if (distance == 0 || distance > position || distance > dictionary || length > size / 4) {
        return false;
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
        if (distance >= step && start + step <= capacityBytes && source + step <= capacityBytes) {
            std::memmove(&bytes[start], &bytes[source], step);
            position += step;
        } else if (source < start && start + step <= capacityBytes) {
            // An overlapping match repeats the distance bytes before it: each block move doubles
            // the run of them.
            uint8_t* to = &bytes[start];
            const uint8_t* pattern = &bytes[source];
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
                bytes[position++ & mask] = bytes[from++ & mask];
            }
        }
        remainingBytes -= std::min<uint64_t>(step, remainingBytes);
        length -= step;
    }
    return true;
}

void Window::read(uint64_t start, uint32_t length, uint8_t* dest) const {
    const uint64_t from = start & mask;
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(length, capacityBytes - from));
    std::memcpy(dest, &bytes[from], first);
    std::memcpy(dest + first, &bytes[0], length - first);
}

void Window::emitInstead(uint64_t start, const uint8_t* replacement, uint32_t count) {
    flush();
    const uint32_t inMember =
        start < memberEnd ? static_cast<uint32_t>(std::min<uint64_t>(count, memberEnd - start)) : 0;
    if (out != nullptr && !hasFailed && !out->append(replacement, inMember)) {
        hasFailed = true;
    }
    // A block reaching past the member's end leaves the rest, unfiltered, to the next member.
    flushed = start + inMember;
}

Window::Saved Window::save() const {
    const uint64_t reach = position - std::min(position, dictionary);
    return Saved{dictionary, capacityBytes,       position,  flushed,
                 hold,       memberStartPosition, memberEnd, std::min({reach, flushed, hold})};
}

bool Window::restore(const Saved& saved) {
    if (capacityBytes < saved.capacity) {
        // What the ring holds now is of no use: the saved bytes take its place.
        auto* ring = static_cast<uint8_t*>(std::malloc(saved.capacity));
        if (ring == nullptr) {
            return false;
        }
        bytes.reset(ring);
        capacityBytes = saved.capacity;
        mask = capacityBytes - 1;
    }
    dictionary = saved.dictionary;
    position = saved.position;
    flushed = saved.flushed;
    hold = saved.hold;
    memberStartPosition = saved.memberStart;
    memberEnd = saved.memberEnd;
    remainingBytes = 0;
    out = nullptr;
    hasFailed = false;
    // Room is made before the first write, wherever the ring's bounds fell when saved.
    checkpoint = 0;
    return true;
}

std::array<Window::Run, 2> Window::runs(uint64_t start, uint64_t count) {
    const uint64_t from = start & mask;
    const uint64_t first = std::min(count, capacityBytes - from);
    return {Run{&bytes[from], static_cast<size_t>(first)},
            Run{&bytes[0], static_cast<size_t>(count - first)}};
}

void Window::makeRoom() {
    flush();
    // After the next step the ring must still hold every byte not handed on, and the dictionary's
    // reach behind the write position (all of the stream while it is shorter than that).
    const uint64_t stepEnd = position + maxStep;
    const uint64_t needed = std::max(stepEnd - flushed, std::min(stepEnd, dictionary));
    if (needed > capacityBytes && !grow(needed)) {
        // Out of memory, or a hold past every bound: the member fails, and the bytes held go
        // nowhere so that the ring stays sound.
        hasFailed = true;
        flushed = position;
    }
    // Hand on every half ring as a rule; a hold may make that the last moment the ring allows.
    uint64_t next = flushed + capacityBytes / 2;
    if (next <= position) {
        next = flushed + capacityBytes - maxStep;
    }
    if (capacityBytes < dictionary && !hasFailed) {
        next = std::min(next, capacityBytes - maxStep);
    }
    checkpoint = next;
}

bool Window::grow(uint64_t needed) {
    const uint64_t limit = std::max(dictionary, maxHeldSpan) * 2;
    uint64_t capacity = capacityBytes;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > limit) {
        return false;
    }
    if (position <= capacityBytes) {
        // Nothing has wrapped yet: every byte keeps its place.
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        bytes.release();
        bytes.reset(grown);
    } else {
        auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (grown == nullptr) {
            return false;
        }
        const uint64_t newMask = capacity - 1;
        for (uint64_t p = position - capacityBytes; p < position;) {
            const uint64_t from = p & mask;
            const uint64_t to = p & newMask;
            const uint64_t count = std::min({position - p, capacityBytes - from, capacity - to});
            std::memcpy(grown + to, &bytes[from], count);
            p += count;
        }
        bytes.reset(grown);
    }
    capacityBytes = capacity;
    mask = capacity - 1;
    return true;
}

void Window::flush() {
    const uint64_t end = std::min({position, hold, memberEnd});
    while (flushed < end) {
        const uint64_t start = flushed & mask;
        const uint64_t count = std::min(end - flushed, capacityBytes - start);
        if (out != nullptr && !hasFailed &&
            !out->append(&bytes[start], static_cast<size_t>(count))) {
            hasFailed = true;
        }
        flushed += count;
    }
}

}  // namespace rar
