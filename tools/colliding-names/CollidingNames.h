#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Member names that the name indexes' former hashes could not tell apart, and plain names of the
// same shape beside them, for the tests and benchmarks that hold the indexes to what such names
// cost. Every set is distinct even with ASCII case and "/" against "\" folded, so each name is a
// member of its own; each comes from a fixed rule, so two runs give the same names.

enum class NameKind { plain, colliding };

// The RAR index hashed each name with unkeyed 32-bit FNV-1a over its match key (ASCII upper-cased,
// "\" taken for "/") and probed linearly from the hash's low bits. Colliding names share the low
// collidingRarBits bits of that hash: one slot of a table of up to 2^18 slots, two of one twice
// as large. Shaped "Data/Sub07/Member0012345-K3QV.txt", ASCII.
constexpr int collidingRarBits = 18;
std::vector<std::string> rarIndexNames(size_t count, NameKind kind);

// The former RAR hash itself, for tests that show the names collide.
uint32_t formerRarNameHash(std::string_view name);

// The ZIP source and the Assets index kept names in std::unordered_map with
// std::hash<std::string>, libstdc++'s MurmurHash-based hash of the bytes. Colliding names have one
// and the same 64-bit hash (checked against the standard library in use): they share a bucket at
// every bucket count, and their cached hash codes, equal too, leave a whole string compare to each
// probe. The names hold no ASCII capitals, "\" or "/" past their folders, so the ZIP source's
// lowered key, the Assets spelling and its folded name are all the name itself; 8 of their bytes
// are free, printable ASCII or above 0x7F (so not always UTF-8). Shaped
// "data/sub07/member0012345-try0003" + 8 bytes + ".txt". Empty when the standard library's hash
// is not the one these names were made for.
std::vector<std::string> zipIndexNames(size_t count, NameKind kind);
