#pragma once

#include <cstdint>
#include <vector>

#include "resources/rar/RarArchive.h"
#include "resources/rar/Unpack15.h"
#include "resources/rar/Unpack20.h"
#include "resources/rar/Unpack29.h"
#include "resources/rar/Unpack50.h"
#include "resources/rar/Window.h"

namespace rar {

// The whole state of one extraction: the dictionary and the packing methods' tables and models. A
// fresh object per call, so a failed extraction leaves nothing behind for the next.
class Unpacker {
  public:
    Unpacker() = default;
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Extracts the archive's member at index into out, first decoding the members of a solid
    // stream that come before it. False when any of them cannot be decoded or the result does not
    // have the member's size and CRC-32.
    bool extract(const Archive& archive, size_t index, OutputBuffer& out);

  private:
    // Produces one member's bytes into out (or nowhere when out is null).
    bool unpack(const Archive& archive, const Member& member, OutputBuffer* out);
    bool decode(const Member& member, BitReader& in, bool solid);

    Window window_;
    Unpack15 unpack15_;
    Unpack20 unpack20_;
    Unpack29 unpack29_;
    Unpack50 unpack50_;
    std::vector<uint8_t> packed_;
    // Has the current solid stream produced a member yet.
    bool streamStarted_ = false;
};

// Can this reader produce the member's bytes at all.
bool isExtractable(const Member& member);

// Why it cannot, as the end of a reason that begins with the member's name ("is encrypted"), or
// null when it can.
const char* whyNotExtractable(const Member& member);

// The member whose bytes the one at index gives: itself, or for a hard link or a file copy the
// member it names (followed through a short chain of such links). -1 when a link names no member.
int bytesSource(const Archive& archive, size_t index);

}  // namespace rar
