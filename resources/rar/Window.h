#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rar {

// The bytes of the member being extracted, malloc'ed so a FileData can take them over. It grows as
// bytes are produced, never beyond the size the header declares, so a size an archive merely
// claims costs nothing.
class OutputBuffer {
  public:
    explicit OutputBuffer(uint64_t declaredSize) : declared(declaredSize) {}

    // False when the bytes would pass the declared size or memory runs out.
    bool append(const uint8_t* chunk, size_t count);
    // Room for count more bytes at the end, for the caller to fill in place: null when they would
    // pass the declared size or memory runs out.
    uint8_t* extend(size_t count);

    const uint8_t* data() const { return bytes.get(); }
    size_t size() const { return byteCount; }
    // Hands the buffer to the caller (who frees it); an empty buffer still gives a real pointer.
    uint8_t* release();

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    size_t byteCount = 0;
    size_t capacityBytes = 0;
    uint64_t declared;
};

// The dictionary every packing method copies its matches from: the last bytes produced, kept
// across the members of a solid archive. A member's bytes go to its OutputBuffer, or nowhere when
// the member is only decoded as history for a later one.
//
// The window is a ring that starts small and doubles as the stream needs it: until the stream has
// produced as much as its dictionary, or while a held block needs the room. An archive that
// declares a huge dictionary for a few bytes costs no more than those bytes.
class Window {
  public:
    // The dictionary of the methods before 5.0: what reset() gives.
    static constexpr uint32_t size = 1u << 22;
    // The largest dictionary of any method read (the 5.0 method's).
    static constexpr uint64_t maxDictionary = uint64_t{1} << 32;
    // A held block and the bytes before it never need more than this, whatever the dictionary.
    static constexpr uint64_t maxHeldSpan = uint64_t{4} * size;

    Window();

    // False when not even the first, small ring could be allocated.
    bool isOk() const { return bytes != nullptr; }

    // Forgets every byte produced: the next member does not continue a solid stream. Matches
    // reach back at most the dictionary of the methods before 5.0.
    void reset() { reset(size); }
    // The same for a stream whose matches reach back dictionarySize bytes (at most
    // maxDictionary; larger is taken as that).
    void reset(uint64_t dictionarySize);

    // The next declaredSize bytes of the stream belong to one member and go to buffer (or nowhere).
    void beginMember(uint64_t declaredSize, OutputBuffer* buffer);
    // Hands the member's last bytes to its buffer; false when they do not fit there.
    bool endMember();

    // Bytes the current member still has to produce.
    uint64_t remaining() const { return remainingBytes; }

    // Requires remaining() > 0.
    void put(uint8_t byte) {
        if (position >= checkpoint) {
            makeRoom();
        }
        bytes[position++ & mask] = byte;
        --remainingBytes;
    }

    // Repeats the length bytes that start distance bytes back. False, with nothing written, when
    // the match would start before the first byte of the stream, reach further back than the
    // dictionary, or run past the member's end.
    bool copy(uint64_t distance, uint32_t length) {
        if (length > remainingBytes) {
            return false;
        }
        // Short matches that neither wrap nor need room made, byte by byte in place.
        const uint64_t start = position & mask;
        if (length <= shortCopy && position + length < checkpoint && distance != 0 &&
            distance <= position && distance <= dictionary && start >= distance &&
            start + length <= capacityBytes) {
            uint8_t* to = &bytes[start];
            const uint8_t* from = to - distance;
            uint32_t i = 0;
            // Eight bytes at a time where they do not overlap.
            for (; distance >= 8 && i + 8 <= length; i += 8) {
                std::memcpy(to + i, from + i, 8);
            }
            for (; i < length; ++i) {
                to[i] = from[i];
            }
            position += length;
            remainingBytes -= length;
            return true;
        }
        return copyPastEnd(distance, length);
    }

    // The same, except that a match running past the member's end is not refused: only the bytes
    // up to the member's end reach its buffer, and the rest are the first bytes of the next member
    // of a solid stream (the 2.9 method's packer matches across the members of one). After the
    // last member they are simply dropped.
    bool copyPastEnd(uint64_t distance, uint32_t length);

    // Where the current member's bytes begin in the stream.
    uint64_t memberStart() const { return memberStartPosition; }

    // Every byte produced since the last reset.
    uint64_t produced() const { return position; }

    // The bytes the ring takes now: it grows with the stream, never past what the dictionary and
    // the bytes held back need.
    uint64_t capacity() const { return capacityBytes; }

    // False once a member's bytes did not fit its buffer, or the window could not grow.
    bool failed() const { return hasFailed; }

    // Bytes from holdStart on stay in the window, not handed to the member's buffer, until the
    // hold moves or ends: a filter still has to transform them. The window grows to keep them,
    // up to maxHeldSpan beyond the dictionary, which the filters' bounds on where their blocks
    // start and how long they are keep to.
    void holdFrom(uint64_t holdStart) { hold = holdStart; }
    void endHold() { hold = noHold; }

    // Copies length produced bytes from start (still in the window, not yet handed on) to dest.
    void read(uint64_t start, uint32_t length, uint8_t* dest) const;

    // Hands on everything before start, then replacement in place of the count window bytes from
    // start, which are then taken as handed on. Requires start + count <= produced() and no hold
    // before start + count.
    void emitInstead(uint64_t start, const uint8_t* replacement, uint32_t count);

    // Where a stream stands between two members, which a checkpoint keeps so that decoding can go
    // on from there later: every count, and the first byte that a later match or a held block may
    // still need. The checkpoint keeps the bytes from there up to position as well.
    struct Saved {
        uint64_t dictionary;
        uint64_t capacity;
        uint64_t position;
        uint64_t flushed;
        uint64_t hold;
        uint64_t memberStart;
        uint64_t memberEnd;
        uint64_t keptFrom;
    };
    // Only between two members: after endMember(), before the next beginMember().
    Saved save() const;
    // Takes the counts back, with a ring that has room for the saved bytes, which the caller then
    // writes through runs(). False when no such ring can be had: the window is then unusable until
    // the next reset.
    bool restore(const Saved& saved);

    struct Run {
        uint8_t* bytes;
        size_t size;
    };
    // Where the stream's bytes from start on lie in the ring: two runs, the second empty unless
    // they wrap. They must be bytes the ring holds: from a saved keptFrom up to produced().
    std::array<Run, 2> runs(uint64_t start, uint64_t count);

  private:
    // Copies are done in steps of at most this many bytes, each with room made for it first.
    static constexpr uint32_t maxStep = 0x4000;
    static constexpr uint32_t shortCopy = 32;
    static constexpr uint64_t firstCapacity = uint64_t{1} << 18;
    static constexpr uint64_t noHold = ~static_cast<uint64_t>(0);

    // Hands on what it can, then grows the ring when the next step would overwrite bytes not yet
    // handed on or within the dictionary's reach, and sets where the next check falls.
    void makeRoom();
    bool grow(uint64_t needed);
    void flush();

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes;
    uint64_t capacityBytes = 0;
    uint64_t mask = 0;
    uint64_t dictionary = size;
    // Writes below this position need no room made first.
    uint64_t checkpoint = 0;
    uint64_t position = 0;
    uint64_t flushed = 0;
    uint64_t remainingBytes = 0;
    uint64_t hold = noHold;
    // Where the current member's bytes begin and end; bytes past the end wait for the next.
    uint64_t memberStartPosition = 0;
    uint64_t memberEnd = 0;
    OutputBuffer* out = nullptr;
    bool hasFailed = false;
};

}  // namespace rar
