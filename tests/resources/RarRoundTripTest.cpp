// Archives written by the test RAR writer, first checked by unar (every member's CRC and bytes),
// then read back through addRarSource and loadResource. They cover what the corpus of archives
// made by the RAR archiver lacks: empty and one-byte members, a member of exactly the largest
// dictionary, several megabytes, many members in one solid stream, and every code of the 2.0
// method. The source list is per process and CTest runs each test in its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarWriter.h"

namespace {

// ---- natural-ish contents, each from its own seed ----

enum class Content {
    text,     // words of a small vocabulary, the common ones far more often
    records,  // fixed-width lines that differ in a few places: the old distances get reused
    noise,
    mixture,  // runs of the three, some repeated from far back
    audio,    // interleaved 8-bit channels of slow waves and a little hiss
    twice,    // noise, then the same noise again: matches exactly its size back
    skewed,   // bytes whose counts follow the Fibonacci numbers: the longest codes
    echoes,   // noise with copies from exactly each distance where match lengths change
};

std::string word(uint32_t index) {
    static const char* const syllables[] = {"ka", "lo",  "mer", "ti", "sun", "da", "re",  "vo",
                                            "en", "qua", "pil", "or", "ba",  "ne", "sto", "ix"};
    std::string result;
    do {
        result += syllables[index % 16];
        index /= 16;
    } while (index > 0);
    return result;
}

void appendText(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    size_t column = 0;
    while (out.size() < size) {
        const uint32_t a = random() % 64;
        const uint32_t b = random() % 64;
        std::string w = word(a * b / 8);
        if (random() % 9 == 0) {
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        }
        w += random() % 11 == 0 ? ". " : " ";
        column += w.size();
        if (column > 72) {
            w += "\n";
            column = 0;
        }
        out.insert(out.end(), w.begin(), w.end());
    }
}

void appendRecords(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    static const char* const states[] = {"ok", "ok", "ok", "warm", "fault"};
    uint32_t id = random() % 100000;
    double level = 20.0;
    char line[96];
    while (out.size() < size) {
        level += static_cast<int>(random() % 201 - 100) / 100.0;
        const int length =
            std::snprintf(line, sizeof line, "%07u;sensor-%02u;%+09.3f;%-5s;checked\n", ++id,
                          static_cast<unsigned>(random() % 4), level, states[random() % 5]);
        out.insert(out.end(), line, line + length);
    }
}

void appendNoise(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    while (out.size() < size) {
        out.push_back(static_cast<uint8_t>(random()));
    }
}

void appendMixture(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    while (out.size() < size) {
        const size_t run = std::min(size, out.size() + 1024 + random() % 16384);
        const uint32_t pick = random() % 8;
        if (pick < 4) {
            appendText(out, run, random);
        } else if (pick < 6) {
            appendRecords(out, run, random);
        } else if (pick < 7 || out.size() < 65536) {
            appendNoise(out, run, random);
        } else {
            // A passage seen long before, as archives of related files have.
            const size_t from = random() % (out.size() - 32768);
            const size_t length = std::min<size_t>(run - out.size(), 32768);
            for (size_t i = 0; i < length; ++i) {
                out.push_back(out[from + i]);
            }
        }
    }
    out.resize(size);
}

void appendAudio(std::vector<uint8_t>& out, size_t size, int channels, std::mt19937& random) {
    for (size_t i = 0; out.size() < size; ++i) {
        const int channel = static_cast<int>(i % static_cast<size_t>(channels));
        // One time step per frame of all channels.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const double t = static_cast<double>(i / static_cast<size_t>(channels));
        const double wave = 90 * std::sin(t * 0.013 * (channel + 1)) +
                            20 * std::sin(t * 0.17 + channel) + static_cast<double>(random() % 7) -
                            3;
        out.push_back(static_cast<uint8_t>(128 + static_cast<int>(wave)));
    }
}

// Every other byte is noise from the upper half of the byte values, which keeps matches out, so
// the skewed bytes (all below 128) reach the tables as literals: the rarest would want codes
// longer than the 15 bits allowed.
void appendSkewed(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    std::vector<uint8_t> pool;
    uint32_t a = 1;
    uint32_t b = 1;
    for (int symbol = 0; symbol < 24 && pool.size() < size / 2; ++symbol) {
        pool.insert(pool.end(), a, static_cast<uint8_t>('A' + symbol));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(pool.begin(), pool.end(), random);
    for (size_t i = 0; out.size() < size; ++i) {
        out.push_back(pool[i % pool.size()]);
        out.push_back(static_cast<uint8_t>(128 + random() % 128));
    }
}

// A megabyte of noise, then for each distance on and around the thresholds where a match's length
// gains a byte, copies from exactly that far back, a noise byte between them: a new distance, its
// repeat with another length (codes 257-260) and with the same length (code 256).
void appendEchoes(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    static const uint32_t distances[] = {0xFF,    0x100,   0x101,   0x1FFF,  0x2000,  0x2001,
                                         0x3FFFF, 0x40000, 0x40001, 0xFFFFF, 0x100000};
    appendNoise(out, std::min<size_t>(size, 0x100000), random);
    for (size_t round = 0; out.size() < size; ++round) {
        const uint32_t distance = distances[round % std::size(distances)];
        for (uint32_t length : {24u, 19u, 19u}) {
            for (uint32_t i = 0; i < length; ++i) {
                out.push_back(out[out.size() - distance]);
            }
            out.push_back(static_cast<uint8_t>(random()));
        }
        appendNoise(out, out.size() + 40, random);
    }
}

std::vector<uint8_t> contentOf(Content content, size_t size, int channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    switch (content) {
        case Content::text:
            appendText(out, size, random);
            break;
        case Content::records:
            appendRecords(out, size, random);
            break;
        case Content::noise:
            appendNoise(out, size, random);
            break;
        case Content::mixture:
            appendMixture(out, size, random);
            break;
        case Content::audio:
            appendAudio(out, size, channels, random);
            break;
        case Content::twice:
            appendNoise(out, size / 2, random);
            out.insert(out.end(), out.begin(), out.end());
            break;
        case Content::skewed:
            appendSkewed(out, size, random);
            break;
        case Content::echoes:
            appendEchoes(out, size, random);
            break;
    }
    out.resize(size);
    return out;
}

// ---- the cases ----

// What a case must make the writer use, so its round trip really covers it.
namespace exercise {
constexpr unsigned literals = 1 << 0;
constexpr unsigned matches = 1 << 1;
constexpr unsigned repeatLast = 1 << 2;
constexpr unsigned oldDistances = 1 << 3;
constexpr unsigned shortMatches = 1 << 4;
constexpr unsigned tableChange = 1 << 5;    // new tables inside a member
constexpr unsigned carriedTables = 1 << 6;  // a solid member coded with the previous one's tables
constexpr unsigned audioBlocks = 1 << 7;
constexpr unsigned longestCodes = 1 << 8;   // 15-bit codes
constexpr unsigned farthestMatch = 1 << 9;  // a distance of the whole 1 MiB dictionary
constexpr unsigned allLzCodes = literals | matches | repeatLast | oldDistances | shortMatches;
}  // namespace exercise

struct MemberCase {
    std::string name;
    Content content;
    size_t size;
    RarPacking packing = RarPacking::normal;
    int audioChannels = 0;
    uint32_t tableSymbols = 0x8000;
};

struct ArchiveCase {
    const char* name;
    bool solid;
    uint32_t dictionarySize;
    std::vector<MemberCase> members;
    unsigned exercises;
};

constexpr uint32_t mebibyte = 0x100000;

std::vector<MemberCase> manySmallMembers() {
    std::vector<MemberCase> members;
    for (int i = 0; i < 120; ++i) {
        const Content content = i % 3 == 2 ? Content::records : Content::text;
        // Some tiny ones, which the tables of the member before serve best.
        const size_t size = i % 5 == 4 ? 3 + i % 17 : 200 + static_cast<size_t>(i) * 37;
        members.push_back({"notes\\part" + std::to_string(i) + ".txt", content, size});
    }
    // An empty member last: unar loses its place in a solid stream after an empty member.
    members.push_back({"notes\\empty.txt", Content::text, 0});
    return members;
}

const std::vector<ArchiveCase>& archiveCases() {
    using namespace exercise;
    static const std::vector<ArchiveCase> cases = {
        {"Stored",
         false,
         mebibyte,
         {{"empty.bin", Content::noise, 0, RarPacking::stored},
          {"one.bin", Content::noise, 1, RarPacking::stored},
          {"docs\\readme.txt", Content::text, 20000, RarPacking::stored},
          {"window.bin", Content::noise, mebibyte, RarPacking::stored}},
         0},
        {"PackedSizes",
         false,
         mebibyte,
         {{"empty.txt", Content::text, 0},
          {"one.txt", Content::text, 1},
          {"two.txt", Content::text, 2},
          {"short.txt", Content::text, 300},
          {"window.bin", Content::mixture, mebibyte}},
         allLzCodes},
        {"EveryLzCode",
         false,
         mebibyte,
         {{"records.csv", Content::records, 200000}, {"mixture.bin", Content::mixture, 400000}},
         allLzCodes},
        {"TableChangesInsideMember",
         false,
         mebibyte,
         {{"text.txt", Content::text, 300000, RarPacking::normal, 0, 1000},
          {"mixture.bin", Content::mixture, 300000, RarPacking::normal, 0, 5000}},
         allLzCodes | tableChange},
        {"SeveralMegabytes",
         false,
         mebibyte,
         {{"large.bin", Content::mixture, 6 * mebibyte, RarPacking::best}},
         allLzCodes | tableChange},
        {"MatchesTheWholeDictionary",
         false,
         mebibyte,
         {{"twice.bin", Content::twice, 2 * mebibyte, RarPacking::best}},
         matches | farthestMatch},
        {"DistanceThresholds",
         false,
         mebibyte,
         {{"echoes.bin", Content::echoes, mebibyte + 40000, RarPacking::best}},
         matches | repeatLast | oldDistances | farthestMatch},
        {"SmallestDictionary",
         false,
         0x10000,
         {{"mixture.bin", Content::mixture, 500000}},
         allLzCodes},
        {"LongestCodes",
         false,
         mebibyte,
         {{"skewed.txt", Content::skewed, 200000, RarPacking::normal, 0, 0x100000}},
         literals | longestCodes},
        {"Solid",
         true,
         mebibyte,
         {{"first.txt", Content::text, 100000},
          {"second.csv", Content::records, 80000},
          {"third.txt", Content::text, 3000},
          {"one.txt", Content::text, 1},
          {"fourth.bin", Content::mixture, 700000, RarPacking::best},
          {"fifth.txt", Content::text, 2000}},
         allLzCodes | carriedTables | tableChange},
        {"SolidManyMembers", true, mebibyte, manySmallMembers(), allLzCodes | carriedTables},
        {"Audio",
         false,
         mebibyte,
         {{"mono.raw", Content::audio, 60000, RarPacking::normal, 1},
          {"stereo.raw", Content::audio, 120000, RarPacking::normal, 2, 7000},
          {"three.raw", Content::audio, 90000, RarPacking::best, 3},
          {"four.raw", Content::audio, 200000, RarPacking::normal, 4, 50000},
          // Noise drives the predictor's weights to both ends of their range.
          {"hiss.raw", Content::noise, 150000, RarPacking::normal, 3},
          {"empty.raw", Content::audio, 0, RarPacking::normal, 2},
          {"one.raw", Content::audio, 1, RarPacking::normal, 3}},
         audioBlocks | tableChange},
        {"SolidAudioBetweenLz",
         true,
         mebibyte,
         {{"intro.txt", Content::text, 50000},
          {"left-right.raw", Content::audio, 100000, RarPacking::normal, 2, 30000},
          {"log.csv", Content::records, 60000},
          {"quad.raw", Content::audio, 80000, RarPacking::normal, 4},
          {"mono.raw", Content::audio, 40000, RarPacking::normal, 1},
          {"quad-again.raw", Content::audio, 30000, RarPacking::normal, 4},
          {"outro.txt", Content::text, 20000}},
         allLzCodes | audioBlocks | tableChange},
    };
    return cases;
}

// ---- checks ----

std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

unsigned exercisedBy(const std::vector<RarPackStats>& stats) {
    using namespace exercise;
    unsigned seen = 0;
    auto mark = [&](bool happened, unsigned what) { seen |= happened ? what : 0u; };
    for (const RarPackStats& member : stats) {
        mark(member.literals > 0, literals);
        mark(member.matches > 0, matches);
        mark(member.repeatLast > 0, repeatLast);
        mark(member.oldDistances > 0, oldDistances);
        mark(member.shortMatches > 0, shortMatches);
        mark(member.tableChanges > 0, tableChange);
        mark(member.tablesCarriedOver, carriedTables);
        mark(member.audioBytes > 0, audioBlocks);
        mark(member.longestCode == 15, longestCodes);
        mark(member.farthestDistance == mebibyte, farthestMatch);
    }
    return seen;
}

// unar must find every member's CRC right and extract exactly the bytes written, before the
// archive is any evidence about our decoder.
void expectUnarAccepts(const std::string& archive, const std::vector<RarMemberSpec>& members) {
    const CommandResult listing = runCommand("lsar -t " + shellQuoted(archive) + " 2>&1");
    ASSERT_EQ(listing.status, 0) << listing.output;
    ASSERT_NE(listing.output.find(std::to_string(members.size()) + " passed, 0 failed."),
              std::string::npos)
        << listing.output;

    std::string indexes;
    std::string expected;
    for (size_t i = 0; i < members.size(); ++i) {
        indexes += " " + std::to_string(i);
        expected.append(members[i].bytes.begin(), members[i].bytes.end());
    }
    const CommandResult extracted =
        runCommand("unar -q -o - -i " + shellQuoted(archive) + indexes + " 2>/dev/null");
    ASSERT_EQ(extracted.status, 0);
    ASSERT_EQ(extracted.output.size(), expected.size());
    ASSERT_TRUE(extracted.output == expected) << "unar extracts other bytes than were written";
}

// Test names show the case's name, not its bytes.
void PrintTo(const ArchiveCase& archiveCase, std::ostream* out) {
    *out << archiveCase.name;
}

class RarRoundTrip : public testing::TestWithParam<ArchiveCase> {};

TEST_P(RarRoundTrip, UnarAndOurDecoderGiveTheMembersBack) {
    const ArchiveCase& archiveCase = GetParam();
    std::vector<RarMemberSpec> members;
    for (size_t i = 0; i < archiveCase.members.size(); ++i) {
        const MemberCase& member = archiveCase.members[i];
        RarMemberSpec spec;
        spec.name = member.name;
        spec.bytes = contentOf(member.content, member.size, std::max(member.audioChannels, 1),
                               static_cast<uint32_t>(i + 1));
        spec.packing = member.packing;
        spec.audioChannels = member.audioChannels;
        spec.tableSymbols = member.tableSymbols;
        members.push_back(std::move(spec));
    }
    RarArchiveSpec spec;
    spec.solid = archiveCase.solid;
    spec.dictionarySize = archiveCase.dictionarySize;
    std::vector<RarPackStats> stats;
    const RarWriteResult written = writeRarArchive(spec, members, &stats);
    ASSERT_EQ(written.refusal, "");
    const std::vector<uint8_t>& archive = written.bytes;
    EXPECT_EQ(exercisedBy(stats) & archiveCase.exercises, archiveCase.exercises)
        << "the data no longer makes the writer use every code the case is about";
    for (const RarPackStats& member : stats) {
        EXPECT_LE(member.farthestDistance, archiveCase.dictionarySize);
    }

    TempDir dir;
    const std::string path = dir.file(std::string(archiveCase.name) + ".rar");
    writeFileBytes(path, archive);
    ASSERT_NO_FATAL_FAILURE(expectUnarAccepts(path, members));

    ASSERT_TRUE(addRarSource(path.c_str()));
    // Later members first: in a solid archive each request decodes the stream from its start.
    for (size_t i = members.size(); i-- > 0;) {
        SCOPED_TRACE(members[i].name);
        std::unique_ptr<FileData> file(loadResource(members[i].name.c_str()));
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->isOk());
        ASSERT_EQ(static_cast<size_t>(file->getLength()), members[i].bytes.size());
        EXPECT_TRUE(std::equal(members[i].bytes.begin(), members[i].bytes.end(), file->data))
            << "our decoder gives other bytes than unar";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RarRoundTrip, testing::ValuesIn(archiveCases()),
                         [](const testing::TestParamInfo<ArchiveCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
