// The 5.0 packing method on its own: streams from the test writer's packer, first checked by unar
// and bsdtar (both must give every member's bytes), then decoded by Unpack50; the members of the
// corpus's real archives; and damaged streams, which must fail cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Rar50Fixtures.h"
#include "resources/rar/Unpack50.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- contents, each from its own seed ----

Bytes noise(size_t size, std::mt19937& random) {
    Bytes out(size);
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(random());
    }
    return out;
}

Bytes text(size_t size, std::mt19937& random) {
    static const char* const words[] = {"ember", "glow",  "ash",   "spark", "the",  "of",
                                        "kiln",  "coal",  "flame", "and",   "slow", "a",
                                        "heat",  "smoke", "lit",   "cinder"};
    std::string out;
    while (out.size() < size) {
        out += words[random() % 16];
        out += random() % 13 == 0 ? ".\n" : " ";
    }
    out.resize(size);
    return Bytes(out.begin(), out.end());
}

// Fixed-width lines that differ in a few places: the old distances and the last length recur.
Bytes records(size_t size, std::mt19937& random) {
    std::string out;
    unsigned id = random() % 1000;
    char line[64];
    while (out.size() < size) {
        std::snprintf(line, sizeof line, "%06u;probe-%u;%5u;%s\n", ++id,
                      static_cast<unsigned>(random() % 3), static_cast<unsigned>(random() % 40),
                      random() % 4 == 0 ? "warm" : "ok");
        out += line;
    }
    out.resize(size);
    return Bytes(out.begin(), out.end());
}

// Noise with copies from exactly each distance where a match's length gains a byte, and either
// side of it: far matches, their bonuses, and old distances reused with other lengths.
Bytes echoes(size_t size, std::mt19937& random) {
    static const uint32_t distances[] = {0xFF,    0x100,   0x101,   0x1FFF,  0x2000,  0x2001,
                                         0x3FFFF, 0x40000, 0x40001, 0xFFFFF, 0x100000};
    Bytes out = noise(std::min<size_t>(size, 0x100000), random);
    for (size_t round = 0; out.size() < size; ++round) {
        const uint32_t distance = distances[round % std::size(distances)];
        for (uint32_t length : {24u, 19u, 19u, 7u}) {
            for (uint32_t i = 0; i < length; ++i) {
                out.push_back(out[out.size() - distance]);
            }
            out.push_back(static_cast<uint8_t>(random()));
        }
        const Bytes more = noise(40, random);
        out.insert(out.end(), more.begin(), more.end());
    }
    out.resize(size);
    return out;
}

// Runs of text, records and noise, some passages repeated from far back.
Bytes mixture(size_t size, std::mt19937& random) {
    Bytes out;
    while (out.size() < size) {
        const size_t run = 1024 + random() % 32768;
        Bytes part;
        switch (random() % 6) {
            case 0:
            case 1:
                part = text(run, random);
                break;
            case 2:
                part = records(run, random);
                break;
            case 3:
                part = noise(run, random);
                break;
            default:
                if (out.size() > 65536) {
                    const size_t from = random() % (out.size() - 32768);
                    part.assign(out.begin() + static_cast<long>(from),
                                out.begin() + static_cast<long>(from + 32768));
                } else {
                    part = text(run, random);
                }
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(size);
    return out;
}

// Machine code as the x86 filters see it: calls (E8) and jumps (E9) to a few targets, relative to
// where each instruction is, between other bytes.
Bytes x86Code(size_t size, std::mt19937& random) {
    Bytes out;
    const uint32_t targets[] = {0x1000, 0x2400, 0x8000, 0x30000, 0xFFF000};
    while (out.size() + 5 < size) {
        const uint32_t pick = random() % 8;
        if (pick < 3) {
            out.push_back(pick == 0 ? 0xE9 : 0xE8);
            const uint32_t at = static_cast<uint32_t>(out.size());
            // Some calls reach backwards and far beyond the file, as real ones to imports do.
            const uint32_t target =
                random() % 5 == 0 ? 0xFFFFF000u - (random() % 4096) * 16 : targets[random() % 5];
            const uint32_t relative = target - at;
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<uint8_t>(relative >> (8 * i)));
            }
        } else {
            static const uint8_t others[] = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x8B, 0x45, 0xC3};
            out.push_back(others[random() % 8]);
        }
    }
    out.resize(size, 0x90);
    return out;
}

// ARM words: branch-with-link instructions (top byte EB) to a few functions, between others.
Bytes armCode(size_t size, std::mt19937& random) {
    Bytes out;
    const uint32_t functions[] = {0x400, 0x2000, 0x9000, 0x40000};
    while (out.size() + 4 <= size) {
        const uint32_t word = static_cast<uint32_t>(out.size()) / 4;
        uint32_t instruction;
        if (random() % 3 == 0) {
            instruction = 0xEB000000u | ((functions[random() % 4] / 4 - word) & 0xFFFFFF);
        } else {
            instruction = 0xE0000000u | (random() % 0x1000000);
        }
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(instruction >> (8 * i)));
        }
    }
    out.resize(size, 0);
    return out;
}

// Rows of 4-byte little-endian values that grow slowly: what the delta filter is for.
Bytes table(size_t size, std::mt19937& random) {
    Bytes out;
    uint32_t value[3] = {1000, 50000, 7};
    while (out.size() < size) {
        for (uint32_t& v : value) {
            v += random() % 16;
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
    }
    out.resize(size);
    return out;
}

enum class Content { empty, text, records, echoes, mixture, x86, arm, table, twice };

Bytes contentOf(Content content, size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    switch (content) {
        case Content::empty:
            return {};
        case Content::text:
            return text(size, random);
        case Content::records:
            return records(size, random);
        case Content::echoes:
            return echoes(size, random);
        case Content::mixture:
            return mixture(size, random);
        case Content::x86:
            return x86Code(size, random);
        case Content::arm:
            return armCode(size, random);
        case Content::table:
            return table(size, random);
        case Content::twice: {
            // Noise, then the same noise: every match exactly its size back.
            Bytes out = noise(size / 2, random);
            out.insert(out.end(), out.begin(), out.end());
            return out;
        }
    }
    return {};
}

// ---- the cases ----

// What a member's packed stream must have used, so a case really covers what it is named for.
enum Exercise : uint32_t {
    none = 0,
    literals = 1 << 0,
    matches = 1 << 1,
    farMatches = 1 << 2,
    repeatLast = 1 << 3,
    everyOldDistance = 1 << 4,
    deltaFilter = 1 << 5,
    x86Filter = 1 << 6,
    x86JumpsFilter = 1 << 7,
    armFilter = 1 << 8,
    tableChanges = 1 << 9,
    tablesCarriedOver = 1 << 10,
    dictionaryEdge = 1 << 11,
};

struct MemberCase {
    Content content;
    size_t size;
    RarPack50Settings settings = {};
    uint32_t exercise = none;
};

struct Case {
    const char* name;
    uint64_t dictionary;
    bool solid;
    std::vector<MemberCase> members;
    // What at least one of the members must have used.
    uint32_t someMember = none;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

RarPack50Settings withFilters(std::vector<RarFilter50> filters, uint32_t blockSymbols = 0x8000,
                              int chainDepth = 16) {
    RarPack50Settings settings;
    settings.filters = std::move(filters);
    settings.blockSymbols = blockSymbols;
    settings.chainDepth = chainDepth;
    return settings;
}

RarPack50Settings smallBlocks(uint32_t symbols, bool reuse) {
    RarPack50Settings settings;
    settings.blockSymbols = symbols;
    settings.reuseTables = reuse;
    return settings;
}

constexpr uint64_t kiB = 1024;
constexpr uint64_t miB = 1024 * kiB;
constexpr uint64_t bsdtarLargestDictionary = 64 * miB;

// Members of a stream: records, text, empty and short members, code under each filter at an
// offset inside its member, either in the first member only or in every fifth. In a solid archive
// each filtered member after the first starts a solid group (see RarWriter50.h).
std::vector<MemberCase> streamMembers(int count, bool filtersInEach) {
    const MemberCase withFilter[] = {
        {Content::x86, 20000, withFilters({{RarFilter50::x86CallsAndJumps, 1000, 18000, 0, 0}}),
         x86JumpsFilter},
        {Content::arm, 12000, withFilters({{RarFilter50::arm, 400, 11000, 0, 0}}), armFilter},
        {Content::table, 9000, withFilters({{RarFilter50::delta, 8, 8000, 3, 0}}), deltaFilter},
        {Content::x86, 15000, withFilters({{RarFilter50::x86Calls, 0, 15000, 0, 0}}), x86Filter},
    };
    std::vector<MemberCase> members;
    for (int i = 0; i < count; ++i) {
        if (filtersInEach || i == 0) {
            members.push_back(withFilter[static_cast<size_t>(i) % std::size(withFilter)]);
        }
        switch (i % 5) {
            case 0:
                members.push_back({Content::records, 3000 + 500 * static_cast<size_t>(i)});
                break;
            case 1:
                members.push_back({Content::text, 7000});
                break;
            case 2:
                members.push_back({Content::empty, 0});
                break;
            case 3:
                members.push_back({Content::text, 1});
                break;
            default:
                members.push_back({Content::mixture, 30000});
                break;
        }
    }
    return members;
}

const Case cases[] = {
    {"Empty", 128 * kiB, false, {{Content::empty, 0}}},
    {"OneByte", 128 * kiB, false, {{Content::text, 1, {}, literals}}},
    {"Text", 128 * kiB, false, {{Content::text, 100000, {}, literals | matches}}},
    {"Records",
     256 * kiB,
     false,
     {{Content::records, 300000, {}, matches | repeatLast | everyOldDistance}}},
    {"FarMatchesAndTheirBonuses",
     2 * miB,
     false,
     {{Content::echoes, 1400000, {}, farMatches | everyOldDistance | repeatLast}}},
    {"MatchesAtTheDictionaryEdge",
     128 * kiB,
     false,
     {{Content::twice, 256 * kiB, {}, dictionaryEdge}}},
    {"TableChangesBetweenBlocks",
     1 * miB,
     false,
     {{Content::mixture, 600000, smallBlocks(3000, false), tableChanges}}},
    {"BlocksThatKeepTheirTables",
     1 * miB,
     false,
     {{Content::records, 200000, smallBlocks(500, true), matches}}},
    {"DeltaFilter",
     1 * miB,
     false,
     {{Content::table, 200000,
       withFilters({{RarFilter50::delta, 1000, 60000, 12, 0},
                    {RarFilter50::delta, 61000, 30001, 3, 200},
                    {RarFilter50::delta, 100000, 5, 1, 0}}),
       deltaFilter}}},
    {"X86CallFilter",
     1 * miB,
     false,
     {{Content::x86, 300000, withFilters({{RarFilter50::x86Calls, 0, 300000, 0, 0}}), x86Filter}}},
    {"X86CallAndJumpFilter",
     1 * miB,
     false,
     {{Content::x86, 300000,
       withFilters({{RarFilter50::x86CallsAndJumps, 10, 100000, 0, 0},
                    {RarFilter50::x86CallsAndJumps, 150000, 150000, 0, 7}}),
       x86JumpsFilter}}},
    // Call targets are taken modulo 16 MiB: a block past that far into its member, packed with
    // a short look at the matches so that the test stays quick.
    {"X86FilterPastSixteenMegabytes",
     4 * miB,
     false,
     {{Content::x86, 16 * miB + 400000,
       withFilters({{RarFilter50::x86CallsAndJumps, 16 * miB + 100000, 200000, 0, 0}}, 0x8000, 1),
       x86JumpsFilter}}},
    {"ArmFilter",
     1 * miB,
     false,
     {{Content::arm, 200000, withFilters({{RarFilter50::arm, 4, 199996, 0, 0}}), armFilter}}},
    // The window of a 128 KiB dictionary wraps at 128 KiB; the block spans that point.
    {"FilterBlockAcrossTheWindowWrap",
     128 * kiB,
     false,
     {{Content::table, 400000, withFilters({{RarFilter50::delta, 120000, 20000, 4, 300}}, 2000),
       deltaFilter | tableChanges}}},
    {"SolidStreamOfManyMembers", 1 * miB, true, streamMembers(40, false),
     tablesCarriedOver | matches},
    {"SolidGroupsOfFilteredMembers", 1 * miB, true, streamMembers(12, true),
     tablesCarriedOver | matches},
    // Far more of the stream after its first member than a filter's block may wait for.
    {"SolidStreamOfSeveralMegabytes",
     1 * miB,
     true,
     {{Content::records, 3000},
      {Content::mixture, 5 * miB, {}, matches | farMatches},
      {Content::text, 20000},
      {Content::text, 1}},
     tablesCarriedOver},
    {"ManyMembersEachOnItsOwn", 1 * miB, false, streamMembers(8, true)},
    {"SeveralMegabytes", 4 * miB, false, {{Content::mixture, 5 * miB, {}, matches | farMatches}}},
    // bsdtar reads dictionaries up to 64 MiB; unar alone checks the larger ones.
    {"LargestDictionaryBothPeersRead", 64 * miB, false, {{Content::text, 3000, {}, matches}}},
    {"HugeDictionaryForFewBytes", 4096 * miB, false, {{Content::text, 3000, {}, matches}}},
};

class RarUnpack50RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RarUnpack50RoundTrip, PeersAndOurDecoderGiveTheMembersBack) {
    const Case& c = GetParam();
    std::vector<Rar5MemberSpec> written;
    std::vector<std::pair<std::string, Bytes>> files;
    uint32_t seed = 1;
    for (const MemberCase& m : c.members) {
        Rar5MemberSpec member;
        member.name = "m" + std::to_string(written.size()) + ".bin";
        member.bytes = contentOf(m.content, m.size, seed++);
        member.settings = m.settings;
        files.emplace_back(member.name, member.bytes);
        written.push_back(member);
    }
    std::vector<RarPack50Stats> stats;
    Rar5ArchiveSpec spec;
    spec.solid = c.solid;
    spec.dictionarySize = c.dictionary;
    const RarWriteResult result = writeRar5Archive(spec, written, &stats);
    ASSERT_EQ(result.refusal, "");
    const Bytes& archive = result.bytes;

    for (size_t i = 0; i < c.members.size(); ++i) {
        const RarPack50Stats& s = stats[i];
        const uint32_t want = c.members[i].exercise;
        SCOPED_TRACE(written[i].name);
        EXPECT_TRUE(!(want & literals) || s.literals > 0);
        EXPECT_TRUE(!(want & matches) || s.matches > 0);
        EXPECT_TRUE(!(want & farMatches) || s.farMatches > 0);
        EXPECT_TRUE(!(want & repeatLast) || s.repeatLast > 0);
        for (uint64_t used : s.oldDistances) {
            EXPECT_TRUE(!(want & everyOldDistance) || used > 0);
        }
        EXPECT_TRUE(!(want & deltaFilter) || s.filters[RarFilter50::delta] > 0);
        EXPECT_TRUE(!(want & x86Filter) || s.filters[RarFilter50::x86Calls] > 0);
        EXPECT_TRUE(!(want & x86JumpsFilter) || s.filters[RarFilter50::x86CallsAndJumps] > 0);
        EXPECT_TRUE(!(want & armFilter) || s.filters[RarFilter50::arm] > 0);
        EXPECT_TRUE(!(want & tableChanges) || s.tableChanges > 0);
        EXPECT_TRUE(!(want & tablesCarriedOver) || s.tablesCarriedOver);
        EXPECT_TRUE(!(want & dictionaryEdge) || s.farthestDistance == c.dictionary);
    }

    uint32_t used = none;
    for (const RarPack50Stats& s : stats) {
        used |= (s.tablesCarriedOver ? tablesCarriedOver : none) | (s.matches > 0 ? matches : none);
    }
    EXPECT_EQ(used & c.someMember, c.someMember);

    const PeerCheck peers = checkWithPeers(archive, files, c.dictionary <= bsdtarLargestDictionary);
    ASSERT_TRUE(peers.ok) << peers.reason;

    std::vector<Rar5FixtureMember> members;
    ASSERT_TRUE(walkRar5(archive, members));
    ASSERT_EQ(members.size(), written.size());
    // A packed member of a solid archive goes on with the stream before it, unless it is the
    // first or has filters.
    bool first = true;
    for (size_t i = 0; c.solid && i < written.size(); ++i) {
        if (!written[i].bytes.empty()) {
            EXPECT_EQ(members[i].solid, !first && written[i].settings.filters.empty())
                << written[i].name;
            first = false;
        }
    }
    const auto decoded = decodeRar5Members(archive, members);
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i].bytes.empty()) {
            continue;
        }
        ASSERT_TRUE(decoded[i].has_value()) << written[i].name;
        EXPECT_TRUE(*decoded[i] == written[i].bytes) << written[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RarUnpack50RoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// ---- the corpus ----

// Every packed member the corpus expects bytes of decodes to exactly those, with the 5.0 method
// alone (the archive layer is found by a walk of the headers).
TEST(RarUnpack50Corpus, PackedMembersGiveTheirExpectedBytes) {
    const std::string folder = rar5CorpusDir();
    int decoded = 0;
    for (const std::string& name : rarArchivesOf(readRarExpectations(folder))) {
        const Bytes archive = readFileBytes(folder + "/" + name);
        std::vector<Rar5FixtureMember> members;
        if (!walkRar5(archive, members)) {
            continue;
        }
        const auto results = decodeRar5Members(archive, members);
        for (const RarExpectation& e : readRarExpectations(folder)) {
            if (e.archive != name || e.expect != "ok") {
                continue;
            }
            for (size_t i = 0; i < members.size(); ++i) {
                if (members[i].name != e.member || members[i].method == 0) {
                    continue;
                }
                SCOPED_TRACE(name + ": " + e.member);
                ASSERT_TRUE(results[i].has_value());
                EXPECT_EQ(results[i]->size(), e.size);
                EXPECT_EQ(sha256Of(results[i]->data(), results[i]->size()), e.sha256);
                ++decoded;
            }
        }
    }
    // Large.rar, the E8, ARM and solid archives and the rest: all their packed members.
    EXPECT_GE(decoded, 25);
}

// The damaged and encrypted archives' packed data: decoding fails or gives bytes that fail
// their check, and never takes more than the member declares.
TEST(RarUnpack50Corpus, DamagedAndEncryptedMembersFailCleanly) {
    const std::string folder = rar5CorpusDir();
    for (const char* name :
         {"rar5-bad_tables.rar", "rar5-decode_number_out_of_bounds_read.rar",
          "rar5-distance_overflow.rar", "rar5-leftshift1.rar", "rar5-truncated_huff.rar",
          "Rar5.encrypted_filesOnly.rar", "rar5-encrypted.rar"}) {
        SCOPED_TRACE(name);
        const Bytes archive = readFileBytes(folder + "/" + name);
        std::vector<Rar5FixtureMember> members;
        walkRar5(archive, members);
        const auto results = decodeRar5Members(archive, members);
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].method != 0 && members[i].version == 0) {
                EXPECT_FALSE(results[i].has_value()) << members[i].name;
            }
        }
    }
}

// ---- damaged streams ----

// One member decoded alone: its bytes, or nullopt when the decoder refuses the stream.
std::optional<Bytes> decodeAlone(const Bytes& packed, uint64_t size, uint64_t dictionary) {
    rar::Window window;
    rar::Unpack50 unpack;
    window.reset(dictionary);
    rar::OutputBuffer out(size);
    window.beginMember(size, &out);
    rar::BitReader in(packed.data(), packed.size());
    const bool decoded = unpack.decode(in, window, false);
    const bool ended = window.endMember();
    EXPECT_LE(out.size(), size);
    if (!decoded || !ended || window.remaining() != 0) {
        return std::nullopt;
    }
    return Bytes(out.data(), out.data() + out.size());
}

struct PackedMember {
    Bytes bytes;
    Bytes packed;
};

// A member of records packed in a few blocks, and its packed bytes.
PackedMember packedRecords(uint64_t dictionary) {
    std::mt19937 random(3);
    PackedMember m;
    m.bytes = records(20000, random);
    RarPack50Encoder encoder(dictionary);
    RarPack50Settings settings;
    settings.blockSymbols = 1500;
    RarPack50Stats stats;
    m.packed = encoder.pack(m.bytes, false, settings, stats);
    return m;
}

// A block header: flags, the checksum byte and a one-byte size.
Bytes blockHeader(uint8_t flags, uint8_t size) {
    return {flags, static_cast<uint8_t>(0x5A ^ flags ^ size), size};
}

TEST(RarUnpack50Damaged, TheUndamagedStreamDecodes) {
    const PackedMember m = packedRecords(1 << 20);
    const auto decoded = decodeAlone(m.packed, m.bytes.size(), 1 << 20);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == m.bytes);
}

TEST(RarUnpack50Damaged, ABadBlockChecksumIsRefused) {
    PackedMember m = packedRecords(1 << 20);
    m.packed[1] ^= 0x01;
    EXPECT_FALSE(decodeAlone(m.packed, m.bytes.size(), 1 << 20).has_value());
}

TEST(RarUnpack50Damaged, TruncatedStreamsFailAtEveryLength) {
    const PackedMember m = packedRecords(1 << 20);
    for (size_t keep = 0; keep < m.packed.size(); keep += 1 + keep / 7) {
        const Bytes cut(m.packed.begin(), m.packed.begin() + static_cast<long>(keep));
        EXPECT_FALSE(decodeAlone(cut, m.bytes.size(), 1 << 20).has_value()) << keep;
    }
}

TEST(RarUnpack50Damaged, AMemberLongerThanItsBlocksFails) {
    const PackedMember m = packedRecords(1 << 20);
    EXPECT_FALSE(decodeAlone(m.packed, m.bytes.size() + 1, 1 << 20).has_value());
}

TEST(RarUnpack50Damaged, MatchesBeyondTheDictionaryAreRefused) {
    // Distances of up to a megabyte back, decoded with a dictionary of 128 KiB.
    std::mt19937 random(4);
    const Bytes bytes = echoes(1200000, random);
    RarPack50Encoder encoder(2 << 20);
    RarPack50Stats stats;
    const Bytes packed = encoder.pack(bytes, false, {}, stats);
    ASSERT_GT(stats.farthestDistance, 128u * 1024);
    EXPECT_TRUE(decodeAlone(packed, bytes.size(), 2 << 20).has_value());
    EXPECT_FALSE(decodeAlone(packed, bytes.size(), 128 * 1024).has_value());
}

TEST(RarUnpack50Damaged, MalformedHeadersAndTablesAreRefused) {
    struct Damage {
        const char* what;
        Bytes packed;
    };
    Bytes oversubscribed = blockHeader(0xC7, 12);
    // Twenty level lengths of 1: more codes than one bit holds.
    for (int i = 0; i < 10; ++i) {
        oversubscribed.push_back(0x11);
    }
    oversubscribed.resize(oversubscribed.size() + 2, 0);
    Bytes noTables = blockHeader(0x47, 4);
    noTables.resize(noTables.size() + 4, 0);
    Bytes fourSizeBytes = {0xDF, static_cast<uint8_t>(0x5A ^ 0xDF ^ 4), 4, 0, 0, 0, 0, 0, 0, 0};
    Bytes pastTheData = blockHeader(0xC7, 200);
    pastTheData.resize(pastTheData.size() + 20, 0x55);
    // A run that repeats the previous length as the table's first item.
    Bytes repeatFirst = blockHeader(0xC7, 16);
    const uint8_t levelWithOnlySixteen[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    repeatFirst.insert(repeatFirst.end(), std::begin(levelWithOnlySixteen),
                       std::end(levelWithOnlySixteen));
    const Damage damages[] = {
        {"oversubscribed level code", oversubscribed},
        {"first block without tables", noTables},
        {"four bytes of block size", fourSizeBytes},
        {"block size past the packed data", pastTheData},
        {"repeat before any length", repeatFirst},
        {"nothing at all", {}},
    };
    for (const Damage& d : damages) {
        EXPECT_FALSE(decodeAlone(d.packed, 100, 1 << 17).has_value()) << d.what;
    }
}

// ---- the window's size ----

// A stream that declares a 4 GiB dictionary costs what it produces, not what it declares.
TEST(RarUnpack50Window, GrowsWithTheOutputNotWithTheDeclaredDictionary) {
    for (const size_t size : {size_t{3000}, size_t{3} << 20}) {
        std::mt19937 random(5);
        const Bytes bytes = mixture(size, random);
        RarPack50Encoder encoder(uint64_t{1} << 32);
        RarPack50Stats stats;
        const Bytes packed = encoder.pack(bytes, false, {}, stats);
        rar::Window window;
        rar::Unpack50 unpack;
        window.reset(uint64_t{1} << 32);
        rar::OutputBuffer out(bytes.size());
        window.beginMember(bytes.size(), &out);
        rar::BitReader in(packed.data(), packed.size());
        ASSERT_TRUE(unpack.decode(in, window, false));
        ASSERT_TRUE(window.endMember());
        EXPECT_TRUE(Bytes(out.data(), out.data() + out.size()) == bytes);
        // The first ring, or the power of two above what was produced and one step more.
        EXPECT_LE(window.capacity(), std::max<uint64_t>(uint64_t{1} << 18, 2 * size + 0x8000))
            << size;
    }
}

// With a small dictionary, a filter block held back longer than the dictionary makes the ring
// grow to keep it, and the block still comes out filtered.
TEST(RarUnpack50Window, GrowsToHoldAFilterBlockLongerThanTheDictionary) {
    std::mt19937 random(6);
    const Bytes bytes = table(1200000, random);
    RarPack50Encoder encoder(128 * kiB);
    RarPack50Settings settings;
    settings.filters = {{RarFilter50::delta, 100000, 1000000, 12, 0}};
    RarPack50Stats stats;
    const Bytes packed = encoder.pack(bytes, false, settings, stats);
    ASSERT_FALSE(packed.empty());
    rar::Window window;
    rar::Unpack50 unpack;
    window.reset(128 * kiB);
    rar::OutputBuffer out(bytes.size());
    window.beginMember(bytes.size(), &out);
    rar::BitReader in(packed.data(), packed.size());
    ASSERT_TRUE(unpack.decode(in, window, false));
    ASSERT_TRUE(window.endMember());
    EXPECT_TRUE(Bytes(out.data(), out.data() + out.size()) == bytes);
    EXPECT_GT(window.capacity(), 1000000u);
}

}  // namespace
