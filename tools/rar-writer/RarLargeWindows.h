#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Crafted RAR 5.0 archives for the tests and the benchmarks, each of members that would need a
// window of hundreds of megabytes or more to decode, hidden in a few kilobytes a member.

// Members of largeWindowMemberSize zero bytes: the size of each member the archives below hold
// but the last of the stream.
constexpr uint64_t largeWindowMemberSize = uint64_t{256} << 20;
constexpr int largeWindowMembers = 16;
// The member after them, and its bytes.
extern const char* const smallMemberName;
extern const char* const smallMemberText;

// A solid archive with a 4 GiB dictionary: largeWindowMembers members of largeWindowMemberSize
// zero bytes, then smallMemberName, all one packed stream, in about 132 KB. A reader that keeps
// the window the stream grew to holds 4 GiB after it gave the small member.
//
// It is what writeRar5Archive would make of those members were it to put them in one group,
// byte for byte: the writer packs the first three big ones and the small one, and from the second
// on each big member packs to the same bytes, so the rest are the second's block under their own
// names. Empty when the packing does not repeat so.
std::vector<uint8_t> writeHugeDictionaryStream();
// Member index of it: "z" and two digits, smallMemberName for the last.
std::string hugeDictionaryMemberName(int index);

// A non-solid archive of one member of largeWindowMemberSize zero bytes: packed with a 4 GiB
// dictionary, or stored, so that its packed bytes are as large as the member.
std::vector<uint8_t> writeLargeNonSolidMember(bool stored = false);
// Its member's name.
extern const char* const largeMemberName;
