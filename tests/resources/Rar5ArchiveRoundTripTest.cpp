// RAR 5.0 archives written by the test writer, first checked by both peers (lsar -t and bsdtar
// -tf, and every regular member's bytes through unar and bsdtar -xOf), then read back from memory
// through addRarSource and loadResource with both spellings of each name (bsdtar -xOf is not asked
// for empty members, some of which it streams without end). The cases cover what the corpus lacks:
// empty and one-byte members, several megabytes, a match at the dictionary's edge, every filter,
// many members in one solid stream, a solid stream of megabytes, solid groups, directories,
// links, BLAKE2sp-only members and a comment. The
// source list is per process and CTest runs each case in its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& byte : out) {
        byte = static_cast<uint8_t>(random());
    }
    return out;
}

// Lines of a few words with numbers that change: matches near and far, literals between.
std::vector<uint8_t> text(size_t size, uint32_t seed) {
    static const char* const words[] = {"ember", "glow", "ash", "spark", "flame", "coal", "smoke"};
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string line = std::string(words[random() % 7]) + " " + words[random() % 7] +
                                 " " + std::to_string(random() % 5000) + "\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

// Text with runs of noise and passages repeated from far back.
std::vector<uint8_t> mixture(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const size_t run = 4096 + random() % 65536;
        std::vector<uint8_t> part;
        switch (random() % 3) {
            case 0:
                part = text(run, static_cast<uint32_t>(random()));
                break;
            case 1:
                part = noise(run / 4, static_cast<uint32_t>(random()));
                break;
            default:
                if (out.size() > run) {
                    const size_t from = random() % (out.size() - run);
                    part.assign(out.begin() + static_cast<long>(from),
                                out.begin() + static_cast<long>(from + run));
                }
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(size);
    return out;
}

Rar5MemberSpec member(const std::string& name, std::vector<uint8_t> bytes) {
    Rar5MemberSpec spec;
    spec.name = name;
    spec.bytes = std::move(bytes);
    return spec;
}

Rar5MemberSpec stored(const std::string& name, std::vector<uint8_t> bytes) {
    Rar5MemberSpec spec = member(name, std::move(bytes));
    spec.stored = true;
    return spec;
}

Rar5MemberSpec directory(const std::string& name) {
    Rar5MemberSpec spec;
    spec.name = name;
    spec.directory = true;
    return spec;
}

Rar5MemberSpec link(const std::string& name, Rar5Link kind, const std::string& target) {
    Rar5MemberSpec spec;
    spec.name = name;
    spec.link = kind;
    spec.linkTarget = target;
    return spec;
}

Rar5MemberSpec withFilters(const std::string& name, std::vector<uint8_t> bytes,
                           std::vector<RarFilter50> filters) {
    Rar5MemberSpec spec = member(name, std::move(bytes));
    spec.settings.filters = std::move(filters);
    return spec;
}

struct RoundTrip {
    const char* name;
    Rar5ArchiveSpec archive;
    std::vector<Rar5MemberSpec> members;
};

Rar5ArchiveSpec solidArchive(uint64_t dictionary = uint64_t{1} << 20) {
    Rar5ArchiveSpec spec;
    spec.solid = true;
    spec.dictionarySize = dictionary;
    return spec;
}

std::vector<RoundTrip> roundTrips() {
    std::vector<RoundTrip> trips;
    trips.push_back({"EmptyAndOneByte",
                     {},
                     {member("empty.bin", {}), stored("empty-stored.bin", {}),
                      member("one.bin", {'x'}), stored("one-stored.bin", {'y'})}});
    Rar5MemberSpec large = member("large/several.bin", mixture(5 << 20, 1));
    large.blake2sp = true;
    trips.push_back({"SeveralMegabytes", {}, {large}});
    // Noise, then the same noise: every match reaches exactly the 128 KiB dictionary back.
    std::vector<uint8_t> twice = noise(128 << 10, 2);
    twice.insert(twice.end(), twice.begin(), twice.end());
    Rar5ArchiveSpec smallest;
    smallest.dictionarySize = 128 << 10;
    trips.push_back({"MatchesAtTheDictionaryEdge", smallest, {member("twice.bin", twice)}});
    trips.push_back({"Plain",
                     {},
                     {member("a.txt", text(30000, 3)), stored("b.bin", noise(5000, 4)),
                      member("c/d.txt", text(70000, 5)), member(u8"тест.txt", text(900, 6))}});
    trips.push_back({"Solid",
                     solidArchive(),
                     {member("one.txt", text(40000, 7)), member("two.txt", text(40000, 7)),
                      member("three.bin", mixture(300000, 8))}});
    std::vector<Rar5MemberSpec> many;
    many.reserve(300);
    for (int i = 0; i < 300; ++i) {
        many.push_back(member("many/" + std::to_string(i) + ".txt",
                              text(50 + static_cast<size_t>(i) * 7, static_cast<uint32_t>(i % 5))));
    }
    trips.push_back({"ManyMembersInASolidStream", solidArchive(), many});
    // Far more of the stream after its first member than a filter's block may wait for.
    trips.push_back(
        {"SolidStreamOfSeveralMegabytes",
         solidArchive(),
         {member("first.txt", text(20000, 17)), member("large.bin", mixture(6 << 20, 18)),
          member("after.txt", text(30000, 19)), member("last.txt", {'z'})}});
    const std::vector<uint8_t> program = mixture(200000, 9);
    trips.push_back(
        {"EveryFilter",
         solidArchive(),
         {withFilters("delta.bin", program, {{RarFilter50::delta, 1000, 30000, 3, 0}}),
          withFilters("e8.bin", program, {{RarFilter50::x86Calls, 0, 65536, 1, 0}}),
          withFilters("e8e9.bin", program, {{RarFilter50::x86CallsAndJumps, 4096, 50000, 1, 16}}),
          withFilters(
              "arm.bin", program,
              {{RarFilter50::arm, 0, 40000, 1, 0}, {RarFilter50::delta, 50000, 9000, 4, 0}})}});
    // Each filtered member after the first starts a solid group, a stream of its own that the
    // readers take up afresh in the middle of the solid archive.
    trips.push_back({"SolidGroups",
                     solidArchive(),
                     {member("one.txt", text(9000, 20)),
                      withFilters("two.bin", program, {{RarFilter50::x86Calls, 100, 60000, 1, 0}}),
                      member("three.txt", text(9000, 21)), member("four.txt", text(200, 22)),
                      withFilters("five.bin", program, {{RarFilter50::delta, 0, 5000, 2, 0}}),
                      member("six.txt", text(3000, 23))}});
    trips.push_back({"Directories",
                     {},
                     {directory("docs"), member("docs/readme.txt", text(2000, 10)),
                      directory("docs/empty"), member("top.txt", text(100, 11))}});
    trips.push_back(
        {"HardLinksAndCopies",
         {},
         {member("file.txt", text(5000, 12)), link("hard.txt", Rar5Link::hardLink, "file.txt"),
          link("copy.txt", Rar5Link::fileCopy, "file.txt")}});
    trips.push_back(
        {"SymbolicLinks",
         {},
         {member("target.txt", text(300, 13)), link("sym.txt", Rar5Link::unixSymlink, "target.txt"),
          link("winsym.txt", Rar5Link::windowsSymlink, "target.txt")}});
    Rar5MemberSpec hashOnly = member("hashed.bin", mixture(100000, 14));
    hashOnly.crc32 = false;
    hashOnly.blake2sp = true;
    Rar5MemberSpec both = stored("both.bin", noise(3000, 15));
    both.blake2sp = true;
    trips.push_back({"Blake2sp", {}, {hashOnly, both}});
    Rar5ArchiveSpec commented;
    commented.comment = "made by the test writer";
    trips.push_back({"Comment", commented, {member("after.txt", text(800, 16))}});
    return trips;
}

// What loadResource must give for the member: its bytes, or those of the member it links to; or
// nothing for directories and links that point outside the archive.
const std::vector<uint8_t>* expectedBytes(const RoundTrip& trip, const Rar5MemberSpec& spec) {
    if (spec.directory) {
        return nullptr;
    }
    if (spec.link == Rar5Link::hardLink || spec.link == Rar5Link::fileCopy) {
        for (const Rar5MemberSpec& other : trip.members) {
            if (other.name == spec.linkTarget) {
                return &other.bytes;
            }
        }
    }
    return spec.link == Rar5Link::none ? &spec.bytes : nullptr;
}

std::string asText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Test listings name the case rather than dump its members.
void PrintTo(const RoundTrip& trip, std::ostream* out) {
    *out << trip.name;
}

std::string caseName(const testing::TestParamInfo<RoundTrip>& info) {
    return info.param.name;
}

class Rar5ArchiveRoundTrip : public testing::TestWithParam<RoundTrip> {};

}  // namespace

TEST_P(Rar5ArchiveRoundTrip, BothPeersAndOurDecoderGiveTheMembersBack) {
    const RoundTrip& trip = GetParam();
    const RarWriteResult written = writeRar5Archive(trip.archive, trip.members);
    ASSERT_EQ(written.refusal, "");
    const std::vector<uint8_t>& bytes = written.bytes;
    TempDir dir;
    const std::string path = dir.file("trip.rar");
    writeFileBytes(path, bytes);

    // lsar cannot check a BLAKE2sp hash: such a member counts as unknown, not passed.
    const CommandResult tested = runCommand("lsar -t " + path + " 2>&1");
    EXPECT_EQ(tested.status, 0) << tested.output;
    EXPECT_NE(tested.output.find(" 0 failed"), std::string::npos) << tested.output;
    for (const Rar5MemberSpec& spec : trip.members) {
        EXPECT_NE(tested.output.find(spec.name), std::string::npos) << tested.output;
    }
    const CommandResult listed = runCommand("bsdtar -tf " + path + " 2>&1");
    EXPECT_EQ(listed.status, 0) << listed.output;
    for (const Rar5MemberSpec& spec : trip.members) {
        SCOPED_TRACE(spec.name);
        EXPECT_NE(listed.output.find(spec.name), std::string::npos) << listed.output;
        if (spec.directory || spec.link != Rar5Link::none || spec.bytes.empty()) {
            continue;
        }
        const std::string quotedName = shellQuoted(spec.name);
        EXPECT_TRUE(runCommand("unar -q -o - " + path + " " + quotedName).output ==
                    asText(spec.bytes))
            << "unar";
        EXPECT_TRUE(runCommand("bsdtar -xOf " + path + " " + quotedName).output ==
                    asText(spec.bytes))
            << "bsdtar";
    }

    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
    ASSERT_NE(copy, nullptr);
    std::memcpy(copy, bytes.data(), bytes.size());
    ASSERT_TRUE(addRarSource("trip.rar", new FileData(copy, static_cast<int>(bytes.size()))));
    for (const Rar5MemberSpec& spec : trip.members) {
        const std::vector<uint8_t>* expected = expectedBytes(trip, spec);
        for (const std::string& name : {spec.name, otherSpelling(spec.name)}) {
            SCOPED_TRACE(name);
            std::unique_ptr<FileData> file(loadResource(name.c_str()));
            if (expected == nullptr) {
                EXPECT_EQ(file, nullptr);
                continue;
            }
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(static_cast<size_t>(file->getLength()), expected->size());
            EXPECT_TRUE(std::equal(expected->begin(), expected->end(), file->data));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Rar5ArchiveRoundTrip, testing::ValuesIn(roundTrips()), caseName);
