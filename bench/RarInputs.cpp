/*
 * Derives member names and contents from an index, writes the contents to numbered files and pairs
 * each name with its path in a NAME=PATH list, which readRarListNames parses back. The kind of a
 * member follows index modulo 4, and the extension table in rarMemberName and the switch in
 * rarMemberBytes must keep the same order. The directory dir has to exist already, since only the
 * folder below it is created.
 */
#include "bench/RarInputs.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "bench/Prose.h"

namespace {

// An xorshift step. Zero maps to zero, so a state must start nonzero to give a sequence.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Rows of the picture from a place the index picks: RGB, as a raw texture holds it.
void appendPictureRows(std::vector<uint8_t>& bytes, size_t size, const Picture& picture,
                       uint32_t& state) {
    // The picture needs at least one pixel, as the count is used as a divisor.
    const size_t pixels = picture.rgba.size() / 4;
    size_t at = nextRandom(state) % pixels;
    while (bytes.size() < size) {
        // Wraps to the first pixel after the last, so a small picture can fill any size. The
        // fourth byte of each pixel, alpha, is left out.
        const uint8_t* p = &picture.rgba[4 * (at++ % pixels)];
        bytes.insert(bytes.end(), p, p + 3);
    }
}

// Little-endian records of an id, a slowly moving position and a flag word, like a saved scene.
void appendRecords(std::vector<uint8_t>& bytes, size_t size, uint32_t& state) {
    uint32_t id = nextRandom(state) % 1000;
    int32_t x = 0;
    while (bytes.size() < size) {
        // Each step is from -32 to 31, so x may go negative and is then stored in two's
        // complement.
        x += static_cast<int32_t>(nextRandom(state) % 64) - 32;
        const uint32_t fields[3] = {id++, static_cast<uint32_t>(x), nextRandom(state) & 0x0F0F};
        for (const uint32_t field : fields) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(field >> shift));
            }
        }
    }
}

// 16-bit samples of two mixed tones with noise, as a sound effect holds them.
void appendSound(std::vector<uint8_t>& bytes, size_t size, uint32_t& state) {
    const uint32_t a = 40 + nextRandom(state) % 200;
    const uint32_t b = 7 + nextRandom(state) % 30;
    for (uint32_t t = 0; bytes.size() < size; ++t) {
        // The sum lies between -2048 and 2047 + 1023 + 63 = 3133, so it fits a signed 16-bit
        // sample without clipping.
        const int sample = static_cast<int>((t * a) % 4096) - 2048 +
                           static_cast<int>((t * b) % 1024) +
                           static_cast<int>(nextRandom(state) % 64);
        bytes.push_back(static_cast<uint8_t>(sample));
        bytes.push_back(static_cast<uint8_t>(sample >> 8));
    }
}

bool writeFile(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty vector may hand over a null pointer, so nothing is written for size 0 and the empty
    // file counts as a success.
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    // Closing comes first so that it happens after a short write too. Its result counts because
    // buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

std::string rarMemberName(int index) {
    static const char* const kinds[] = {".txt", ".rgb", ".dat", ".pcm"};
    char name[64];
    // Index 53 gives Data\Sub03\Member000053.rgb: 53 % 50 is 3 and 53 % 4 is 1.
    std::snprintf(name, sizeof name, "Data\\Sub%02d\\Member%06d%s", index % 50, index,
                  kinds[index % 4]);
    return name;
}

std::vector<uint8_t> rarMemberBytes(int index, const Picture& picture) {
    uint32_t state = 2463534242u ^ (static_cast<uint32_t>(index) * 2654435761u);
    // The remainder is 0 to 7168, so sizes run from 1024 to 8192 bytes inclusive.
    const size_t size = 1024 + nextRandom(state) % (7 * 1024 + 1);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 16);
    switch (index % 4) {
        case 0: {
            const std::string text = prose(size, static_cast<uint32_t>(index));
            bytes.assign(text.begin(), text.end());
            break;
        }
        case 1:
            appendPictureRows(bytes, size, picture, state);
            break;
        case 2:
            appendRecords(bytes, size, state);
            break;
        default:
            appendSound(bytes, size, state);
            break;
    }
    // The generators append whole pixels, records or samples and can pass size, a 12-byte record
    // by up to 11 bytes. The cut makes the length exact, and the reserve covers the excess.
    bytes.resize(size);
    return bytes;
}

bool writeRarReadAllInputs(const std::string& dir, const std::string& folder,
                           const std::string& list, int count, const Picture& picture) {
    // The result is ignored because the folder may be there from an earlier run. If it could not
    // be made, opening the first member file fails.
    mkdir((dir + "/" + folder).c_str(), 0755);
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const std::string file = folder + "/" + std::to_string(i);
        const std::vector<uint8_t> bytes = rarMemberBytes(i, picture);
        if (!writeFile(dir + "/" + file, bytes.data(), bytes.size())) {
            return false;
        }
        lines += rarMemberName(i) + "=" + file + "\n";
    }
    // Written last, so a run that fails on a member does not write a list.
    return writeFile(dir + "/" + list, lines.data(), lines.size());
}

bool writeRarLookupInputs(const std::string& dir, const std::string& lineFile,
                          const std::string& list, int count) {
    const std::string line = prose(56, 1) + "\n";
    std::string lines;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Data\\Sub%02d\\Member%06d.txt", i % 50, i);
        lines += std::string(name) + "=" + lineFile + "\n";
    }
    return writeFile(dir + "/" + lineFile, line.data(), line.size()) &&
           writeFile(dir + "/" + list, lines.data(), lines.size());
}

std::vector<std::string> readRarListNames(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            // Without "=" find returns npos and the whole line becomes the name. A list that
            // cannot be opened gives an empty result.
            names.push_back(line.substr(0, line.find('=')));
        }
    }
    return names;
}
