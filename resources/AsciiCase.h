#pragma once

#include <string>

// Case folding of ASCII letters only, whatever the locale: archive member names and file
// extensions compare the same on every machine, and bytes of UTF-8 sequences are never touched.
inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiLowered(std::string text) {
    for (char& c : text) {
        c = asciiLower(c);
    }
    return text;
}
