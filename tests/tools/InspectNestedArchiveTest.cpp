// embers-inspect cat with archives inside archives: a --zip or --rar FILE that is not on disk is
// looked up in the sources given before it and read from memory. Archives are made by Python's
// zipfile, Info-ZIP and embers-make-rar; the bytes must be the ones unzip and unar give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

void run(const TempDir& dir, const std::string& command) {
    CommandResult result = runCommand("cd " + dir.path() + " && { " + command + " ; } 2>&1");
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

// inner.zip and inner.rar of the same files, and each inside the other kind of archive:
// outer.zip holds packs/inner.rar and packs/inner.zip, outer.rar holds inner.zip.
void makeArchives(const TempDir& dir) {
    run(dir, R"(python3 -c "
import random, zipfile
random.seed(4)
open('notes.txt', 'w').write('notes on the level, line after line\n' * 700)
open('noise.bin', 'wb').write(bytes(random.getrandbits(8) for _ in range(9000)))
with zipfile.ZipFile('inner.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('notes.txt', 'Docs/Notes.txt')
    z.write('noise.bin', 'noise.bin', zipfile.ZIP_STORED)
")");
    run(dir, binDir() + "/embers-make-rar inner.rar 'Docs\\Notes.txt=notes.txt' noise.bin");
    run(dir, "mkdir -p packs && cp inner.rar inner.zip packs/ && zip -q -r outer.zip packs && " +
                 binDir() + "/embers-make-rar outer.rar inner.zip");
}

}  // namespace

TEST(InspectNestedArchive, CatReadsArchivesInsideArchives) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    run(dir, "mkdir -p unar-out && unar -q -D -o unar-out inner.rar >/dev/null");
    ASSERT_FALSE(HasFatalFailure());
    const std::string notes =
        runCommand("unzip -p " + dir.file("inner.zip") + " Docs/Notes.txt").output;
    const std::string noise = runCommand("unzip -p " + dir.file("inner.zip") + " noise.bin").output;
    const std::vector<uint8_t> unarNotes = readFileBytes(dir.file("unar-out/Docs/Notes.txt"));
    ASSERT_FALSE(notes.empty());
    ASSERT_TRUE(std::string(unarNotes.begin(), unarNotes.end()) == notes)
        << "unar and unzip differ";
    ASSERT_EQ(noise.size(), 9000u);
    struct Case {
        const char* sources;
        const char* name;
        const std::string& expected;
    };
    // The inner archives are named as they are stored, not as files: none of them is on disk
    // under that name in the folder the tool runs in.
    const Case cases[] = {
        {"--zip outer.zip --rar packs/inner.rar", "docs/notes.txt", notes},
        {"--zip outer.zip --rar packs/inner.rar", "NOISE.BIN", noise},
        {"--zip outer.zip --zip packs/inner.zip", "Docs\\Notes.txt", notes},
        {"--rar outer.rar --zip inner.zip", "docs/notes.txt", notes},
        {"--rar outer.rar --zip inner.zip", "noise.bin", noise},
    };
    run(dir, "mkdir -p elsewhere && mv inner.zip inner.rar elsewhere/ && mv packs elsewhere/");
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sources) + " " + c.name);
        CommandResult cat =
            runCommand("cd " + dir.path() + " && " +
                       inspect(std::string("cat ") + c.sources + " '" + c.name + "' 2>/dev/null"));
        EXPECT_EQ(cat.status, 0);
        EXPECT_TRUE(cat.output == c.expected) << cat.output.size() << " bytes";
    }
}

// An inner archive no source before it holds, or one the sources hold that is no archive of its
// kind, cannot be used; the tool says which and writes nothing to standard output.
TEST(InspectNestedArchive, InnerArchivesThatCannotBeUsed) {
    TempDir dir;
    makeArchives(dir);
    ASSERT_FALSE(HasFatalFailure());
    run(dir, "mkdir -p elsewhere && mv inner.zip inner.rar packs elsewhere/");
    ASSERT_FALSE(HasFatalFailure());
    // The last line is the reason the inner archive could not be used, naming it.
    struct Case {
        const char* arguments;
        const char* reasonSays;
    };
    const Case cases[] = {
        {"--zip outer.zip --rar absent.rar x", "absent.rar"},
        {"--zip outer.zip --zip absent.zip x", "absent.zip"},
        {"--zip outer.zip --rar packs/inner.zip x", "packs/inner.zip"},
        {"--rar outer.rar --rar inner.rar x", "inner.rar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult quiet =
            runCommand("cd " + dir.path() + " && " +
                       inspect(std::string("cat ") + c.arguments + " 2>/dev/null"));
        EXPECT_EQ(quiet.status, 1);
        EXPECT_EQ(quiet.output, "");
        CommandResult said = runCommand("cd " + dir.path() + " && " +
                                        inspect(std::string("cat ") + c.arguments + " 2>&1"));
        // The sources announced on standard error come first.
        ASSERT_FALSE(said.output.empty());
        ASSERT_EQ(said.output.back(), '\n');
        const size_t lastLine = said.output.rfind('\n', said.output.size() - 2) + 1;
        const std::string reason = said.output.substr(lastLine);
        EXPECT_EQ(reason.rfind("embers-inspect: ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.reasonSays), std::string::npos) << reason;
    }
}
