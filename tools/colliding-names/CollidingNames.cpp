#include "tools/colliding-names/CollidingNames.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// The free characters of a RAR name: 32 that ASCII case folding leaves alone, five bits each.
constexpr char rarAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr int rarAlphabetSize = 32;
constexpr int rarPairs = rarAlphabetSize * rarAlphabetSize;
constexpr uint32_t rarMask = (uint32_t{1} << collidingRarBits) - 1;
// The low bits every colliding RAR name hashes to; any value serves.
constexpr uint32_t rarTarget = 0x15A5A & rarMask;
constexpr char rarTail[] = ".txt";

constexpr uint32_t fnvBasis = 2166136261u;
constexpr uint32_t fnvPrime = 16777619u;

// An odd number's inverse modulo 2^32: each Newton step doubles the low bits that are right, from
// the three that odd * odd = 1 (mod 8) gives.
constexpr uint32_t inverseOf(uint32_t odd) {
    uint32_t inverse = odd;
    for (int step = 0; step < 4; ++step) {
        inverse *= 2 - odd * inverse;
    }
    return inverse;
}

constexpr uint32_t fnvPrimeInverse = inverseOf(fnvPrime);
static_assert(fnvPrime * fnvPrimeInverse == 1, "the FNV prime's inverse");

uint8_t rarMatchKey(char c) {
    if (c == '\\') {
        return '/';
    }
    return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

uint32_t fnvStep(uint32_t hash, char c) {
    return (hash ^ rarMatchKey(c)) * fnvPrime;
}

// The state before fnvStep(hash, c). A product's low bits depend only on its factors' low bits,
// so undoing steps on the masked bits alone is exact there.
uint32_t fnvUnstep(uint32_t hash, char c) {
    return (hash * fnvPrimeInverse) ^ rarMatchKey(c);
}

std::string rarPrefix(size_t index) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Data/Sub%02zu/Member%07zu-", index % 50, index);
    return prefix;
}

// Meet in the middle: for each masked state that the last two free characters can start from,
// the pair (as first * 32 + second) that takes it through the tail to the target; -1 for none.
std::vector<int16_t> rarFinishes() {
    uint32_t beforeTail = rarTarget;
    for (size_t i = sizeof rarTail - 1; i > 0; --i) {
        beforeTail = fnvUnstep(beforeTail, rarTail[i - 1]);
    }
    std::vector<int16_t> finishes(size_t{1} << collidingRarBits, -1);
    for (int pair = 0; pair < rarPairs; ++pair) {
        const uint32_t start = fnvUnstep(fnvUnstep(beforeTail, rarAlphabet[pair % rarAlphabetSize]),
                                         rarAlphabet[pair / rarAlphabetSize]) &
                               rarMask;
        if (finishes[start] < 0) {
            finishes[start] = static_cast<int16_t>(pair);
        }
    }
    return finishes;
}

void appendPair(std::string& name, int pair) {
    name += rarAlphabet[pair / rarAlphabetSize];
    name += rarAlphabet[pair % rarAlphabetSize];
}

// The first two free characters after the prefix whose state the finishes take to the target;
// with those and the finish, the name collides. False when no pair of the 1,024 reaches one.
bool completeCollidingRarName(std::string& name, const std::vector<int16_t>& finishes) {
    const uint32_t afterPrefix = formerRarNameHash(name);
    for (int pair = 0; pair < rarPairs; ++pair) {
        const uint32_t state = fnvStep(fnvStep(afterPrefix, rarAlphabet[pair / rarAlphabetSize]),
                                       rarAlphabet[pair % rarAlphabetSize]);
        const int16_t finish = finishes[state & rarMask];
        if (finish >= 0) {
            appendPair(name, pair);
            appendPair(name, finish);
            name += rarTail;
            return true;
        }
    }
    return false;
}

uint32_t mixed(size_t index) {
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// libstdc++'s _Hash_bytes on a 64-bit machine, which std::hash<std::string> calls with this seed:
// eight bytes at a time, each block mixed and folded in, then the tail and a final mix. Every
// step can be undone, so the block before the tail can be chosen to reach any state.
constexpr uint64_t murmurMultiplier = 0xC6A4A7935BD1E995u;
constexpr uint64_t stringHashSeed = 0xC70F6907u;
constexpr uint64_t murmurInverse = [] {
    uint64_t inverse = murmurMultiplier;
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - murmurMultiplier * inverse;
    }
    return inverse;
}();
static_assert(murmurMultiplier * murmurInverse == 1, "the multiplier's inverse");

// Its own inverse: the shift is more than half the width.
uint64_t shiftMix(uint64_t value) {
    return value ^ (value >> 47);
}

uint64_t littleEndian(const char* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[i - 1]);
    }
    return value;
}

uint64_t withBlock(uint64_t hash, uint64_t block) {
    return (hash ^ shiftMix(block * murmurMultiplier) * murmurMultiplier) * murmurMultiplier;
}

// The block that takes hash to target.
uint64_t blockReaching(uint64_t hash, uint64_t target) {
    return shiftMix(((target * murmurInverse) ^ hash) * murmurInverse) * murmurInverse;
}

uint64_t murmurOf(const std::string& bytes) {
    const size_t whole = bytes.size() & ~size_t{7};
    uint64_t hash = stringHashSeed ^ (bytes.size() * murmurMultiplier);
    for (size_t at = 0; at < whole; at += 8) {
        hash = withBlock(hash, littleEndian(bytes.data() + at, 8));
    }
    if (whole < bytes.size()) {
        hash = (hash ^ littleEndian(bytes.data() + whole, bytes.size() - whole)) * murmurMultiplier;
    }
    return shiftMix(shiftMix(hash) * murmurMultiplier);
}

constexpr size_t zipPrefixSize = 32;
constexpr char zipTail[] = ".txt";
constexpr size_t zipNameSize = zipPrefixSize + 8 + sizeof zipTail - 1;
// The state after the free block of every colliding ZIP name; any value serves.
constexpr uint64_t zipTarget = 0x0123456789ABCDEFu;
constexpr int zipTries = 10000;

std::string zipPrefix(size_t index, int attempt) {
    char prefix[zipPrefixSize + 1];
    std::snprintf(prefix, sizeof prefix, "data/sub%02zu/member%07zu-try%04d", index % 50, index,
                  attempt);
    return prefix;
}

// A byte every index takes as it is: no capital to lower, no separator, no control character,
// and no "=" that would end the name in a NAME=PATH list.
bool isFreeByte(uint8_t byte) {
    if (byte >= 0x80) {
        return true;
    }
    return byte >= 0x20 && byte < 0x7F && !(byte >= 'A' && byte <= 'Z') && byte != '/' &&
           byte != '\\' && byte != '=';
}

// The name of index with the free block that makes its hash the target, trying further prefixes
// while the block holds a byte that is not free (about one block in nine is all free).
bool collidingZipName(size_t index, std::string& name) {
    for (int attempt = 0; attempt < zipTries; ++attempt) {
        name = zipPrefix(index, attempt);
        uint64_t hash = stringHashSeed ^ (zipNameSize * murmurMultiplier);
        for (size_t at = 0; at < zipPrefixSize; at += 8) {
            hash = withBlock(hash, littleEndian(name.data() + at, 8));
        }
        const uint64_t block = blockReaching(hash, zipTarget);
        bool allFree = true;
        for (int shift = 0; shift < 64 && allFree; shift += 8) {
            allFree = isFreeByte(static_cast<uint8_t>(block >> shift));
        }
        if (allFree) {
            for (int shift = 0; shift < 64; shift += 8) {
                name += static_cast<char>(block >> shift);
            }
            name += zipTail;
            return true;
        }
    }
    return false;
}

std::string plainZipName(size_t index) {
    char block[9];
    std::snprintf(block, sizeof block, "%08x", mixed(index));
    return zipPrefix(index, 0) + block + zipTail;
}

}  // namespace

uint32_t formerRarNameHash(std::string_view name) {
    uint32_t hash = fnvBasis;
    for (const char c : name) {
        hash = fnvStep(hash, c);
    }
    return hash;
}

std::vector<std::string> rarIndexNames(size_t count, NameKind kind) {
    std::vector<std::string> names;
    names.reserve(count);
    const std::vector<int16_t> finishes =
        kind == NameKind::colliding ? rarFinishes() : std::vector<int16_t>();
    for (size_t index = 0; names.size() < count; ++index) {
        std::string name = rarPrefix(index);
        if (kind == NameKind::plain) {
            const uint32_t chosen = mixed(index);
            appendPair(name, static_cast<int>(chosen % rarPairs));
            appendPair(name, static_cast<int>(chosen / rarPairs % rarPairs));
            names.push_back(name + rarTail);
        } else if (completeCollidingRarName(name, finishes)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> zipIndexNames(size_t count, NameKind kind) {
    std::vector<std::string> names;
    names.reserve(count);
    std::string name;
    for (size_t index = 0; names.size() < count; ++index) {
        if (kind == NameKind::plain) {
            names.push_back(plainZipName(index));
        } else if (collidingZipName(index, name)) {
            names.push_back(name);
        }
    }
    // The names collide only where the standard library hashes as the steps above undo.
    const std::hash<std::string> standard;
    const bool collide = names.empty() || (murmurOf(names.front()) == standard(names.front()) &&
                                           standard(names.back()) == standard(names.front()));
    return kind == NameKind::plain || collide ? names : std::vector<std::string>();
}
