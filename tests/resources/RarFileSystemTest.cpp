// RarFileSystem over hand-made archives: each test builds the bytes it is about, with real header
// CRCs, and reads them through addRarSource and loadResource the way the framework does. Archives
// that should be valid are first checked by lsar.
#include "resources/RarFileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "RarFixtures.h"
#include "resources/FileData.h"
#include "resources/Resources.h"
#include "resources/rar/RarDecoder.h"
#include "support/TestFiles.h"

namespace {

// Checks how RAR archives are listed, looked up and extracted, and how unsupported or damaged ones
// are turned away. A RarFixture gathers blocks in memory, this helper saves its bytes in the
// test's TempDir, and the returned path goes to a RarFileSystem, to addRarSource or to the plain
// listing and extraction calls. What comes back is either the entry list, compared through
// entryNames, or a FileData that the caller owns, compared through bytesOf. A test that uses
// loadResource has to register its archive with addRarSource first, while getFile asks one
// RarFileSystem directly.
std::string write(const TempDir& dir, const std::string& name, RarFixture& fixture) {
    std::string path = dir.file(name);
    writeFileBytes(path, fixture.bytes());
    return path;
}

// The length is passed explicitly, so zero bytes inside a member are compared too instead of
// ending the string.
std::string bytesOf(const FileData& file) {
    return std::string(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.length));
}

// lsar's listing of the archive, tested, one name per line with "/" as separator; "" when it
// finds a fault.
std::string lsarNames(const std::string& archive) {
    CommandResult listed = runCommand("lsar -t '" + archive + "' 2>/dev/null");
    if (listed.status != 0) {
        return "";
    }
    // The first line names the archive and its format.
    return listed.output.substr(listed.output.find('\n') + 1);
}

// Names keep the order of the archive and the separators they were stored with, so a backslash
// stays a backslash here while lsar prints "/".
std::vector<std::string> entryNames(const RarFileSystem& rar) {
    std::vector<std::string> names;
    for (const RarEntry& entry : rar.entries) {
        names.push_back(entry.name);
    }
    return names;
}

// The compact Unicode form of "тест€𝐀.txt" after its plain stand-in: the Cyrillic letters share
// the high byte 0x04, the euro sign and the surrogate pair are whole units, ".txt" is copied from
// the plain name.
constexpr char compactForm[] =
    "\x04"
    "\x55\x42\x35\x41\x42"
    "\xAB\xAC\x20\x35\xD8\x00\xDC\x02";
const std::string compactUnicodeName =
    std::string("???????.txt") + '\0' + std::string(compactForm, sizeof compactForm - 1);
// The same name in UTF-8, expected from lsar and from the entry list alike; the surrogate pair has
// to be joined into one four-byte character.
const std::string unicodeName = "тест€𝐀.txt";
// "αβγ.txt" after its plain name in a Greek code page: one run shifted into the Greek block, one
// copied as it is.
constexpr char correctedForm[] = "\x03\xF0\x81\xD0\x02";
// The shift works on the low byte: 0xE1 + 0xD0 is 0x1B1, of which 0xB1 is kept, and with the high
// byte 0x03 that gives U+03B1, the alpha. 0xE2 and 0xE3 become beta and gamma the same way.
const std::string correctedName =
    std::string("\xE1\xE2\xE3.txt") + '\0' + std::string(correctedForm, sizeof correctedForm - 1);

}  // namespace

TEST(RarFileSystem, StoredMembersReadBackAsLsarListsThem) {
    TempDir dir;
    FixtureMember unicode = storedMember(compactUnicodeName, "in Cyrillic");
    unicode.flags = 0x200;
    FixtureMember corrected = storedMember(correctedName, "in Greek");
    corrected.flags = 0x200;
    FixtureMember utf8 = storedMember("naïve.txt", "UTF-8 as stored");
    // The flag is set but no zero byte splits the name, so there is no compact form to decode and
    // the stored bytes have to come through unchanged as UTF-8.
    utf8.flags = 0x200;
    FixtureMember large = storedMember("large.bin", std::string(70000, 'x') + "end");
    large.flags = 0x100;
    FixtureMember timed = storedMember("timed.txt", "with salt and extended times");
    timed.flags = 0x1000;
    // Modification time with two extra bytes; creation time with a DOS time and one byte.
    timed.afterName = {0x00, 0xCA, 0x01, 0x02, 0x00, 0x60, 0x8E, 0x5A, 0x07};
    RarFixture fixture;
    fixture.member(storedMember("TEXTURES\\WALL.BMP", "BM wall"))
        .member(storedMember("empty", ""))
        .member(unicode)
        .member(corrected)
        .member(utf8)
        .member(large)
        .member(timed)
        .end();
    std::string archive = write(dir, "stored.rar", fixture);
    // lsar acts as the independent judge: if it finds a fault the helper returns "", and the test
    // stops here instead of checking the reader against a broken fixture.
    ASSERT_EQ(lsarNames(archive),
              "TEXTURES/WALL.BMP... OK.\nempty... OK.\n" + unicodeName +
                  "... OK.\nαβγ.txt... OK.\nnaïve.txt... OK.\nlarge.bin... OK.\ntimed.txt... "
                  "OK.\n7 passed, 0 failed.\n");

    RarFileSystem rar(archive);
    ASSERT_TRUE(rar.isOk());
    EXPECT_EQ(entryNames(rar),
              (std::vector<std::string>{"TEXTURES\\WALL.BMP", "empty", unicodeName, "αβγ.txt",
                                        "naïve.txt", "large.bin", "timed.txt"}));
    // 70000 filler bytes and the three of "end", a sum that no longer fits 16 bits.
    EXPECT_EQ(rar.entries[5].size, 70003u);

    ASSERT_TRUE(addRarSource(archive.c_str()));
    struct Case {
        const char* request;
        std::string bytes;
    };
    const Case cases[] = {
        {"Textures\\Wall.BMP", "BM wall"},
        {"textures/wall.bmp", "BM wall"},
        {"TEXTURES\\WALL.BMP", "BM wall"},
        {"EMPTY", ""},
        {"тест€𝐀.TXT", "in Cyrillic"},
        {"αβγ.TXT", "in Greek"},
        {"naïve.txt", "UTF-8 as stored"},
        {"large.bin", std::string(70000, 'x') + "end"},
        {"timed.txt", "with salt and extended times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        std::unique_ptr<FileData> file(loadResource(c.request));
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->isOk());
        EXPECT_EQ(bytesOf(*file), c.bytes);
        EXPECT_EQ(file->pos, 0);
    }
    // Only ASCII letters are folded, and the whole name must match.
    for (const char* absent : {"ТЕСТ€𝐀.txt", "ΑΒΓ.txt", "textures/wall.bm", "textures/wall.bmpx",
                               "/textures/wall.bmp", "textures//wall.bmp", ""}) {
        SCOPED_TRACE(absent);
        // Asks this archive object directly, so no other registered source can answer for a name.
        // getFile hands over ownership, hence the temporary unique_ptr.
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile(absent)), nullptr);
    }
}

// Both spellings reach the same member. Moving and then destroying the first file would disturb
// the second one if the two shared a buffer or a position.
TEST(RarFileSystem, TwoRequestsGiveTwoIndependentFiles) {
    TempDir dir;
    RarFixture fixture;
    fixture.member(storedMember("a.txt", "shared bytes")).end();
    ASSERT_TRUE(addRarSource(write(dir, "a.rar", fixture).c_str()));
    std::unique_ptr<FileData> first(loadResource("a.txt"));
    std::unique_ptr<FileData> second(loadResource("A.TXT"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->data, second->data);
    first->skip(3);
    first.reset();
    EXPECT_EQ(bytesOf(*second), "shared bytes");
    EXPECT_EQ(second->pos, 0);
}

TEST(RarFileSystem, UnusableFilesGiveSourcesThatAreNotOk) {
    TempDir dir;
    writeFileBytes(dir.file("empty.rar"), {});
    writeFileText(dir.file("text.rar"), "Rar! is how this text starts, but it is not an archive");
    RarFixture markerOnly;
    // The first seven bytes are the marker; cutting there removes the main header that the fixture
    // has already written after it.
    markerOnly.bytes().resize(7);
    RarFixture noMembers;
    // Marker and main header are in order here, yet an archive that lists no member still counts
    // as not ok.
    noMembers.end();
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", dir.file("absent.rar")},
        {"empty", dir.file("empty.rar")},
        {"not RAR", dir.file("text.rar")},
        {"a folder", dir.path()},
        {"marker alone", write(dir, "marker.rar", markerOnly)},
        {"no members", write(dir, "none.rar", noMembers)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(RarFileSystem(c.path).isOk());
        EXPECT_FALSE(addRarSource(c.path.c_str()));
        // Starts as a non-null pointer that is never followed, so the check below passes only if
        // listRarArchive itself writes null when it lists nothing.
        RarMemberRecord* list = reinterpret_cast<RarMemberRecord*>(&dir);
        EXPECT_EQ(listRarArchive(c.path.c_str(), &list), 0);
        EXPECT_EQ(list, nullptr);
    }
}

// Each refused kind of archive is otherwise sound: the same bytes with the one feature removed
// list their member.
TEST(RarFileSystem, RefusedArchives) {
    TempDir dir;
    // Builds the one-member archive that the cases share, varying only the main header's flags.
    // Each call returns a fixture of its own, which the cases can then alter byte by byte.
    auto withMain = [](uint16_t flags) {
        RarFixture fixture(flags);
        fixture.member(storedMember("m.txt", "member")).end();
        return fixture;
    };
    RarFixture plain = withMain(0);
    RarFixture selfExtracting = plain;
    // Pushes the marker from offset 0 to offset 64, as a program in front of the archive would;
    // the archive bytes themselves stay the same.
    selfExtracting.bytes().insert(selfExtracting.bytes().begin(), 64, 0x4D);
    RarFixture oldFormat = plain;
    oldFormat.bytes()[1] = 'E';
    oldFormat.bytes()[2] = '~';
    oldFormat.bytes()[3] = '^';
    RarFixture newerFormat = plain;
    newerFormat.bytes()[6] = 0x01;
    RarFixture badMainCrc = plain;
    // Byte 7 directly follows the marker and belongs to the main header's CRC. Flipping one bit
    // there leaves every header field intact, so only the CRC comparison can refuse the archive.
    badMainCrc.bytes()[7] ^= 1;
    // A Unix owner record and an authenticity record, each ahead of the member.
    RarFixture ownerFirst;
    ownerFirst.block(0x77, 0x8000, {4, 0, 0, 0, 0x00, 0x01, 'r', 'o'})
        .member(storedMember("m.txt", "member"))
        .end();
    RarFixture authenticityFirst(0x20);
    authenticityFirst.block(0x76, 0, {1, 2, 3, 4, 5, 6})
        .member(storedMember("m.txt", "member"))
        .end();
    RarFixture newSubBlockFirst;
    newSubBlockFirst
        .block(0x7A, 0x8000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,  0,
                              0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 'C', 'M', 'T'})
        .member(storedMember("m.txt", "member"))
        .end();

    struct Case {
        const char* what;
        RarFixture fixture;
        // Expected of both entry points: addRarSource and extractRarMember have to agree on each
        // archive.
        bool refused;
    };
    const Case cases[] = {
        {"plain", plain, false},
        {"solid", withMain(0x08), false},
        {"recovery record", withMain(0x40), false},
        {"locked", withMain(0x04), false},
        {"self-extracting", selfExtracting, true},
        {"volume", withMain(0x01), true},
        {"comment", withMain(0x02), true},
        {"encrypted headers", withMain(0x80), true},
        {"old format", oldFormat, true},
        {"newer format", newerFormat, true},
        {"main header CRC", badMainCrc, true},
        {"owner record first", ownerFirst, true},
        {"authenticity first", authenticityFirst, true},
        {"comment block first", newSubBlockFirst, true},
    };
    int n = 0;
    // Copied because write takes a non-const fixture and the table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered name for each case keeps a later archive from overwriting one that an earlier
        // case registered.
        std::string path = write(dir, std::to_string(n++) + ".rar", c.fixture);
        EXPECT_EQ(addRarSource(path.c_str()), !c.refused);
        uint8_t* buffer = nullptr;
        // Starts at 1 so that a refused extraction has to set it to 0 itself to pass the check
        // below.
        uint32_t length = 1;
        EXPECT_EQ(extractRarMember(&buffer, &length, "m.txt", path.c_str(), "") != 0, !c.refused);
        if (buffer != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "member");
        } else {
            EXPECT_EQ(length, 0u);
        }
        // The buffer belongs to the caller and is released with free, not delete; after a refusal
        // it is null, which free accepts.
        std::free(buffer);
    }
}

// The listing keeps the members before the first header it cannot use, and nothing after it.
TEST(RarFileSystem, ListingStopsAtTheFirstUnusableHeader) {
    TempDir dir;
    FixtureMember badCrc = storedMember("b.txt", "b");
    badCrc.wrongHeaderCrc = true;
    FixtureMember shortTimes = storedMember("b.txt", "b");
    shortTimes.flags = 0x1000;
    // The flag word reads 0x8800 and announces two times. The second needs four bytes of DOS time,
    // but the header ends right after the flags.
    shortTimes.afterName = {0x00, 0x88};
    FixtureMember shortSalt = storedMember("b.txt", "b");
    shortSalt.flags = 0x400;
    // A salt takes eight bytes, so these three make the reader run out of header.
    shortSalt.afterName = {1, 2, 3};
    // Puts the obstacle between two sound members: a.txt shows that the listing got as far as the
    // obstacle, and c.txt would show that it went on behind it.
    auto stopAt = [](auto&& addStop) {
        RarFixture fixture;
        fixture.member(storedMember("a.txt", "a"));
        addStop(fixture);
        fixture.member(storedMember("c.txt", "c")).end();
        return fixture;
    };
    struct Case {
        const char* what;
        RarFixture fixture;
    };
    const Case cases[] = {
        {"header CRC", stopAt([&](RarFixture& f) { f.member(badCrc); })},
        {"extended times past the header", stopAt([&](RarFixture& f) { f.member(shortTimes); })},
        {"salt past the header", stopAt([&](RarFixture& f) { f.member(shortSalt); })},
        {"owner record", stopAt([](RarFixture& f) {
             f.block(0x77, 0, {1, 0, 'r', 1, 0});
         })},
        {"old recovery record", stopAt([](RarFixture& f) {
             f.block(0x78, 0x8000, {0, 0, 0, 0});
         })},
        {"end of archive", stopAt([](RarFixture& f) { f.end(); })},
        {"block shorter than its fields", stopAt([](RarFixture& f) {
             // Written raw to control the size field: two CRC bytes, type 0x74, two flag bytes,
             // then a size of 3, less than the seven bytes these fields take up themselves.
             f.bytes().insert(f.bytes().end(), {0, 0, 0x74, 0, 0, 3, 0});
         })},
        {"file header shorter than its fields", stopAt([](RarFixture& f) {
             // The fixed fields of a file header take 25 bytes after the common seven; this block
             // brings five.
             f.block(0x74, 0x8000, {0, 0, 0, 0, 1});
         })},
        {"cut short", stopAt([](RarFixture& f) {
             f.bytes().insert(f.bytes().end(), {1, 2, 0x74});
         })},
    };
    int n = 0;
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write(dir, std::to_string(n++) + ".rar", c.fixture);
        RarFileSystem rar(path);
        // Stopping early is no failure of the archive: one listed member is enough for it to be
        // ok.
        ASSERT_TRUE(rar.isOk());
        EXPECT_EQ(entryNames(rar), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(bytesOf(*std::unique_ptr<FileData>(rar.getFile("a.txt"))), "a");
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile("c.txt")), nullptr);
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile("b.txt")), nullptr);
    }
}

// Members that list but cannot be extracted, beside one that can.
TEST(RarFileSystem, MembersThatListButGiveNull) {
    TempDir dir;
    FixtureMember wrongCrc = storedMember("crc.txt", "bytes whose CRC was not stored");
    wrongCrc.wrongDataCrc = true;
    FixtureMember encrypted = storedMember("secret.txt", "ciphertext");
    encrypted.flags = 0x04;
    FixtureMember newer = storedMember("newer.txt", "\x01\x02\x03\x04");
    // Version 29 is paired with a packing method here and with plain storage in stored29.txt
    // below; only the packed one, whose four bytes are no valid stream, has to give null.
    newer.unpackVersion = 29;
    newer.method = 0x33;
    FixtureMember unknownOld = storedMember("old.txt", "\x01\x02\x03\x04");
    unknownOld.unpackVersion = 13;
    unknownOld.method = 0x33;
    FixtureMember storedNewer = storedMember("stored29.txt", "stored by a newer archiver");
    // A stored member is copied, not decoded, so the version it asks for must not keep it from
    // being read.
    storedNewer.unpackVersion = 29;
    FixtureMember shortStored = storedMember("short.txt", "four");
    // Declares five bytes where four are stored. The entry reports the declared 5, but extraction
    // must give null rather than a short or padded file.
    shortStored.unpackedSize = 5;
    FixtureMember split = storedMember("split.txt", "first part");
    split.flags = 0x02;
    FixtureMember directory = storedMember("Textures", "");
    directory.flags = 0xE0;
    // A directory that claims a size: the entry has to report 0 all the same.
    directory.unpackedSize = 12;
    RarFixture fixture;
    fixture.member(wrongCrc)
        .member(encrypted)
        .member(newer)
        .member(unknownOld)
        .member(storedNewer)
        .member(shortStored)
        .member(split)
        .member(directory)
        .end();
    std::string path = write(dir, "mixed.rar", fixture);
    RarFileSystem rar(path);
    ASSERT_TRUE(rar.isOk());
    // All eight are listed, in the order they were added, which the indexes below rely on.
    ASSERT_EQ(rar.entries.size(), 8u);
    EXPECT_EQ(rar.entries[7].name, "Textures");
    EXPECT_EQ(rar.entries[7].size, 0u) << "a directory holds no bytes";
    EXPECT_EQ(rar.entries[5].size, 5u);
    for (const char* name :
         {"crc.txt", "secret.txt", "newer.txt", "old.txt", "short.txt", "split.txt", "Textures"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile(name)), nullptr);
    }
    std::unique_ptr<FileData> stored(rar.getFile("STORED29.TXT"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(bytesOf(*stored), "stored by a newer archiver");
}

// A failed extraction leaves nothing that changes the next one, whichever archive it reads.
TEST(RarFileSystem, EachExtractionStartsClean) {
    TempDir dir;
    FixtureMember corrupt = storedMember("packed.bin", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    corrupt.method = 0x33;
    corrupt.unpackedSize = 4000;
    RarFixture packed;
    packed.member(corrupt).end();
    RarFixture stored;
    stored.member(storedMember("plain.txt", "plain")).end();
    std::string packedPath = write(dir, "packed.rar", packed);
    std::string storedPath = write(dir, "stored.rar", stored);
    RarFileSystem first(packedPath);
    RarFileSystem second(storedPath);
    // Both archives stay open while failure and success alternate. From the second round on, the
    // failing extraction also follows a successful one, so state left behind in either direction
    // would show.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(std::unique_ptr<FileData>(first.getFile("packed.bin")), nullptr);
        std::unique_ptr<FileData> file(second.getFile("plain.txt"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(bytesOf(*file), "plain");
    }
}

// Sizes the archive cannot back cost nothing: no allocation follows a declared size.
TEST(RarFileSystem, DeclaredSizesTheArchiveCannotBack) {
    TempDir dir;
    FixtureMember huge = storedMember("huge.bin", std::string(40, '\x5A'));
    huge.method = 0x33;
    // The largest signed 32-bit value, claimed by 40 packed bytes; the next member goes one past
    // it, to 0x80000000.
    huge.unpackedSize = 0x7FFFFFFF;
    FixtureMember beyondLimit = huge;
    beyondLimit.storedName = "beyond.bin";
    beyondLimit.unpackedSize = 0x80000000;
    FixtureMember beyond32 = storedMember("beyond32.bin", "tiny");
    beyond32.flags = 0x100;
    // This is 0x140000000, so keeping just the low 32 bits would report 0x40000000, a believable 1
    // GiB. The entry has to show UINT32_MAX instead.
    beyond32.unpackedSize = uint64_t{5} << 30;
    FixtureMember storedLie = storedMember("lie.bin", "tiny");
    // The same false claim on a stored member, where four bytes are there to copy and no decoder
    // is involved.
    storedLie.unpackedSize = 0x7FFFFFFF;
    RarFixture fixture;
    fixture.member(huge).member(beyondLimit).member(beyond32).member(storedLie).end();
    std::string path = write(dir, "lies.rar", fixture);
    // Makes sure the fixture is as small as the test assumes, so the declared sizes really have
    // nothing behind them.
    ASSERT_LT(fixture.bytes().size(), 400u);

    RarFileSystem rar(path);
    ASSERT_TRUE(rar.isOk());
    ASSERT_EQ(rar.entries.size(), 4u);
    EXPECT_EQ(rar.entries[0].size, 0x7FFFFFFFu);
    EXPECT_EQ(rar.entries[2].size, UINT32_MAX) << "a size beyond 32 bits saturates";

    rusage before;
    // Taken after the archive is listed, so only the extractions are measured. ru_maxrss is a
    // high-water mark, which means a large buffer that was filled and freed again before getFile
    // returned still counts.
    getrusage(RUSAGE_SELF, &before);
    for (const char* name : {"huge.bin", "beyond.bin", "beyond32.bin", "lie.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile(name)), nullptr);
    }
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    // The dictionary takes 4 MiB; anything near the declared 2 GiB would show.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes of peak memory added";
}
