#include "resources/NameHash.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using Key = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

// Drawn on the first hash, by whichever thread asks first; the others wait for it.
const Key& processKey() {
    static const Key key = [] {
        // It fails only when the library cannot take its own lock: no key could be drawn then,
        // and hashing under a known one would bring back what the key is there to prevent.
        if (sodium_init() < 0) {
            std::abort();
        }
        Key drawn;
        crypto_shorthash_keygen(drawn.data());
        return drawn;
    }();
    return key;
}

}  // namespace

uint64_t nameHash(std::string_view bytes) {
    unsigned char hash[crypto_shorthash_BYTES];
    crypto_shorthash(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     processKey().data());
    uint64_t value;
    static_assert(sizeof value == sizeof hash, "a 64-bit hash");
    std::memcpy(&value, hash, sizeof value);
    return value;
}
