#include "resources/rar/Window.h"

#include <algorithm>
#include <cstring>

namespace rar {

bool OutputBuffer::append(const uint8_t* bytes, size_t count) {
    // An empty member's bytes may have no storage at all, and memcpy takes no null pointer.
    if (count == 0) {
        return true;
    }
    if (count > declared_ - size_) {
        return false;
    }
    if (size_ + count > capacity_) {
        // Doubling keeps the copies linear; the declared size caps it so nothing is wasted at the
        // end.
        const uint64_t wanted = std::max<uint64_t>({size_ + count, capacity_ * 2, 65536});
        const size_t capacity = static_cast<size_t>(std::min(wanted, declared_));
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes_.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        bytes_.release();
        bytes_.reset(grown);
        capacity_ = capacity;
    }
    std::memcpy(bytes_.get() + size_, bytes, count);
    size_ += count;
    return true;
}

uint8_t* OutputBuffer::release() {
    if (bytes_ == nullptr) {
        bytes_.reset(static_cast<uint8_t*>(std::malloc(1)));
    }
    size_ = capacity_ = 0;
    return bytes_.release();
}

Window::Window()
    : bytes_(static_cast<uint8_t*>(std::malloc(firstCapacity))),
      capacity_(firstCapacity),
      mask_(firstCapacity - 1) {}

void Window::reset(uint64_t dictionarySize) {
    dictionary_ = std::min(dictionarySize, maxDictionary);
    position_ = flushed_ = memberStart_ = memberEnd_ = checkpoint_ = 0;
    hold_ = noHold;
}

void Window::beginMember(uint64_t declaredSize, OutputBuffer* out) {
    // Bytes the last member's final match produced past its end are this member's first.
    memberStart_ = flushed_ = std::min(memberEnd_, position_);
    memberEnd_ = memberStart_ + declaredSize;
    remaining_ = memberEnd_ > position_ ? memberEnd_ - position_ : 0;
    out_ = out;
    failed_ = false;
}

bool Window::endMember() {
    flush();
    out_ = nullptr;
    return !failed_;
}

bool Window::copyPastEnd(uint64_t distance, uint32_t length) {
    // No method's match comes near a quarter of the older methods' dictionary; a longer one is a
    // corrupt stream asking for unbounded work.
    if (distance == 0 || distance > position_ || distance > dictionary_ || length > size / 4) {
        return false;
    }
    while (length > 0) {
        if (position_ >= checkpoint_) {
            makeRoom();
        }
        const uint32_t step = std::min(length, maxStep);
        uint64_t from = position_ - distance;
        const uint64_t start = position_ & mask_;
        const uint64_t source = from & mask_;
        // Neither end wraps and the ranges do not overlap (a distance of the whole ring meets
        // itself): one block move.
        if (distance >= step && start + step <= capacity_ && source + step <= capacity_) {
            std::memmove(&bytes_[start], &bytes_[source], step);
            position_ += step;
        } else if (source < start && start + step <= capacity_) {
            // An overlapping match repeats the distance bytes before it: each block move doubles
            // the run of them.
            uint8_t* to = &bytes_[start];
            const uint8_t* pattern = &bytes_[source];
            for (uint32_t done = 0; done < step;) {
                const auto chunk =
                    static_cast<uint32_t>(std::min<uint64_t>(step - done, to + done - pattern));
                std::memcpy(to + done, pattern, chunk);
                done += chunk;
            }
            position_ += step;
        } else {
            // Overlapping matches repeat their own output, so they go byte by byte.
            for (uint32_t i = 0; i < step; ++i) {
                bytes_[position_++ & mask_] = bytes_[from++ & mask_];
            }
        }
        remaining_ -= std::min<uint64_t>(step, remaining_);
        length -= step;
    }
    return true;
}

void Window::read(uint64_t start, uint32_t length, uint8_t* dest) const {
    const uint64_t from = start & mask_;
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(length, capacity_ - from));
    std::memcpy(dest, &bytes_[from], first);
    std::memcpy(dest + first, &bytes_[0], length - first);
}

void Window::emitInstead(uint64_t start, const uint8_t* bytes, uint32_t count) {
    flush();
    const uint32_t inMember =
        start < memberEnd_ ? static_cast<uint32_t>(std::min<uint64_t>(count, memberEnd_ - start))
                           : 0;
    if (out_ != nullptr && !failed_ && !out_->append(bytes, inMember)) {
        failed_ = true;
    }
    // A block reaching past the member's end leaves the rest, unfiltered, to the next member.
    flushed_ = start + inMember;
}

void Window::makeRoom() {
    flush();
    // After the next step the ring must still hold every byte not handed on, and the dictionary's
    // reach behind the write position (all of the stream while it is shorter than that).
    const uint64_t stepEnd = position_ + maxStep;
    const uint64_t needed = std::max(stepEnd - flushed_, std::min(stepEnd, dictionary_));
    if (needed > capacity_ && !grow(needed)) {
        // Out of memory, or a hold past every bound: the member fails, and the bytes held go
        // nowhere so that the ring stays sound.
        failed_ = true;
        flushed_ = position_;
    }
    // Hand on every half ring as a rule; a hold may make that the last moment the ring allows.
    uint64_t next = flushed_ + capacity_ / 2;
    if (next <= position_) {
        next = flushed_ + capacity_ - maxStep;
    }
    if (capacity_ < dictionary_ && !failed_) {
        next = std::min(next, capacity_ - maxStep);
    }
    checkpoint_ = next;
}

bool Window::grow(uint64_t needed) {
    const uint64_t limit = std::max(dictionary_, maxHeldSpan) * 2;
    uint64_t capacity = capacity_;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > limit) {
        return false;
    }
    if (position_ <= capacity_) {
        // Nothing has wrapped yet: every byte keeps its place.
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes_.get(), capacity));
        if (grown == nullptr) {
            return false;
        }
        bytes_.release();
        bytes_.reset(grown);
    } else {
        auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (grown == nullptr) {
            return false;
        }
        const uint64_t newMask = capacity - 1;
        for (uint64_t p = position_ - capacity_; p < position_;) {
            const uint64_t from = p & mask_;
            const uint64_t to = p & newMask;
            const uint64_t count = std::min({position_ - p, capacity_ - from, capacity - to});
            std::memcpy(grown + to, &bytes_[from], count);
            p += count;
        }
        bytes_.reset(grown);
    }
    capacity_ = capacity;
    mask_ = capacity - 1;
    return true;
}

void Window::flush() {
    const uint64_t end = std::min({position_, hold_, memberEnd_});
    while (flushed_ < end) {
        const uint64_t start = flushed_ & mask_;
        const uint64_t count = std::min(end - flushed_, capacity_ - start);
        if (out_ != nullptr && !failed_ &&
            !out_->append(&bytes_[start], static_cast<size_t>(count))) {
            failed_ = true;
        }
        flushed_ += count;
    }
}

}  // namespace rar
