#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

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
    uint64_t declaredSize() const { return declared; }
    // Hands the buffer to the caller (who frees it); an empty buffer still gives a real pointer.
    uint8_t* release();

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Storage = std::unique_ptr<uint8_t[], Free>;

    // Takes over malloc'ed storage whose first count bytes (at most the declared size) are the
    // member, in place of what the buffer held.
    void adopt(Storage storage, size_t count);

  private:
    std::unique_ptr<uint8_t, Free> bytes;
    size_t byteCount = 0;
    size_t capacityBytes = 0;
    uint64_t declared;
};

// Moves of word bytes from at least word bytes back, the last one ending where the match does.
// Requires length >= word.
template <uint32_t word>
inline void copyInWords(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint32_t i = 0;
    for (; i + word <= length; i += word) {
        std::memcpy(to + i, from + i, word);
    }
    if (i < length) {
        std::memcpy(to + length - word, from + length - word, word);
    }
}

// Writes of one match inside one run of memory, each landing inside the match: a wide move that
// overlaps the one before writes the same bytes again.
inline void copyForward(uint8_t* to, const uint8_t* from, uint64_t distance, uint32_t length) {
    if (length >= 64) {
        if (distance == 1) {
            std::memset(to, *from, length);
            return;
        }
        // A period repeats its own output, and so does any multiple of it: each move of the run
        // so far doubles it, until what is left needs no more than the run holds.
        while (length > distance) {
            std::memcpy(to, to - distance, distance);
            to += distance;
            length -= static_cast<uint32_t>(distance);
            distance *= 2;
        }
        std::memcpy(to, to - distance, length);
        return;
    }
    if (distance >= 8 && length >= 8) {
        if (length <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + length - 8, from + length - 8, 8);
            return;
        }
        if (distance >= 32 && length >= 32) {
            copyInWords<32>(to, from, length);
        } else if (distance >= 16) {
            copyInWords<16>(to, from, length);
        } else {
            copyInWords<8>(to, from, length);
        }
    } else if (distance >= 4 && length >= 4) {
        for (uint32_t i = 0; i + 4 <= length; i += 4) {
            std::memcpy(to + i, from + i, 4);
        }
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else {
        // Periods shorter than the word repeat their own output, so they go byte by byte.
        for (uint32_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    }
}

// The dictionary every packing method copies its matches from: the last bytes produced, kept
// across the members of a solid archive. A member's bytes go to its OutputBuffer, or nowhere when
// the member is only decoded as history for a later one.
//
// The window is a ring that starts small and doubles as the stream needs it: until the stream has
// produced as much as its dictionary, or while a held block needs the room. An archive that
// declares a huge dictionary for a few bytes costs no more than those bytes.
//
// A member that no later one goes on from needs no ring at all: beginDirectMember() decodes it
// straight into the storage its OutputBuffer takes over at the end, which serves as the
// dictionary meanwhile (matches reach back into the member's own bytes, and nothing else is
// there to reach). Its bytes are then copied nowhere, and a member larger than its dictionary
// still needs only its result. That storage grows as bytes are produced, like an OutputBuffer.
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
    bool isOk() const { return ring != nullptr; }

    // Forgets every byte produced: the next member does not continue a solid stream. Matches
    // reach back at most the dictionary of the methods before 5.0.
    void reset() { reset(size); }
    // The same for a stream whose matches reach back dictionarySize bytes (at most
    // maxDictionary; larger is taken as that).
    void reset(uint64_t dictionarySize);

    // The next declaredSize bytes of the stream belong to one member and go to buffer (or nowhere).
    void beginMember(uint64_t declaredSize, OutputBuffer* buffer);
    // The same for a member that starts a stream no later member goes on from, right after a
    // reset(), into an empty buffer: decoded straight into the storage buffer takes over, as the
    // class comment says. Bytes a match produces past its end are dropped; the window is reset
    // when the member ends.
    void beginDirectMember(uint64_t declaredSize, OutputBuffer& buffer);
    // Hands the member's last bytes to its buffer; false when they do not fit there.
    bool endMember();

    // Bytes the current member still has to produce.
    uint64_t remaining() const { return position < memberEnd ? memberEnd - position : 0; }

    // Requires remaining() > 0.
    void put(uint8_t byte) {
        if (position >= checkpoint) {
            makeRoom();
        }
        base[position++ & mask] = byte;
    }

    // Repeats the length bytes that start distance bytes back. False, with nothing written, when
    // the match would start before the first byte of the stream, reach further back than the
    // dictionary, or run past the member's end.
    bool copy(uint64_t distance, uint32_t length) {
        if (length > remaining()) {
            return false;
        }
        if (position + length < checkpoint && copyInPlace(distance, length)) {
            return true;
        }
        return copyPastEnd(distance, length);
    }

    // The same, except that a match running past the member's end is not refused: only the bytes
    // up to the member's end reach its buffer, and the rest are the first bytes of the next member
    // of a solid stream (the 2.9 method's packer matches across the members of one). After the
    // last member they are simply dropped.
    bool copyPastEnd(uint64_t distance, uint32_t length);

    class Stretch;
    // The write position and storage in a Stretch of the decoder's own, for a loop that writes
    // many symbols with no test of room: while Stretch::hasRoom() holds, a literal has its room,
    // and a match too long for the room left stops the stretch instead of being written. It
    // stops at stopAt too. finish() takes the position back and writes such a match as copy()
    // does (copyPastEnd() with pastEnd); the window is not to be used in between. False when the
    // match cannot be written.
    Stretch stretch(uint64_t stopAt = ~static_cast<uint64_t>(0)) const;
    bool finish(const Stretch& done, bool pastEnd = false);

    // Where the current member's bytes begin in the stream.
    uint64_t memberStart() const { return memberStartPosition; }

    // Every byte produced since the last reset.
    uint64_t produced() const { return position; }

    // The bytes the ring takes now: it grows with the stream, never past what the dictionary and
    // the bytes held back need.
    uint64_t capacity() const { return ringCapacity; }

    // False once a member's bytes did not fit its buffer, or the window could not grow.
    bool failed() const { return hasFailed; }

    // The ring never grows past ringLimit bytes: a stream that needs more fails, and
    // passedLimit() says so until the next reset. Checked as the ring grows, so a limit set
    // below what it holds takes effect there.
    void limitRing(uint64_t ringLimit) { largestRing = ringLimit; }
    bool passedLimit() const { return limitPassed; }
    // The ring a stream of streamBytes bytes with that dictionary grows to, holding no block back:
    // the dictionary's reach, or all the stream while it is shorter, with room for a step.
    static uint64_t ringFor(uint64_t dictionarySize, uint64_t streamBytes);
    // Lets go of a ring larger than the first one, which takes its place, and forgets every byte
    // produced: the next member must start its stream afresh. False when not even that ring could
    // be had (isOk() is false then).
    bool shrink();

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
    static constexpr uint64_t firstCapacity = uint64_t{1} << 18;
    static constexpr uint64_t noHold = ~static_cast<uint64_t>(0);

    // The match in one run of memory, when it neither wraps nor starts outside the stream or the
    // dictionary; false, with nothing written, otherwise. Writes no byte past the match.
    bool copyInPlace(uint64_t distance, uint32_t length) {
        const uint64_t start = position & mask;
        if (distance - 1 >= reach() || start < distance || start + length > storageCapacity) {
            return false;
        }
        uint8_t* to = base + start;
        copyForward(to, to - distance, distance, length);
        position += length;
        return true;
    }
    // A match that wraps around the ring, byte by byte; false when it starts outside the stream
    // or the dictionary.
    bool copyWrapping(uint64_t distance, uint32_t length);
    // How far back a match may start: the whole stream while it is shorter than the dictionary.
    uint64_t reach() const { return position < dictionary ? position : dictionary; }

    // Hands on what it can, then grows the ring when the next step would overwrite bytes not yet
    // handed on or within the dictionary's reach, and sets where the next check falls.
    void makeRoom();
    void makeDirectRoom();
    bool grow(uint64_t needed);
    void flush();
    // Writes the filtered blocks that no match can reach any more over the bytes they replace.
    void applyPatches(uint64_t before);

    using Storage = OutputBuffer::Storage;
    Storage ring;
    uint64_t ringCapacity = 0;
    // The member's own storage while it is decoded straight into it.
    Storage direct;
    // Where bytes are written: the ring, or the member's storage, with mask all ones.
    uint8_t* base = nullptr;
    uint64_t storageCapacity = 0;
    uint64_t mask = 0;
    uint64_t dictionary = size;
    // Writes below this position need no room made first.
    uint64_t checkpoint = 0;
    uint64_t position = 0;
    uint64_t flushed = 0;
    uint64_t hold = noHold;
    // Where the current member's bytes begin and end; bytes past the end wait for the next.
    uint64_t memberStartPosition = 0;
    uint64_t memberEnd = 0;
    OutputBuffer* out = nullptr;
    bool hasFailed = false;
    uint64_t largestRing = maxDictionary * 2;
    bool limitPassed = false;

    // A filtered block of a member decoded straight into its storage: the bytes there stay as
    // decoded while matches may still copy them.
    struct Patch {
        uint64_t start;
        std::vector<uint8_t> bytes;
    };
    std::deque<Patch> patches;
};

// A window's write position and storage held apart from it, so that a decoder's loop keeps them
// in registers while it writes: the window's own bytes may be any object as far as the compiler
// knows, and every byte written through its storage would otherwise make it load them again.
class Window::Stretch {
  public:
    bool hasRoom() const { return position < end; }
    bool hasRoomFor(uint32_t count) const { return position + count <= end; }
    uint64_t produced() const { return position; }

    // Requires hasRoom().
    void put(uint8_t byte) { base[position++ & mask] = byte; }

    // False, with nothing written, when the match starts outside the stream or the dictionary.
    // A match longer than the room left is kept for finish(), and the stretch stops.
    bool copy(uint64_t distance, uint32_t length) {
        const uint64_t reach = position < dictionary ? position : dictionary;
        if (distance - 1 >= reach) {
            return false;
        }
        if (length > limit - position) {
            waitingDistance = distance;
            waitingLength = length;
            end = 0;
            return true;
        }
        const uint64_t start = position & mask;
        if (start >= distance && start + length <= capacity) {
            // Short matches, most of those in data that packs badly, move in two words whatever
            // their length, so that the length takes no branch; from a distance of a word or
            // more, the second word reads only bytes the first has written or that were there.
            // The bytes past the match land in the room ahead, which the stream's next bytes
            // overwrite, and only while the storage there holds no byte of the stream yet (a ring
            // that has wrapped keeps history there): always, for a member decoded straight into
            // its storage.
            if (length <= shortMatch && distance >= shortMatch / 2 &&
                limit - position >= shortMatch && position + shortMatch <= capacity) {
                uint8_t* to = base + start;
                std::memcpy(to, to - distance, shortMatch / 2);
                std::memcpy(to + shortMatch / 2, to + shortMatch / 2 - distance, shortMatch / 2);
            } else {
                copyForward(base + start, base + start - distance, distance, length);
            }
            position += length;
            return true;
        }
        uint64_t from = position - distance;
        for (uint32_t i = 0; i < length; ++i) {
            base[position++ & mask] = base[from++ & mask];
        }
        return true;
    }

  private:
    static constexpr uint32_t shortMatch = 16;

    friend class Window;
    Stretch(uint8_t* storage, uint64_t storageMask, uint64_t storageCapacity,
            uint64_t dictionarySize, uint64_t at, uint64_t writeLimit, uint64_t stopAt)
        : base(storage),
          mask(storageMask),
          capacity(storageCapacity),
          dictionary(dictionarySize),
          position(at),
          limit(writeLimit),
          end(stopAt) {}

    uint8_t* base;
    uint64_t mask;
    uint64_t capacity;
    uint64_t dictionary;
    uint64_t position;
    // Writes end at or before this: the room made, and the member's end.
    uint64_t limit;
    uint64_t end;
    // A match that did not fit the room left, for finish() to write.
    uint64_t waitingDistance = 0;
    uint32_t waitingLength = 0;
};

inline bool Window::finish(const Stretch& done, bool pastEnd) {
    position = done.position;
    if (done.waitingLength == 0) {
        return true;
    }
    return pastEnd ? copyPastEnd(done.waitingDistance, done.waitingLength)
                   : copy(done.waitingDistance, done.waitingLength);
}

inline Window::Stretch Window::stretch(uint64_t stopAt) const {
    uint64_t limit = checkpoint < memberEnd ? checkpoint : memberEnd;
    limit = limit > position ? limit : position;
    return Stretch(base, mask, storageCapacity, dictionary, position, limit,
                   limit < stopAt ? limit : stopAt);
}

}  // namespace rar
