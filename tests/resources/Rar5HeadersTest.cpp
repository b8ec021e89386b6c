// The RAR 5.0 block format on hand-made archives: variable-length integers, header CRCs, the
// refusals, and headers that lie about their sizes, each case stating the one field it is about.
#include "resources/rar/Rar5Headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Rar5Fixtures.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/rar/Rar5Archive.h"
#include "resources/rar/RarDecoder.h"
#include "support/TestFiles.h"

namespace {

// One input for HeaderReader::vint. ok is what both vint() and the reader's ok() must give; value
// counts only when ok is true.
struct VintCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint64_t value;
};

// The limit is 64 bits, not a number of significant bytes. Nine bytes carry 63 bits, so a tenth
// may add bit 63 alone: 0x01 there completes UINT64_MAX, while 0x02 would be bit 64 and must fail.
// Padding is legal below that limit: 0x81 0x80 0x80 0x00 is still 1.
TEST(Rar5Vint, ReadsSevenBitsAByteAndRefusesOverflow) {
    const VintCase cases[] = {
        {"zero", {0x00}, true, 0},
        {"one byte", {0x7F}, true, 127},
        {"two bytes", {0x80, 0x01}, true, 128},
        {"padded with continuation bytes", {0x81, 0x80, 0x80, 0x00}, true, 1},
        {"the largest",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         true,
         UINT64_MAX},
        {"a 65th bit", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false, 0},
        {"eleven bytes",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         false,
         0},
        {"cut short", {0x80, 0x80}, false, 0},
        {"nothing", {}, false, 0},
    };
    for (const VintCase& c : cases) {
        SCOPED_TRACE(c.what);
        rar::HeaderReader reader(c.bytes.data(), c.bytes.size());
        uint64_t value = 0;
        EXPECT_EQ(reader.vint(value), c.ok);
        EXPECT_EQ(reader.ok(), c.ok);
        // A failed read promises nothing about the value. A good one must also have used up the
        // input, padding included, or the next field would be read from the wrong place.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(reader.remaining(), 0u);
        }
    }
}

// u32 needs four bytes and has three. The vint after it would succeed on a fresh reader, since
// 0x05 is a whole number by itself, and take(0) asks for no bytes at all; both must fail because
// of the earlier failure. That lets a caller read several fields and test ok() once.
TEST(Rar5Vint, AFailedReadStaysFailed) {
    const uint8_t bytes[] = {0x05, 0x01, 0x02};
    rar::HeaderReader reader(bytes, sizeof bytes);
    uint32_t word = 0;
    EXPECT_FALSE(reader.u32(word));
    uint64_t value = 0;
    EXPECT_FALSE(reader.vint(value));
    EXPECT_EQ(reader.take(0), nullptr);
}

// The members the parser lists from the bytes, or none when it refuses them.
std::vector<std::string> listed(const std::vector<uint8_t>& bytes, bool* refused = nullptr) {
    rar::Directory directory;
    // The names are gathered below whatever ok says, so a refusal that left members in the
    // directory would show up against the empty list the case expects.
    const bool ok = rar::readBlocks50(*memorySource(bytes), "a.rar", directory);
    if (refused != nullptr) {
        *refused = !ok;
    }
    std::vector<std::string> names;
    for (const rar::Member& m : directory.members) {
        names.push_back(m.name);
    }
    return names;
}

// The four leading zeros stand where the CRC goes. Three size bytes reach 2^21 - 1 at most, so
// 0x80 0x80 0x80 0x01, which is 1 << 21, is the smallest value that needs a fourth.
std::vector<uint8_t> bigHeaderSize() {
    // A size field of four bytes: 2 MiB and more, more than any header may be.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0x80, 0x80, 0x80, 0x01, 2, 0};
    return bytes;
}

// An archive and the listing expected of it. An empty names list also means that readBlocks50 must
// return false, so a case cannot ask for success without members.
struct ListCase {
    const char* what;
    std::vector<uint8_t> archive;
    // Empty when the archive is refused.
    std::vector<std::string> names;
    const char* reason;  // the reason of a refusal
};

// The cases rest on one distinction. Damage in the marker or the main header refuses the whole
// archive, with a reason; damage in a later header ends the listing there and keeps what came
// before. That is why the broken headers follow a sound a.txt: its name in the result shows that
// the listing stopped and was not refused.
std::vector<ListCase> listCases() {
    std::vector<ListCase> cases;
    cases.push_back({"a stored member",
                     Rar5Fixture().member(storedMember5("a.txt", "alpha")).end().bytes(),
                     {"a.txt"},
                     nullptr});
    cases.push_back({"headers after the end are not read",
                     Rar5Fixture()
                         .member(storedMember5("a.txt", "alpha"))
                         .end()
                         .member(storedMember5("b.txt", "beta"))
                         .bytes(),
                     {"a.txt"},
                     nullptr});
    // The services stand before, between and after the files, and each has a data area, so the
    // parser has to step over header and data alike to find the next member.
    cases.push_back({"comment, quick-open and recovery service headers are passed over",
                     Rar5Fixture()
                         .service("CMT", {'h', 'i'})
                         .member(storedMember5("a.txt", "alpha"))
                         .service("STM", {1, 2, 3})
                         .service("ACL", {4})
                         .member(storedMember5("b.txt", "beta"))
                         .service("QO", std::vector<uint8_t>(40, 7))
                         .service("RR", std::vector<uint8_t>(64, 9))
                         .end()
                         .bytes(),
                     {"a.txt", "b.txt"},
                     nullptr});
    // The field {3} is the data size that flag 0x2 announces, and it matches the three data bytes.
    // Without honouring it for a type it does not know, the parser would look for the next header
    // inside the data.
    cases.push_back({"an unknown header type is passed over",
                     Rar5Fixture()
                         .header(9, 0x2, {3}, {1, 2, 3})
                         .member(storedMember5("a.txt", "alpha"))
                         .bytes(),
                     {"a.txt"},
                     nullptr});
    // The sound c.txt after the damaged header must stay unlisted: with a wrong CRC the header's
    // size cannot be relied on to find the next one.
    Rar5HeaderSpec badCrc = storedMember5("b.txt", "beta");
    badCrc.wrongHeaderCrc = true;
    cases.push_back({"the listing stops at a header whose CRC is wrong",
                     Rar5Fixture()
                         .member(storedMember5("a.txt", "alpha"))
                         .member(badCrc)
                         .member(storedMember5("c.txt", "gamma"))
                         .bytes(),
                     {"a.txt"},
                     nullptr});
    // markerOnly() is needed here, since the ordinary constructor would already have written a
    // sound main header. The same fault that merely ends the listing at a file header is a refusal
    // at this one.
    cases.push_back({"a main header whose CRC is wrong",
                     Rar5Fixture::markerOnly()
                         .header(1, 0, {0}, {}, true)
                         .member(storedMember5("a.txt", "alpha"))
                         .bytes(),
                     {},
                     "a.rar: damaged main header"});
    cases.push_back({"an encryption header in the main header's place",
                     Rar5Fixture::markerOnly()
                         .header(4, 0, std::vector<uint8_t>(19, 0))
                         .member(storedMember5("a.txt", "alpha"))
                         .bytes(),
                     {},
                     "a.rar: headers are encrypted"});
    cases.push_back({"a file header first",
                     Rar5Fixture::markerOnly().member(storedMember5("a.txt", "alpha")).bytes(),
                     {},
                     "a.rar: no main header"});
    cases.push_back({"a volume",
                     Rar5Fixture(0x1).member(storedMember5("a.txt", "alpha")).bytes(),
                     {},
                     "a.rar: multi-volume archives are not read"});
    // The constructor writes the archive flags and no volume number, so the field that 0x2
    // announces is absent. The refusal has to come from the flag itself.
    cases.push_back({"a volume number without the volume flag",
                     Rar5Fixture(0x2).member(storedMember5("a.txt", "alpha")).bytes(),
                     {},
                     "a.rar: multi-volume archives are not read"});
    // Well formed throughout, yet refused: a listing without members counts as a failure.
    cases.push_back(
        {"no member at all", Rar5Fixture().end().bytes(), {}, "a.rar: no member could be listed"});
    // Running out of bytes where the main header should be gives the same reason as a wrong CRC
    // there.
    cases.push_back(
        {"the marker alone", Rar5Fixture::markerOnly().bytes(), {}, "a.rar: damaged main header"});
    std::vector<uint8_t> offset = Rar5Fixture().member(storedMember5("a.txt", "alpha")).bytes();
    // One byte in front moves the marker to offset 1, and the parser does not search for it.
    offset.insert(offset.begin(), 'M');
    cases.push_back({"the marker not at byte 0", offset, {}, "a.rar: not a RAR 5.0 archive"});
    cases.push_back(
        {"a header size of four bytes",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).raw(bigHeaderSize()).bytes(),
         {"a.txt"},
         nullptr});
    // Hostile sizes: each stops the listing at that header, and nothing is allocated for it.
    std::vector<uint8_t> hugeData;
    // This is 2^63 - 1, the largest value a signed 64-bit offset can hold, so adding it to any
    // position above zero would overflow such an offset. The header's own CRC is right, which
    // leaves the size as the thing to catch.
    putVint(hugeData, UINT64_MAX >> 1);
    putVint(hugeData, 0x4);
    cases.push_back(
        {"a data size far beyond the file",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).header(2, 0x2, hugeData).bytes(),
         {"a.txt"},
         nullptr});
    // The header declares 1000 bytes of extra area but its fields are three bytes long: 0xE8 0x07
    // for the 1000 and one zero.
    std::vector<uint8_t> hugeExtra;
    putVint(hugeExtra, 1000);
    putVint(hugeExtra, 0);
    cases.push_back(
        {"an extra area larger than its header",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).header(2, 0x1, hugeExtra).bytes(),
         {"a.txt"},
         nullptr});
    std::vector<uint8_t> lyingName;
    for (uint64_t field : {0, 0, 0x20, 0, 1, 200}) {  // data, flags, size, attributes, ... name
        putVint(lyingName, field);
    }
    lyingName.insert(lyingName.end(), {'a', 'b'});
    cases.push_back(
        {"a name longer than its header",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).header(2, 0x2, lyingName).bytes(),
         {"a.txt"},
         nullptr});
    cases.push_back({"an empty name",
                     Rar5Fixture()
                         .member(storedMember5("a.txt", "alpha"))
                         .member(storedMember5("", "beta"))
                         .bytes(),
                     {"a.txt"},
                     nullptr});
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // end at "b", a perfectly good name.
    cases.push_back({"a name with a zero byte",
                     Rar5Fixture()
                         .member(storedMember5("a.txt", "alpha"))
                         .member(storedMember5(std::string("b\0c", 3), "beta"))
                         .bytes(),
                     {"a.txt"},
                     nullptr});
    // A record's size counts its type, so 0 leaves no room even for that. The type and body bytes
    // are still written after it, as only the size field is overridden.
    Rar5HeaderSpec emptyRecord = storedMember5("b.txt", "beta");
    emptyRecord.records.push_back({0x03, {0}, 0});
    cases.push_back(
        {"an extra record of size 0",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).member(emptyRecord).bytes(),
         {"a.txt"},
         nullptr});
    // Passed over as an unknown record is: the member keeps its CRC-32.
    Rar5HeaderSpec cutRecord = storedMember5("b.txt", "beta");
    cutRecord.records.push_back({0x02, {0, 1, 2, 3}, {}});  // a BLAKE2sp hash of four bytes
    cases.push_back(
        {"a hash record cut short",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).member(cutRecord).bytes(),
         {"a.txt", "b.txt"},
         nullptr});
    // The record's own size is true; the lie is inside it. Kind 4, flags 0, then a target length
    // of 100 with a single byte behind it.
    Rar5HeaderSpec lyingLink = storedMember5("b.txt", "");
    lyingLink.records.push_back({0x05, {4, 0, 100, 'a'}, {}});
    // Here the record's size field itself lies: it says 90, while the type and body take two bytes
    // and the whole extra area three.
    Rar5HeaderSpec longRecord = storedMember5("b.txt", "beta");
    longRecord.records.push_back({0x03, {0}, 90});
    cases.push_back(
        {"a link target longer than its record",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).member(lyingLink).bytes(),
         {"a.txt"},
         nullptr});
    cases.push_back(
        {"an extra record larger than the extra area",
         Rar5Fixture().member(storedMember5("a.txt", "alpha")).member(longRecord).bytes(),
         {"a.txt"},
         nullptr});
    std::vector<uint8_t> truncated = Rar5Fixture()
                                         .member(storedMember5("a.txt", "alpha"))
                                         .member(storedMember5("b", "x"))
                                         .bytes();
    // The last three bytes are the data byte "x", the one-byte name "b" and that name's length, so
    // the cut reaches two bytes into the second header.
    truncated.resize(truncated.size() - 3);
    cases.push_back({"a file cut inside a header", truncated, {"a.txt"}, nullptr});
    return cases;
}

TEST(Rar5Headers, ListsWhatIsReadableAndRefusesTheRest) {
    for (const ListCase& c : listCases()) {
        SCOPED_TRACE(c.what);
        // Clears the reason left by the case before, which could otherwise satisfy this one's
        // check.
        setLastError("%s", "");
        bool refused = false;
        EXPECT_EQ(listed(c.archive, &refused), c.names);
        // Holds in both directions: a listing that ends early must still count as success, and an
        // empty one as refusal.
        EXPECT_EQ(refused, c.names.empty());
        if (c.reason != nullptr) {
            EXPECT_STREQ(getLastError(), c.reason);
        }
    }
}

// Four members between them set the fields that the stored-file cases leave at their defaults, and
// the parsed rar::Member values are compared with what was written. Nothing is extracted, so sizes
// and compression need not agree with the data.
TEST(Rar5Headers, ReadsTheFieldsOfAFileHeader) {
    Rar5HeaderSpec solid = storedMember5("dir/b.bin", "beta");
    // Version 0, solid, method 3, a 32 MiB dictionary (128 KiB << 8).
    solid.compression = 0x40 | 3 << 7 | 8 << 10;
    // 5 TiB against four packed bytes: the size does not fit in 32 bits, so a field or a step that
    // narrowed it would fail the check below.
    solid.unpackedSize = uint64_t{5} << 40;
    // Assigning, not OR-ing, drops the default CRC flag. The header then carries a time and no
    // CRC-32, which is what the fileTime and hasCrc checks below look for.
    solid.fileFlags = 0x2;
    Rar5HeaderSpec folder = storedMember5("dir", "");
    folder.fileFlags = 0x1;
    Rar5HeaderSpec link = storedMember5("c", "");
    // Two records in one extra area: both must be read, so the second shows that the parser moved
    // on by the first one's size.
    link.records.push_back(redirectionRecord(4, "dir/b.bin"));
    link.records.push_back(blake2spRecord(blake2spOf({1, 2, 3})));
    Rar5HeaderSpec newer = storedMember5("d", "delta");
    // Version 1 in the low bits and method 2 above them, which must come out as unpackVersion70
    // and 0x32.
    newer.compression = 1 | 2 << 7;
    // Archive flag 0x4 declares the archive solid. It is separate from the solid bit of a member's
    // compression field, which shows up as continuesStream.
    const std::vector<uint8_t> bytes =
        Rar5Fixture(0x4).member(solid).member(folder).member(link).member(newer).bytes();
    rar::Directory directory;
    ASSERT_TRUE(rar::readBlocks50(*memorySource(bytes), "a.rar", directory));
    const std::vector<rar::Member>& members = directory.members;
    ASSERT_EQ(members.size(), 4u);
    EXPECT_TRUE(directory.solid);
    const rar::Member& b = members[0];
    EXPECT_EQ(b.format, rar::Format::rar5);
    EXPECT_TRUE(b.continuesStream);
    // The method is reported as 0x30 plus the number in the header, so 3 gives 0x33.
    EXPECT_EQ(b.method, 0x33);
    EXPECT_EQ(b.unpackVersion, rar::unpackVersion50);
    EXPECT_EQ(b.dictionarySize, uint64_t{32} << 20);
    EXPECT_EQ(b.unpackedSize, uint64_t{5} << 40);
    EXPECT_EQ(b.packedSize, 4u);
    EXPECT_EQ(b.fileTime, 0x5E000000u);
    EXPECT_FALSE(b.hasCrc);
    EXPECT_FALSE(b.isDirectory());
    // dataOffset counts from the start of the archive. The byte there is the first of "beta",
    // which shows that it points just past the header.
    EXPECT_EQ(bytes[static_cast<size_t>(b.dataOffset)], 'b');
    EXPECT_TRUE(members[1].isDirectory());
    EXPECT_FALSE(members[1].continuesStream);
    EXPECT_EQ(members[2].redirection, rar::Redirection::hardLink);
    EXPECT_EQ(members[2].redirectTarget, "dir/b.bin");
    EXPECT_TRUE(members[2].hasBlake2sp);
    EXPECT_EQ(members[2].blake2sp, blake2spOf({1, 2, 3}));
    EXPECT_EQ(members[3].unpackVersion, rar::unpackVersion70);
    EXPECT_EQ(members[3].method, 0x32);
}

// What extractRarMember gives each member of one archive: its bytes, or null with a reason.
struct ExtractCase {
    // The name asked for, which may differ in case from the one in the archive. Either bytes or
    // reason is null.
    const char* member;
    const char* bytes;  // null: the member gives null
    const char* reason;
};

// Each case's member through extractRarMember from the archive at path: its bytes, or null and
// its reason.
template <size_t count>
void expectExtractions(const std::string& path, const ExtractCase (&cases)[count]) {
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.member);
        // Starts as null so that the failure branch can check it, and so that the free below does
        // nothing when no buffer was given.
        uint8_t* buffer = nullptr;
        uint32_t length = 0;
        setLastError("%s", "");
        const int ok = extractRarMember(&buffer, &length, c.member, path.c_str(), "");
        EXPECT_EQ(ok != 0, c.bytes != nullptr);
        if (c.bytes != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), c.bytes);
        } else {
            EXPECT_EQ(buffer, nullptr);
            // Reasons are stored without the archive's path, which is put in front here because
            // the temporary directory is not known when the cases are written.
            EXPECT_EQ(std::string(getLastError()), path + ": " + c.reason);
        }
        // The buffer belongs to the caller, who releases it with free.
        std::free(buffer);
    }
}

// One archive holds a member for each way extraction can end, so the cases also show that a member
// that cannot be extracted does not stop the others from being found and read.
TEST(Rar5Headers, ExtractsStoredMembersAndChecksWhatTheyCarry) {
    Rar5HeaderSpec hashed = storedMember5("hashed.txt", "hashed bytes");
    // No CRC-32, so the BLAKE2sp hash is the member's sole check.
    hashed.fileFlags = 0;
    hashed.records.push_back(blake2spRecord(blake2spOf(hashed.data)));
    Rar5HeaderSpec wrongHash = storedMember5("wronghash.txt", "hashed bytes");
    // The CRC-32 stays present and right; the failure can come from the hash alone, which shows
    // that a matching CRC does not excuse a wrong hash.
    wrongHash.records.push_back(blake2spRecord(blake2spOf({'x'})));
    Rar5HeaderSpec wrongCrc = storedMember5("wrongcrc.txt", "crc bytes");
    wrongCrc.crc = 0x12345678;
    Rar5HeaderSpec unchecked = storedMember5("unchecked.txt", "no check at all");
    unchecked.fileFlags = 0;
    // Asked for below as "hard.txt", so names are matched without regard to case. Its target
    // "A.TXT" matches two members, and the expected "alpha" shows that the first in the archive
    // wins, even over the exact spelling.
    Rar5HeaderSpec hard = storedMember5("HARD.txt", "");
    // A link has no data of its own and declares its target's size: 5 for "alpha", and 12 below
    // for "hashed bytes".
    hard.unpackedSize = 5;
    hard.records.push_back(redirectionRecord(4, "A.TXT"));
    Rar5HeaderSpec copy = storedMember5("copy.txt", "");
    copy.unpackedSize = 12;
    copy.records.push_back(redirectionRecord(5, "hashed.txt"));
    Rar5HeaderSpec lyingSize = storedMember5("lyingsize.txt", "");
    // The target exists but holds 5 bytes, not 500. The expected reason is the one given for a
    // missing target.
    lyingSize.unpackedSize = 500;
    lyingSize.records.push_back(redirectionRecord(4, "a.txt"));
    Rar5HeaderSpec toNothing = storedMember5("nowhere.txt", "");
    toNothing.records.push_back(redirectionRecord(4, "missing.txt"));
    // loopa links to loopb, which links back to loopa. Following them has to end, and the reason
    // names the member that was asked for.
    Rar5HeaderSpec loopA = storedMember5("loopa", "");
    loopA.records.push_back(redirectionRecord(4, "loopb"));
    Rar5HeaderSpec loopB = storedMember5("loopb", "");
    loopB.records.push_back(redirectionRecord(5, "loopa"));
    // The target exists and could be read, but a symbolic link is refused and not followed, unlike
    // a hard link or a file copy.
    Rar5HeaderSpec symlink = storedMember5("sym", "a.txt");
    symlink.records.push_back(redirectionRecord(1, "a.txt"));
    Rar5HeaderSpec junction = storedMember5("junction", "");
    junction.records.push_back(redirectionRecord(3, "C:\\"));
    // Asked for in lower case; the reason quotes the archive's own spelling.
    Rar5HeaderSpec encrypted = storedMember5("SECRET.TXT", "plain");
    encrypted.records.push_back(encryptionRecord());
    Rar5HeaderSpec newer = storedMember5("newer.bin", "zz");
    // Version 1 with method 1: packed, not stored, by the newer method, so its data cannot simply
    // be copied out.
    newer.compression = 1 | 1 << 7;
    Rar5HeaderSpec split = storedMember5("split.bin", "part");
    split.headerFlags = 0x10;
    Rar5HeaderSpec unknownSize = storedMember5("unknown.bin", "size");
    // OR-ed in, so the CRC flag stays. A member of unknown size is refused with the same reason as
    // a split one.
    unknownSize.fileFlags |= 0x8;
    Rar5HeaderSpec huge = storedMember5("huge.bin", "tiny");
    // The largest 64-bit value, over four bytes of data. The refusal must come before any
    // allocation of that size, and the full number has to survive into the message.
    huge.unpackedSize = UINT64_MAX;
    Rar5HeaderSpec directory = storedMember5("folder", "");
    directory.fileFlags = 0x1;
    // The order matters: "a.txt" has to come before "A.TXT" for the links and for the lookup by
    // name to find "alpha".
    const std::vector<Rar5HeaderSpec> members = {storedMember5("a.txt", "alpha"),
                                                 storedMember5("A.TXT", "shadowed"),
                                                 hashed,
                                                 wrongHash,
                                                 wrongCrc,
                                                 unchecked,
                                                 hard,
                                                 copy,
                                                 lyingSize,
                                                 toNothing,
                                                 loopA,
                                                 loopB,
                                                 symlink,
                                                 junction,
                                                 encrypted,
                                                 newer,
                                                 split,
                                                 unknownSize,
                                                 huge,
                                                 directory,
                                                 storedMember5("empty", "")};
    Rar5Fixture fixture;
    for (const Rar5HeaderSpec& m : members) {
        fixture.member(m);
    }
    TempDir dir;
    const std::string path = dir.file("a.rar");
    writeFileBytes(path, fixture.end().bytes());
    // "empty" expects an empty string, not null: a member of no bytes is a success of length 0.
    // For "absent" the reason repeats the name asked for, since there is no member to quote.
    const ExtractCase cases[] = {
        {"a.txt", "alpha", nullptr},
        {"hashed.txt", "hashed bytes", nullptr},
        {"wronghash.txt", nullptr, "wronghash.txt fails its BLAKE2sp check"},
        {"wrongcrc.txt", nullptr, "wrongcrc.txt fails its CRC check"},
        {"unchecked.txt", "no check at all", nullptr},
        {"hard.txt", "alpha", nullptr},
        {"copy.txt", "hashed bytes", nullptr},
        {"lyingsize.txt", nullptr, "lyingsize.txt links to no member of its size"},
        {"nowhere.txt", nullptr, "nowhere.txt links to no member of its size"},
        {"loopa", nullptr, "loopa links to no member of its size"},
        {"sym", nullptr, "sym is a symbolic link"},
        {"junction", nullptr, "junction is a junction"},
        {"secret.txt", nullptr, "SECRET.TXT is encrypted"},
        {"newer.bin", nullptr,
         "newer.bin is packed by the RAR 7.0 method, which this reader lacks"},
        {"split.bin", nullptr, "split.bin is split across volumes"},
        {"unknown.bin", nullptr, "unknown.bin is split across volumes"},
        {"huge.bin", nullptr, "huge.bin is too large to hold (18446744073709551615 bytes)"},
        {"folder", nullptr, "folder is a directory"},
        {"empty", "", nullptr},
        {"absent", nullptr, "no member absent"},
    };
    expectExtractions(path, cases);
}

// The fixture's hashes are the ones libarchive checks.
TEST(Rar5Headers, BsdtarAcceptsTheFixtureHashes) {
    Rar5HeaderSpec hashed = storedMember5("hashed.txt", "hashed bytes");
    // Without a CRC-32 the hash is the one checksum bsdtar can test, so its exit status speaks for
    // blake2spOf and the record's layout. Needs bsdtar on the machine.
    hashed.fileFlags = 0;
    hashed.records.push_back(blake2spRecord(blake2spOf(hashed.data)));
    TempDir dir;
    writeFileBytes(dir.file("a.rar"), Rar5Fixture().member(hashed).end().bytes());
    const CommandResult out = runCommand("bsdtar -xOf " + dir.file("a.rar") + " hashed.txt");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.output, "hashed bytes");
}

// A time record of the modification time alone, in Unix seconds.
Rar5Record modifiedAt(uint32_t seconds) {
    // The leading 0x3 says that the times are in Unix format and that the modification time is
    // present. The four bytes go low first: 0x5F5E1000 becomes 00 10 5E 5F.
    return {0x03,
            {0x3, static_cast<uint8_t>(seconds), static_cast<uint8_t>(seconds >> 8),
             static_cast<uint8_t>(seconds >> 16), static_cast<uint8_t>(seconds >> 24)},
            {}};
}

// A hash record's bytes after its type, starting with the kind where there is one.
struct MalformedHash {
    const char* what;
    std::vector<uint8_t> body;
};

// Hash records no reader can check by: each is passed over, and the time record after it is
// read. The member keeps its CRC-32 when it has one; with none it is read unchecked, and a
// failure says that no checksum could be read.
TEST(Rar5Headers, PassesOverHashRecordsOfAnUnknownKindOrAWrongSize) {
    // Each body breaks one thing. The first two have the known kind 0 with 4 and with 33 bytes
    // where a digest has 32; the third has the right length, 1 + 32, and differs in its kind, 7.
    // The last two fail at the kind itself: absent, or a continuation byte with nothing after it.
    const MalformedHash hashes[] = {
        {"a BLAKE2sp hash of four bytes", {0, 1, 2, 3, 4}},
        {"a BLAKE2sp hash of 33 bytes", std::vector<uint8_t>(34, 0)},
        {"a hash of an unknown kind",
         [] {
             std::vector<uint8_t> body(33, 0x5A);
             body[0] = 7;
             return body;
         }()},
        {"no kind at all", {}},
        {"a kind cut inside its number", {0x80}},
    };
    constexpr uint32_t seconds = 0x5F5E1000;
    for (const MalformedHash& hash : hashes) {
        SCOPED_TRACE(hash.what);
        Rar5HeaderSpec checked = storedMember5("checked.txt", "checked by its CRC");
        Rar5HeaderSpec wrongCrc = storedMember5("wrongcrc.txt", "a CRC of other bytes");
        wrongCrc.crc = 1234;
        Rar5HeaderSpec unchecked = storedMember5("unchecked.txt", "no check left");
        unchecked.fileFlags = 0;
        Rar5HeaderSpec lying = storedMember5("lying.txt", "stored, of another size");
        lying.fileFlags = 0;
        // Four bytes declared for 23 stored. With no CRC-32 and no usable hash, the mismatch of
        // sizes is all that can reveal the fault.
        lying.unpackedSize = 4;
        Rar5Fixture fixture;
        for (Rar5HeaderSpec* member : {&checked, &wrongCrc, &unchecked, &lying}) {
            // The bad hash goes in before the time, so reading the right time proves that the
            // parser stepped over exactly the hash record and no more.
            member->records.push_back({0x02, hash.body, {}});
            member->records.push_back(modifiedAt(seconds));
            fixture.member(*member);
        }
        TempDir dir;
        const std::string path = dir.file("a.rar");
        writeFileBytes(path, fixture.end().bytes());

        rar::Directory directory;
        // Read back from the file that the extractions below use. The asserts stop the test here
        // if the listing fails, as the checks after it rely on the four members.
        ASSERT_TRUE(rar::readBlocks50(*openFileSource(path.c_str()), "a.rar", directory));
        ASSERT_EQ(directory.members.size(), 4u);
        for (const rar::Member& member : directory.members) {
            EXPECT_FALSE(member.hasBlake2sp);
            EXPECT_EQ(member.modified, seconds) << member.name;
        }
        const ExtractCase cases[] = {
            {"checked.txt", "checked by its CRC", nullptr},
            {"wrongcrc.txt", nullptr, "wrongcrc.txt fails its CRC check"},
            {"unchecked.txt", "no check left", nullptr},
            {"lying.txt", nullptr,
             "lying.txt is stored with a size that is not its own (no checksum could be read)"},
        };
        expectExtractions(path, cases);
    }
}

// libarchive extracts such a member too, with the time its record gives.
TEST(Rar5Headers, BsdtarReadsPastAHashRecordCutShortAsWeDo) {
    Rar5HeaderSpec member = storedMember5("b.txt", "beta");
    member.records.push_back({0x02, {0, 1, 2, 3}, {}});
    // The same moment as 0x5F5E1000 above: 12:26:40 UTC on 13 September 2020.
    member.records.push_back(modifiedAt(1600000000));
    TempDir dir;
    const std::string path = dir.file("a.rar");
    writeFileBytes(path, Rar5Fixture().member(member).end().bytes());
    const CommandResult peer = runCommand("bsdtar -xOf " + path + " b.txt");
    EXPECT_EQ(peer.status, 0);
    EXPECT_EQ(peer.output, "beta");
    // The time zone is fixed because the listing shows local dates: twelve hours or more east of
    // UTC this moment already falls on the 14th.
    const CommandResult listing = runCommand("TZ=UTC bsdtar -tvf " + path);
    EXPECT_NE(listing.output.find("Sep 13  2020 b.txt"), std::string::npos) << listing.output;

    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(extractRarMember(&buffer, &length, "b.txt", path.c_str(), "")) << getLastError();
    // Compared with bsdtar's output and not with the literal, as agreement between the two readers
    // is the point.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), peer.output);
    std::free(buffer);
}

}  // namespace
