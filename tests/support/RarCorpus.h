#pragma once

// The RAR part of the test corpus: the archives in corpus/rar (and its v29 folder), the 5.0
// archives in corpus/rar5, and what their EXPECTED files say each must give.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"

struct RarExpectation {
    // "ok", "null" or "refuse"; the 5.0 folder adds "link" (null, or the bytes of the member the
    // link names) and "hostile" (damaged beyond listing: any result, reached cleanly).
    std::string expect;
    std::string sha256;
    uint64_t size = 0;
    std::string archive;
    // As an independent extractor decoded it, with "/" between folders; "-" for a refused archive.
    std::string member;
};

// The folder of the archives.
inline std::string rarCorpusDir(const std::string& subfolder = "") {
    return corpusDir() + "/rar" + (subfolder.empty() ? "" : "/" + subfolder);
}

// The folder of the RAR 5.0 archives.
inline std::string rar5CorpusDir() {
    return corpusDir() + "/rar5";
}

// Every folder of RAR archives the corpus has: 2.x, 2.9 and 5.0.
inline std::vector<std::string> rarCorpusFolders() {
    return {rarCorpusDir(), rarCorpusDir("v29"), rar5CorpusDir()};
}

// Every line of the folder's EXPECTED; fields are parted by two spaces, names hold single ones.
inline std::vector<RarExpectation> readRarExpectations(const std::string& folder) {
    std::vector<RarExpectation> lines;
    std::ifstream in(folder + "/EXPECTED");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        for (size_t at = 0; at <= line.size();) {
            size_t gap = line.find("  ", at);
            if (gap == std::string::npos) {
                gap = line.size();
            }
            fields.push_back(line.substr(at, gap - at));
            at = line.find_first_not_of(' ', gap);
            if (at == std::string::npos) {
                break;
            }
        }
        if (fields.size() < 5) {
            continue;
        }
        RarExpectation e;
        e.expect = fields[0];
        e.sha256 = fields[1];
        e.size = fields[2] == "-" ? 0 : std::stoull(fields[2]);
        e.archive = fields[3];
        e.member = fields[4];
        lines.push_back(e);
    }
    return lines;
}

// The names of the archives the lines speak of, each once, in order of first mention.
inline std::vector<std::string> rarArchivesOf(const std::vector<RarExpectation>& lines) {
    std::vector<std::string> archives;
    for (const RarExpectation& e : lines) {
        bool seen = false;
        for (const std::string& a : archives) {
            seen = seen || a == e.archive;
        }
        if (!seen) {
            archives.push_back(e.archive);
        }
    }
    return archives;
}

// The other spelling every member must answer to: ASCII letters upper-cased, "\" for "/".
inline std::string otherSpelling(const std::string& name) {
    std::string other = name;
    for (char& c : other) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c == '/') {
            c = '\\';
        }
    }
    return other;
}

// sha256sum's digest of the bytes.
inline std::string sha256Of(const uint8_t* bytes, size_t size) {
    TempDir dir;
    writeFileBytes(dir.file("bytes"), std::vector<uint8_t>(bytes, bytes + size));
    const std::string digest = runCommand("sha256sum " + dir.file("bytes")).output;
    return digest.substr(0, digest.find(' '));
}

// The name in single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}
