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

Window::Window() : bytes_(static_cast<uint8_t*>(std::malloc(size))) {}

void Window::reset() {
    position_ = flushed_ = memberStart_ = memberEnd_ = 0;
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

bool Window::copy(uint32_t distance, uint32_t length) {
    return length <= remaining_ && copyPastEnd(distance, length);
}

bool Window::copyPastEnd(uint32_t distance, uint32_t length) {
    if (distance == 0 || distance > position_ || distance > size || length > size / 4) {
        return false;
    }
    uint64_t from = position_ - distance;
    // Neither end wraps and the ranges do not overlap (a distance of the whole window meets
    // itself): one block move.
    const uint32_t start = static_cast<uint32_t>(position_ & mask);
    const uint32_t source = static_cast<uint32_t>(from & mask);
    if (distance >= length && start + length <= size && source + length <= size) {
        std::memmove(&bytes_[start], &bytes_[source], length);
        position_ += length;
    } else {
        // Overlapping matches repeat their own output, so they go byte by byte.
        for (uint32_t i = 0; i < length; ++i) {
            bytes_[position_++ & mask] = bytes_[from++ & mask];
        }
    }
    remaining_ -= std::min<uint64_t>(length, remaining_);
    if (position_ - flushed_ >= flushThreshold) {
        flush();
    }
    return true;
}

void Window::read(uint64_t start, uint32_t length, uint8_t* dest) const {
    const uint32_t from = static_cast<uint32_t>(start & mask);
    const uint32_t first = std::min(length, size - from);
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

void Window::flush() {
    const uint64_t end = std::min({position_, hold_, memberEnd_});
    while (flushed_ < end) {
        const uint32_t start = static_cast<uint32_t>(flushed_ & mask);
        const uint64_t count = std::min<uint64_t>(end - flushed_, size - start);
        if (out_ != nullptr && !failed_ &&
            !out_->append(&bytes_[start], static_cast<size_t>(count))) {
            failed_ = true;
        }
        flushed_ += count;
    }
}

}  // namespace rar
