// The RAR writers refuse what they cannot write with the one cause, naming the member it is
// about, and write nothing; the request one step inside each bound is written. Causes that only a
// member of 4 GiB or more can meet are left out: no test holds such a member in memory.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

// Repeats a phrase of 16 characters, its closing space included. Taking the index modulo 16 keeps
// the literal's terminating zero out: 1000 bytes are 62 whole phrases and then the 8 characters
// "warm coa".
std::vector<uint8_t> text(size_t size) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>("warm coals glow "[i % 16]));
    }
    return bytes;
}

// Turns the case's own name into the last part of the test's name. GoogleTest takes only letters,
// digits and underscores there, and no name twice in one suite, so each new row of a table needs a
// name of that form.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// ---- RAR 5.0 ----

struct Rar5Request {
    Rar5ArchiveSpec archive;
    std::vector<Rar5MemberSpec> members;
};

// Two packed members of 1000 bytes, a.txt and b.txt, in a plain archive.
Rar5Request rar5Request() {
    // Built anew for each test, so a case's change never reaches another case. The cases count on
    // these values: filter ends are measured against 1000 bytes, and the refusals quote the two
    // names.
    Rar5Request request;
    for (const char* name : {"a.txt", "b.txt"}) {
        Rar5MemberSpec member;
        member.name = name;
        member.bytes = text(1000);
        request.members.push_back(member);
    }
    return request;
}

// Goes to the first member, so the refusals of filters name a.txt. They number the filters from 1,
// in the order of the calls here.
void addFilter(Rar5Request& request, RarFilter50 filter) {
    request.members[0].settings.filters.push_back(filter);
}

// A link named "link" between a.txt and b.txt.
void addLink(Rar5Request& request, Rar5Link kind, const std::string& target) {
    Rar5MemberSpec link;
    link.name = "link";
    link.link = kind;
    link.linkTarget = target;
    // Inserting at index 1 gives the order a.txt, link, b.txt, which makes a.txt an earlier member
    // and b.txt a later one. From here on members[1] is the link, not b.txt.
    request.members.insert(request.members.begin() + 1, link);
}

// One row of the table: change edits a request that would otherwise be written, so the outcome
// comes from that edit alone.
struct Rar5Case {
    const char* name;
    std::function<void(Rar5Request&)> change;
    const char* refusal;  // "" for a request that is written
};

// GoogleTest finds this through the type's namespace when it prints a parameter; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const Rar5Case& c, std::ostream* out) {
    *out << c.name;
}

// Of 64 bits, so that a product with it is worked out in 64 bits as well.
constexpr uint64_t kiB = 1024;

// Most bounds have a row on either side, such as 32 and 33 delta channels. A size of whole KiB is
// expected in KiB, so 8 GiB reads 8388608 KiB, and any other in bytes, as 1048577 does.
const Rar5Case rar5Cases[] = {
    {"SmallestDictionary", [](Rar5Request& r) { r.archive.dictionarySize = 128 * kiB; }, ""},
    {"DictionaryBelowTheSmallest", [](Rar5Request& r) { r.archive.dictionarySize = 64 * kiB; },
     "dictionary size 64 KiB is not a power of two from 128 KiB to 4 GiB"},
    {"DictionaryNotAPowerOfTwo", [](Rar5Request& r) { r.archive.dictionarySize = 300 * kiB; },
     "dictionary size 300 KiB is not a power of two from 128 KiB to 4 GiB"},
    {"DictionaryOfOddBytes", [](Rar5Request& r) { r.archive.dictionarySize = (1u << 20) + 1; },
     "dictionary size 1048577 bytes is not a power of two from 128 KiB to 4 GiB"},
    {"LargestDictionary", [](Rar5Request& r) { r.archive.dictionarySize = uint64_t{4} << 30; }, ""},
    {"DictionaryAboveTheLargest",
     [](Rar5Request& r) { r.archive.dictionarySize = uint64_t{8} << 30; },
     "dictionary size 8388608 KiB is not a power of two from 128 KiB to 4 GiB"},
    {"EmptyName", [](Rar5Request& r) { r.members[1].name.clear(); }, "member 2 has an empty name"},
    {"StoredMemberInASolidArchive",
     [](Rar5Request& r) {
         r.archive.solid = true;
         r.members[1].stored = true;
     },
     "b.txt: a stored member cannot be part of a solid archive"},
    {"EmptyStoredMemberInASolidArchive",
     [](Rar5Request& r) {
         r.archive.solid = true;
         r.members[1].stored = true;
         // The one difference from the case before: with no bytes, a stored member is accepted in
         // a solid archive.
         r.members[1].bytes.clear();
     },
     ""},
    {"HardLinkToAnEarlierMember", [](Rar5Request& r) { addLink(r, Rar5Link::hardLink, "a.txt"); },
     ""},
    {"HardLinkToALaterMember", [](Rar5Request& r) { addLink(r, Rar5Link::hardLink, "b.txt"); },
     "link: a hard link to b.txt, which is no earlier member"},
    {"FileCopyOfNoMember", [](Rar5Request& r) { addLink(r, Rar5Link::fileCopy, "c.txt"); },
     "link: a file copy of c.txt, which is no earlier member"},
    {"BlocksOfNoSymbols", [](Rar5Request& r) { r.members[1].settings.blockSymbols = 0; },
     "b.txt: a block of 0 symbols, where a block codes at least 1"},
    {"FilterOfUnknownKind",
     [](Rar5Request& r) {
         // The first value past the format's 0 to 3; the cast is needed because a plain integer
         // does not convert to the enum.
         addFilter(r, {static_cast<RarFilter50::Kind>(4), 0, 100, 1, 0});
     },
     "a.txt: filter 1 is of kind 4, where the format has 0 to 3"},
    {"FilterOfNoBytes",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::x86Calls, 10, 0, 1, 0});
     },
     "a.txt: filter 1 covers no bytes"},
    {"FilterLongerThanABlock",
     [](Rar5Request& r) {
         // 4 << 20 is 4194304, so this is one byte over the limit. The filter also runs far past
         // the member's 1000 bytes, so the case fixes which cause is reported: the length, not the
         // end.
         addFilter(r, {RarFilter50::arm, 0, (4u << 20) + 1, 1, 0});
     },
     "a.txt: filter 1 covers 4194305 bytes, more than the 4 MiB a block holds"},
    {"FiltersThatOverlap",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 0, 100, 1, 0});
         // The first filter covers bytes 0 to 99 and its end, 100, is exclusive, so starting at 99
         // shares a single byte.
         addFilter(r, {RarFilter50::delta, 99, 100, 1, 0});
     },
     "a.txt: filter 2 starts at 99, before the filter before it ends at 100"},
    {"FiltersThatTouch",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 0, 100, 1, 0});
         // Starts exactly where the first filter ends and itself ends at 100 + 900 = 1000, the
         // member's size, so it meets two bounds at once.
         addFilter(r, {RarFilter50::delta, 100, 900, 1, 0});
     },
     ""},
    {"FilterPastTheMember",
     [](Rar5Request& r) {
         // 901 + 100 = 1001, one byte past the member.
         addFilter(r, {RarFilter50::x86CallsAndJumps, 901, 100, 1, 0});
     },
     "a.txt: filter 1 ends at 1001, past the member's 1000 bytes"},
    {"FilterSentBeforeTheMember",
     [](Rar5Request& r) {
         // Sent 11 bytes ahead of a start at 10, it would fall at position -1; the next case sends
         // it 10 ahead, at position 0.
         addFilter(r, {RarFilter50::delta, 10, 100, 1, 11});
     },
     "a.txt: filter 1 is sent 11 bytes ahead of its start at 10, before the member begins"},
    {"FilterSentAtTheMembersStart",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 10, 100, 1, 10});
     },
     ""},
    {"DeltaOfNoChannels",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 0, 100, 0, 0});
     },
     "a.txt: filter 1 has 0 delta channels, where 1 to 32 can be"},
    {"DeltaOfTooManyChannels",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 0, 100, 33, 0});
     },
     "a.txt: filter 1 has 33 delta channels, where 1 to 32 can be"},
    {"DeltaOfTheMostChannels",
     [](Rar5Request& r) {
         addFilter(r, {RarFilter50::delta, 0, 100, 32, 0});
     },
     ""},
};

class Rar5Refusals : public testing::TestWithParam<Rar5Case> {};

// The refusal is compared as a whole, so rewording a message in the writer means changing its row
// too. The other two checks tie the result together: written() holds exactly when there is no
// refusal, and bytes are present exactly when written() holds, so a refusal that left part of an
// archive behind would fail.
TEST_P(Rar5Refusals, NameTheOneCauseAndWriteNothing) {
    Rar5Request request = rar5Request();
    GetParam().change(request);
    const RarWriteResult result = writeRar5Archive(request.archive, request.members);
    EXPECT_EQ(result.refusal, GetParam().refusal);
    EXPECT_EQ(result.written(), result.refusal.empty());
    EXPECT_EQ(result.bytes.empty(), !result.written());
}

// The tests come out as Cases/Rar5Refusals.NameTheOneCauseAndWriteNothing/ followed by the case's
// name, which a test filter can use to pick one.
INSTANTIATE_TEST_SUITE_P(Cases, Rar5Refusals, testing::ValuesIn(rar5Cases), caseName<Rar5Case>);

// ---- RAR 2.x ----

struct Rar2Request {
    RarArchiveSpec archive;
    std::vector<RarMemberSpec> members;
};

// The same two members as the 5.0 request, in this writer's own types. Cases that edit members[0]
// expect a.txt or "member 1" in the refusal, and those that edit members[1] expect b.txt or
// "member 2".
Rar2Request rar2Request() {
    Rar2Request request;
    for (const char* name : {"a.txt", "b.txt"}) {
        RarMemberSpec member;
        member.name = name;
        member.bytes = text(1000);
        request.members.push_back(member);
    }
    return request;
}

struct Rar2Case {
    const char* name;
    std::function<void(Rar2Request&)> change;
    const char* refusal;  // "" for a request that is written
};

void PrintTo(const Rar2Case& c, std::ostream* out) {
    *out << c.name;
}

// A member whose name is itself at fault, empty or too long, is expected by its position, the
// others by name. The rows for names sit on either side of the bound, 65503 bytes and 65504.
const Rar2Case rar2Cases[] = {
    {"SmallestDictionary", [](Rar2Request& r) { r.archive.dictionarySize = 64 * kiB; }, ""},
    {"DictionaryNotAPowerOfTwo", [](Rar2Request& r) { r.archive.dictionarySize = 100 * kiB; },
     "dictionary size 100 KiB is not a power of two from 64 KiB to 1 MiB"},
    {"DictionaryAboveTheLargest", [](Rar2Request& r) { r.archive.dictionarySize = 2048 * kiB; },
     "dictionary size 2048 KiB is not a power of two from 64 KiB to 1 MiB"},
    {"DictionaryOfOddBytes", [](Rar2Request& r) { r.archive.dictionarySize = 65537; },
     "dictionary size 65537 bytes is not a power of two from 64 KiB to 1 MiB"},
    {"EmptyName", [](Rar2Request& r) { r.members[0].name.clear(); }, "member 1 has an empty name"},
    {"LongestName", [](Rar2Request& r) { r.members[1].name.assign(65503, 'n'); }, ""},
    {"NameTooLong", [](Rar2Request& r) { r.members[1].name.assign(65504, 'n'); },
     "member 2 has a name of 65504 bytes, longer than the 65503 a header holds"},
    {"FourAudioChannels", [](Rar2Request& r) { r.members[1].audioChannels = 4; }, ""},
    {"FiveAudioChannels", [](Rar2Request& r) { r.members[1].audioChannels = 5; },
     "b.txt: 5 audio channels, where 0 (LZ blocks) to 4 can be"},
    {"NegativeAudioChannels", [](Rar2Request& r) { r.members[0].audioChannels = -1; },
     "a.txt: -1 audio channels, where 0 (LZ blocks) to 4 can be"},
    {"TablesOfNoSymbols", [](Rar2Request& r) { r.members[0].tableSymbols = 0; },
     "a.txt: tables that code 0 symbols, where they code at least 1"},
    {"StoredMemberInASolidArchive",
     [](Rar2Request& r) {
         // Both settings are needed for the refusal: the last case stores the same member in an
         // archive that is not solid, and that is written.
         r.archive.solid = true;
         r.members[1].packing = RarPacking::stored;
     },
     "b.txt: a stored member cannot be part of a solid archive"},
    {"StoredMemberInAPlainArchive",
     [](Rar2Request& r) { r.members[1].packing = RarPacking::stored; }, ""},
};

class Rar2Refusals : public testing::TestWithParam<Rar2Case> {};

// Makes the same three checks as the 5.0 test, against writeRarArchive.
TEST_P(Rar2Refusals, NameTheOneCauseAndWriteNothing) {
    Rar2Request request = rar2Request();
    GetParam().change(request);
    const RarWriteResult result = writeRarArchive(request.archive, request.members);
    EXPECT_EQ(result.refusal, GetParam().refusal);
    EXPECT_EQ(result.written(), result.refusal.empty());
    EXPECT_EQ(result.bytes.empty(), !result.written());
}

INSTANTIATE_TEST_SUITE_P(Cases, Rar2Refusals, testing::ValuesIn(rar2Cases), caseName<Rar2Case>);

}  // namespace
