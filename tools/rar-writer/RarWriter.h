#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RarPack20.h"
#include "RarWriteResult.h"

// Writes RAR 2.x archives for tests and benchmarks: no archiver that makes them exists on
// Debian. Members are stored, or packed with the 2.0 method (LZ or multimedia blocks), in normal
// or solid archives.

enum class RarPacking {
    stored,  // method 0x30
    normal,  // method 0x33
    best,    // method 0x35: the matcher tries more candidates
};

struct RarMemberSpec {
    std::string name;  // "\" or "/" between folders; stored with "\", as a Win32 host has it
    std::vector<uint8_t> bytes;
    RarPacking packing = RarPacking::normal;
    // 0 for LZ blocks; 1 to 4 for multimedia blocks of that many interleaved channels.
    int audioChannels = 0;
    // Symbols coded with one set of tables before new ones are sent.
    uint32_t tableSymbols = 0x8000;
};

struct RarArchiveSpec {
    // Members after the first continue the first one's packed stream.
    bool solid = false;
    // 64 KiB to 1 MiB, a power of two: the header's dictionary size and the farthest match.
    uint32_t dictionarySize = 1u << 20;
};

// The archive's bytes, or the one reason it cannot be written: a dictionary size, channel count
// or table size out of range, a name empty or too long, a member (or its packed bytes) of 4 GiB
// or more, a solid stream of 4 GiB or more, or a stored member in a solid archive (its bytes would
// not pass through the shared window). When stats is given it gets one record per member.
RarWriteResult writeRarArchive(const RarArchiveSpec& archive,
                               const std::vector<RarMemberSpec>& members,
                               std::vector<RarPackStats>* stats = nullptr);
