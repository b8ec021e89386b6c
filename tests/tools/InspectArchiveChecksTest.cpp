// embers-inspect list on damaged and truncated archives, and test on sound and corrupt ones, run as
// built on archives made by zip, embers-make-rar and the corpus: each verdict beside bsdtar's and
// lsar's on the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/RarCorpus.h"

namespace {

std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

void run(const TempDir& dir, const std::string& command) {
    const CommandResult result = runCommand("cd " + dir.path() + " && { " + command + " ; } 2>&1");
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

// Text that deflates and the LZ methods pack to a few kilobytes, and noise that they store as it
// is.
void makeMembers(const TempDir& dir) {
    run(dir, R"(python3 -c "
import random
random.seed(3)
open('a.txt', 'w').write(''.join('first member, line %d: %d\n' % (i, random.getrandbits(20))
                                 for i in range(400)))
open('b.bin', 'wb').write(bytes(random.getrandbits(8) for _ in range(5000)))
")");
}

bool holdsLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The same two members in each kind of archive, packed and stored.
const char* const archiveMakers[] = {
    "zip -q deflated.zip a.txt b.bin",
    "zip -q -0 stored.zip a.txt b.bin",
    "EMBERS_MAKE_RAR lz.rar a.txt b.bin",
    "EMBERS_MAKE_RAR --stored stored.rar a.txt b.bin",
    "EMBERS_MAKE_RAR --rar5 packed5.rar a.txt b.bin",
    "EMBERS_MAKE_RAR --rar5 --stored --blake2sp stored5.rar a.txt b.bin",
};

std::string withMakeRar(std::string command) {
    const std::string placeholder = "EMBERS_MAKE_RAR";
    const size_t at = command.find(placeholder);
    if (at != std::string::npos) {
        command.replace(at, placeholder.size(), binDir() + "/embers-make-rar");
    }
    return command;
}

void makeArchives(const TempDir& dir) {
    makeMembers(dir);
    for (const char* maker : archiveMakers) {
        run(dir, withMakeRar(maker));
    }
}

// Python that writes a changed copy of an archive: its first bytes, or one byte flipped at the
// n-th place a needle is found plus an offset.
std::string cutCommand(const std::string& from, const std::string& to, int keptLess) {
    return "python3 -c \"b = open('" + from + "', 'rb').read(); open('" + to +
           "', 'wb').write(b[:len(b) - " + std::to_string(keptLess) + "])\"";
}

std::string flipCommand(const std::string& from, const std::string& to, const std::string& needle,
                        int nth, int offset) {
    return "python3 -c \"b = bytearray(open('" + from + "', 'rb').read()); i = -1\n" +
           "for _ in range(" + std::to_string(nth) + "): i = b.index(" + needle +
           ", i + 1)\nb[i + " + std::to_string(offset) + "] ^= 0x20; open('" + to +
           "', 'wb').write(b)\"";
}

// The lines of a text, without their "\n".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace

// A strict mount refuses what the global lookup's sources take in silence: a directory cut short,
// one whose headers fail their checks, and bytes of no archive at all. list says why and exits 1,
// as bsdtar -tf fails on the same bytes; the intact archives list with 0.
TEST(InspectArchiveChecks, ListRefusesDamagedAndTruncatedArchives) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        std::string made;
        std::string archive;
        std::string reasonSays;
    };
    const Case cases[] = {
        {cutCommand("deflated.zip", "cut.zip", 2000), "cut.zip", "truncated"},
        {flipCommand("deflated.zip", "directory.zip", "b'PK\\x01\\x02'", 2, 0), "directory.zip",
         "the central directory is damaged"},
        {cutCommand("lz.rar", "cut.rar", 2000), "cut.rar", "truncated after"},
        {flipCommand("lz.rar", "header.rar", "b'b.bin'", 1, 0), "header.rar", "damaged after"},
        {cutCommand("packed5.rar", "cut5.rar", 2000), "cut5.rar", "truncated after 1 member"},
        {flipCommand("packed5.rar", "header5.rar", "b'b.bin'", 1, 0), "header5.rar",
         "damaged after 1 member"},
        {"cp " + rarCorpusDir() + "/bad-header-crc.rar corpus.rar", "corpus.rar", "bad header CRC"},
        {"head -c 4000 /dev/urandom > noise.zip", "noise.zip",
         "not a folder, a ZIP or a RAR archive"},
    };
    for (const char* intact :
         {"deflated.zip", "stored.zip", "lz.rar", "stored.rar", "packed5.rar", "stored5.rar"}) {
        SCOPED_TRACE(intact);
        EXPECT_EQ(runCommand(inspect(std::string("list ") + dir.file(intact))).status, 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        run(dir, c.made);
        ASSERT_FALSE(HasFatalFailure());
        const std::string archive = dir.file(c.archive);
        const CommandResult quiet = runCommand(inspect("list " + archive + " 2>/dev/null"));
        EXPECT_EQ(quiet.status, 1);
        EXPECT_EQ(quiet.output, "");
        const CommandResult said = runCommand(inspect("list " + archive + " 2>&1"));
        const std::string lead = "embers-inspect: " + archive + ": ";
        EXPECT_EQ(said.output.rfind(lead, 0), 0u) << said.output;
        EXPECT_NE(said.output.find(c.reasonSays), std::string::npos) << said.output;
        EXPECT_EQ(linesOf(said.output).size(), 1u) << said.output;
        EXPECT_NE(runCommand("bsdtar -tf " + archive + " >/dev/null 2>&1").status, 0)
            << "bsdtar takes it";
    }
}

// Every file of a sound archive reads back and passes its check, as lsar -t finds: one "ok" line
// a file, in list's order, then the tally.
TEST(InspectArchiveChecks, TestPassesEveryMemberOfASoundArchive) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    const std::string corpus = rar5CorpusDir() + "/Rar5.crc_blake2.rar";
    for (const std::string& archive :
         {dir.file("deflated.zip"), dir.file("stored.zip"), dir.file("lz.rar"),
          dir.file("stored.rar"), dir.file("packed5.rar"), dir.file("stored5.rar"), corpus}) {
        SCOPED_TRACE(archive);
        const CommandResult lsar = runCommand("lsar -t " + shellQuoted(archive) + " 2>&1");
        ASSERT_EQ(lsar.status, 0) << lsar.output;
        const CommandResult tested = runCommand(inspect("test " + shellQuoted(archive) + " 2>&1"));
        EXPECT_EQ(tested.status, 0) << tested.output;
        // The files list shows, in its order: every line but the folders'.
        std::vector<std::string> expected;
        for (const std::string& line :
             linesOf(runCommand(inspect("list " + shellQuoted(archive))).output)) {
            if (line.back() != '/') {
                expected.push_back("ok       " + line.substr(line.find(' ') + 1));
            }
        }
        const std::string tally =
            std::to_string(expected.size()) + " ok, 0 failed, 0 links skipped";
        expected.push_back(tally);
        EXPECT_EQ(linesOf(tested.output), expected);
        // lsar cannot check BLAKE2sp hashes: it counts those members as unknown after these.
        EXPECT_NE(lsar.output.find(std::to_string(expected.size() - 1) + " passed, 0 failed"),
                  std::string::npos)
            << lsar.output;
    }
}

// A byte changed in a member's data: the member fails its checksum and is named, the one beside
// it still passes, and test exits 1, as unzip -t and lsar -t find of the same bytes.
TEST(InspectArchiveChecks, TestNamesTheMemberThatFailsItsChecksum) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* intact :
         {"stored.zip", "deflated.zip", "stored.rar", "lz.rar", "stored5.rar", "packed5.rar"}) {
        SCOPED_TRACE(intact);
        const bool stored = std::string(intact).find("stored") == 0;
        // In a stored member the text itself; in a packed one a byte of its packed data, which
        // follows the header that names it.
        const std::string corrupt = "corrupt-" + std::string(intact);
        run(dir, stored ? flipCommand(intact, corrupt, "b'first member'", 1, 100)
                        : flipCommand(intact, corrupt, "b'a.txt'", 1, 200));
        ASSERT_FALSE(HasFatalFailure());
        const std::string archive = dir.file(corrupt);
        const CommandResult tested = runCommand(inspect("test " + archive + " 2>&1"));
        EXPECT_EQ(tested.status, 1);
        const std::vector<std::string> lines = linesOf(tested.output);
        ASSERT_EQ(lines.size(), 4u) << tested.output;
        EXPECT_EQ(lines[0], "FAILED   a.txt");
        EXPECT_EQ(lines[1].rfind("embers-inspect: " + archive + ": a.txt ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "ok       b.bin");
        EXPECT_EQ(lines[3], "1 ok, 1 failed, 0 links skipped");
        if (stored) {
            EXPECT_NE(lines[1].find("fails its CRC check"), std::string::npos) << lines[1];
        }
        const CommandResult lsar = runCommand("lsar -t " + archive + " 2>&1");
        EXPECT_NE(lsar.status, 0);
        EXPECT_NE(lsar.output.find("1 passed, 1 failed."), std::string::npos) << lsar.output;
        // list reads no member data: the directory is sound.
        EXPECT_EQ(runCommand(inspect("list " + archive)).status, 0);
    }
}

// An archive cut short is tested as far as its sound members go, after the reason its directory
// is refused; the verdict is a failure all the same.
TEST(InspectArchiveChecks, TestOfATruncatedArchiveChecksTheMembersBeforeTheCut) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    run(dir, cutCommand("packed5.rar", "cut5.rar", 2000));
    ASSERT_FALSE(HasFatalFailure());
    const std::string archive = dir.file("cut5.rar");
    const CommandResult tested = runCommand(inspect("test " + archive + " 2>&1"));
    EXPECT_EQ(tested.status, 1);
    const std::vector<std::string> lines = linesOf(tested.output);
    ASSERT_EQ(lines.size(), 4u) << tested.output;
    EXPECT_EQ(lines[0].rfind("embers-inspect: " + archive + ": truncated after 1 member", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "ok       a.txt");
    EXPECT_EQ(lines[2], "1 ok, 0 failed, 0 links skipped");
    EXPECT_EQ(lines[3],
              "embers-inspect: " + archive + ": only the members before the damage were tested");
    // No archive at all is not tested.
    run(dir, "head -c 4000 /dev/urandom > noise.zip");
    const CommandResult noise = runCommand(inspect("test " + dir.file("noise.zip") + " 2>&1"));
    EXPECT_EQ(noise.status, 1);
    EXPECT_EQ(noise.output, "embers-inspect: " + dir.file("noise.zip") +
                                ": not a folder, a ZIP or a RAR archive\n");
}

// Over the RAR corpus, test gives each member the verdict its EXPECTED line holds: "ok" for the
// members that decode to their digest, "FAILED" for the ones no extractor gives, and a refused
// archive is not tested at all.
TEST(InspectArchiveChecks, TestAgreesWithTheRarCorpus) {
    for (const std::string& folder : rarCorpusFolders()) {
        const std::vector<RarExpectation> lines = readRarExpectations(folder);
        for (const std::string& name : rarArchivesOf(lines)) {
            SCOPED_TRACE(name);
            const std::string archive = folder + "/" + name;
            const CommandResult tested =
                runCommand(inspect("test " + shellQuoted(archive) + " 2>/dev/null"));
            const std::vector<std::string> verdicts = linesOf(tested.output);
            size_t failed = 0;
            for (const RarExpectation& e : lines) {
                if (e.archive != name) {
                    continue;
                }
                if (e.expect == "refuse") {
                    EXPECT_EQ(tested.status, 1);
                    EXPECT_EQ(tested.output, "");
                    break;
                }
                if (e.expect == "hostile") {
                    EXPECT_TRUE(tested.status == 0 || tested.status == 1);
                    break;
                }
                SCOPED_TRACE(e.member);
                const bool ok = holdsLine(verdicts, "ok       " + e.member);
                const bool failing = holdsLine(verdicts, "FAILED   " + e.member);
                if (e.expect == "ok") {
                    EXPECT_TRUE(ok) << tested.output;
                } else if (e.expect == "null") {
                    EXPECT_TRUE(failing) << tested.output;
                    failed++;
                } else {
                    EXPECT_EQ(e.expect, "link");
                    EXPECT_TRUE(ok || holdsLine(verdicts, "skipped  " + e.member)) << tested.output;
                }
            }
            if (failed > 0) {
                EXPECT_EQ(tested.status, 1);
            }
        }
    }
}
