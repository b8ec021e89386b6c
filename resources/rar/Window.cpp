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
    position_ = flushed_ = 0;
}

void Window::beginMember(uint64_t declaredSize, OutputBuffer* out) {
    flushed_ = position_;
    remaining_ = declaredSize;
    out_ = out;
    failed_ = false;
}

bool Window::endMember() {
    flush();
    out_ = nullptr;
    return !failed_;
}

bool Window::copy(uint32_t distance, uint32_t length) {
    if (distance == 0 || distance > position_ || distance > size || length > remaining_) {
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
    remaining_ -= length;
    if (position_ - flushed_ >= flushThreshold) {
        flush();
    }
    return true;
}

void Window::flush() {
    while (flushed_ < position_) {
        const uint32_t start = static_cast<uint32_t>(flushed_ & mask);
        const uint64_t count = std::min<uint64_t>(position_ - flushed_, size - start);
        if (out_ != nullptr && !failed_ &&
            !out_->append(&bytes_[start], static_cast<size_t>(count))) {
            failed_ = true;
        }
        flushed_ += count;
    }
}

}  // namespace rar
