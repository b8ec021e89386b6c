#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A crafted archive for the tests and the benchmarks: a solid RAR 2.x archive of count members
// of memberSize zero bytes each, packed by the 2.0 method, so that a stream of count * memberSize
// bytes hides behind about 170 bytes a member. Reading such a stream out of order is where a
// reader that decodes from the stream's start again pays most.
//
// It is what writeRarArchive makes of those members, byte for byte, without the writer holding
// the whole stream: the writer packs the first four, and from the third on every member packs to
// the same bytes, so the rest are the third's block under their own names. Empty when count is
// not 4 to 99,999 or the packing does not repeat so for this memberSize.
std::vector<uint8_t> writeLongSolidStream(int count, uint32_t memberSize);

// The name of member index in it: "m" and five digits.
std::string longSolidStreamMemberName(int index);
