/*
 * Makes ZIP archives by running shell commands and Python scripts in a test's temporary folder,
 * then asks unzip for the names and bytes to compare with. Other functions work on archive bytes
 * held in a vector: centralHeaderOf gives the offset of a member's directory header, and get32,
 * put16 and put32 read or patch fields counted from it. Every path that reaches a shell is quoted
 * first.
 */
#include "ZipTestArchives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

}  // namespace

void runIn(const TempDir& dir, const std::string& command) {
    // The braces keep a whole list such as "a && b; c" behind the cd, so none of it runs elsewhere
    // when the cd fails.
    CommandResult result =
        runCommand("cd " + shellQuoted(dir.path()) + " && { " + command + " ; }");
    // A fatal assertion leaves only this function; a caller that must stop has to test
    // HasFatalFailure itself.
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

void runPython(const TempDir& dir, const std::string& script) {
    writeFileText(dir.file("make.py"), script);
    runIn(dir, "python3 make.py");
}

std::vector<std::string> unzipNames(const std::string& archive) {
    CommandResult result = runCommand("unzip -Z1 " + shellQuoted(archive));
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
    }
    return names;
}

std::string unzipBytes(const std::string& archive, const std::string& member) {
    // unzip treats its member argument as a pattern; escape the pattern characters.
    std::string pattern;
    for (char c : member) {
        if (std::strchr("[]*?\\", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return runCommand("unzip -p " + shellQuoted(archive) + " " + shellQuoted(pattern)).output;
}

size_t centralHeaderOf(const std::vector<uint8_t>& archive, const std::string& name) {
    // The name follows 46 fixed bytes, so the bound keeps both inside the vector. Comparing the
    // length too stops "data" from matching "data.bin".
    for (size_t i = 0; i + 46 + name.size() <= archive.size(); ++i) {
        if (get32(archive, i) == 0x02014B50 &&
            (archive[i + 28] | archive[i + 29] << 8) == static_cast<int>(name.size()) &&
            std::memcmp(archive.data() + i + 46, name.data(), name.size()) == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no central header for " << name;
    return 0;
}

void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, as ZIP stores numbers: 0x12345678 becomes 78 56 34 12. The four bytes must
// already exist.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    put16(bytes, offset, static_cast<uint16_t>(value));
    put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}
