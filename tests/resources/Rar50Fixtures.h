#pragma once

// A test-side walk over RAR 5.0 archives, just enough to find each member's packed bytes and
// decode them with the 5.0 method alone, and a check of written archives by unar and bsdtar.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Rar5FixtureMember {
    std::string name;
    uint64_t unpackedSize = 0;
    std::optional<uint32_t> crc;
    int version = 0;  // compression version: 0 for the 5.0 method
    int method = 0;   // 0 stored
    bool solid = false;
    bool directory = false;
    uint64_t dictionarySize = 0;
    size_t dataOffset = 0;
    size_t dataSize = 0;
};

// The file headers up to the end header; false when a header does not parse (the walk trusts the
// header CRCs and checks none).
bool walkRar5(const std::vector<uint8_t>& archive, std::vector<Rar5FixtureMember>& members);

// Each member decoded in order with one window and one Unpack50, solid members going on from the
// stream before; a member that fails (or a stored one) gives nullopt. Stored members pass the
// stream by; another method's member ends it.
std::vector<std::optional<std::vector<uint8_t>>> decodeRar5Members(
    const std::vector<uint8_t>& archive, const std::vector<Rar5FixtureMember>& members);

// Whether unar (and bsdtar, unless left out) list the archive and give exactly these bytes for
// every member, exiting with success; the reason for the first difference otherwise.
struct PeerCheck {
    bool ok;
    std::string reason;
};
PeerCheck checkWithPeers(const std::vector<uint8_t>& archive,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                         bool withBsdtar = true);
