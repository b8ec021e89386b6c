#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The hash of every index of archive member names. An archive chooses its names, so an unkeyed
// hash lets its writer pick names that all land in one slot, making each lookup a walk of them
// all. This is SipHash-2-4 (libsodium's crypto_shorthash) under a key drawn at random once per
// process: without the key no one can tell which names collide.
uint64_t nameHash(std::string_view bytes);

// nameHash for the standard unordered containers. Not noexcept, so that libstdc++ keeps each
// key's hash beside it, as it does for std::hash<std::string>: growing the table hashes no name
// again, and a probe compares hashes before names.
struct NameHasher {
    size_t operator()(const std::string& name) const { return nameHash(name); }
};
