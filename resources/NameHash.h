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

// nameHash of the bytes fold gives for each byte of name (a lookup key: case and separators
// folded), gathered on the stack for names of a usual length, so a lookup allocates nothing.
template <typename Fold>
uint64_t foldedNameHash(std::string_view name, Fold fold) {
    constexpr size_t onStack = 256;
    char gathered[onStack];
    std::string longer;
    char* key = gathered;
    if (name.size() > onStack) {
        longer.resize(name.size());
        key = longer.data();
    }
    for (size_t i = 0; i < name.size(); ++i) {
        key[i] = fold(name[i]);
    }
    return nameHash(std::string_view(key, name.size()));
}
