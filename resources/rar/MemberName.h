#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rar {

// The member name a file header stores, as UTF-8 where the archive says how. Without the Unicode
// flag the bytes are kept as stored (up to a zero byte). With it, a zero byte separates a plain
// name from a compact Unicode form that borrows bytes from it; with no zero byte the whole field is
// already UTF-8.
std::string decodeMemberName(const uint8_t* stored, size_t size, bool unicode);

// Equal after upper-casing ASCII letters, with "/" and "\" as one character.
bool namesMatch(const std::string& a, const std::string& b);

// A hash of the name that names which match share: the keyed nameHash of the compared characters.
uint32_t matchHash(const std::string& name);

}  // namespace rar
