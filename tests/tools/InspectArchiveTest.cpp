// embers-inspect list and cat, run as built, on archives made by real archivers and compared with
// Python's zipfile and unzip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

// The arguments go to the shell unquoted, so callers can add redirections and quotes of their own,
// and a path with a space in it would be split.
std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

// False for an empty text and for a last line without its "\n", so a caller also learns that
// something was printed and that it ended properly. With the prefix "p: ", "p: a\n" passes, while
// "p: a\np: b" fails at its second line.
bool everyLineStartsWith(const std::string& text, const std::string& prefix) {
    if (text.empty()) {
        return false;
    }
    // The step relies on the body having found a "\n" from start on: without that check npos + 1
    // would wrap to 0 and the loop would begin again.
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
        if (text.compare(start, prefix.size(), prefix) != 0 ||
            text.find('\n', start) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// An archive of mixed-case names, stored and deflated members, a directory, a folder only its
// member's path implies, and an empty member.
void makeArchive(const TempDir& dir) {
    // The seed is fixed, so each run packs the same bytes. Members written without a method are
    // stored, which is zipfile's default. The expected list is sorted by tuples of path parts,
    // which puts a folder before its contents: "0 Maps/", "0 Maps/Level1/", "240
    // Maps/Level1/Layout.txt", "0 Textures/", "6000 Textures/Wall.BMP", "0 empty", "3600
    // notes.txt". A folder gets one line whether it has an entry of its own, as Textures does, or
    // is only implied, as Maps is.
    writeFileText(dir.file("make.py"), R"(
import zipfile, random
random.seed(9)
with zipfile.ZipFile('a.zip', 'w') as z:
    z.writestr('Textures/', b'')
    z.writestr('Textures/Wall.BMP', bytes(random.getrandbits(8) for _ in range(6000)),
               zipfile.ZIP_DEFLATED)
    z.writestr('notes.txt', b'plain notes\n' * 300)
    z.writestr('empty', b'')
    z.writestr('Maps/Level1/Layout.txt', b'walls\n' * 40, zipfile.ZIP_DEFLATED)
# What list shows: every member and every folder a member's path implies, folders ending in "/",
# a folder before what it holds and each folder's entries in byte order.
entries = {}
for info in zipfile.ZipFile('a.zip').infolist():
    parts = info.filename.rstrip('/').split('/')
    for depth in range(1, len(parts)):
        entries.setdefault(tuple(parts[:depth]), '0 %s/' % '/'.join(parts[:depth]))
    entries[tuple(parts)] = '%d %s%s' % (info.file_size, '/'.join(parts), '/' * info.is_dir())
with open('expected-list.txt', 'w') as out:
    for key in sorted(entries):
        out.write(entries[key] + '\n')
)");
    // The script uses relative names, hence the cd. A failed ASSERT here returns from this helper
    // alone, so each test checks HasFatalFailure() before it goes on.
    CommandResult made = runCommand("cd " + dir.path() + " && python3 make.py");
    ASSERT_EQ(made.status, 0) << made.output;
}

}  // namespace

TEST(InspectArchive, ListGivesSizeAndNameOfEveryMember) {
    TempDir dir;
    makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    CommandResult listed = runCommand(inspect("list " + dir.file("a.zip")));
    EXPECT_EQ(listed.status, 0);
    std::vector<uint8_t> expected = readFileBytes(dir.file("expected-list.txt"));
    // Compared as one text, so the order of the lines and the final "\n" count as well as the
    // sizes and names.
    EXPECT_EQ(listed.output, std::string(expected.begin(), expected.end()));
}

TEST(InspectArchive, CatWritesTheBytesUnzipGives) {
    TempDir dir;
    makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    std::string zip = dir.file("a.zip");
    struct Case {
        std::string request;
        std::string member;
    };
    // Requests may differ from the stored name in case and in the direction of the slash; unzip is
    // given the exact stored name. The single quotes keep the shell from eating the backslash. For
    // the empty member both outputs are empty, so there the exit status tells success from
    // failure.
    const Case cases[] = {
        {"'Textures\\Wall.BMP'", "Textures/Wall.BMP"},
        {"textures/wall.bmp", "Textures/Wall.BMP"},
        {"NOTES.TXT", "notes.txt"},
        {"empty", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        CommandResult cat = runCommand(inspect("cat --zip " + zip + " " + c.request));
        EXPECT_EQ(cat.status, 0);
        EXPECT_EQ(cat.output, runCommand("unzip -p " + zip + " " + c.member).output);
    }
}

TEST(InspectArchive, CatAsksSourcesInTheOrderGiven) {
    TempDir dir;
    makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(runCommand("mkdir " + dir.file("folder")).status, 0);
    // The same name as a member of the archive but with other text, so the output shows which
    // source answered.
    writeFileText(dir.file("folder/notes.txt"), "from the folder");
    std::string zip = " --zip " + dir.file("a.zip");
    std::string folder = " --folder " + dir.file("folder");

    CommandResult zipFirst = runCommand(inspect("cat" + zip + folder + " notes.txt"));
    EXPECT_EQ(zipFirst.status, 0);
    EXPECT_EQ(zipFirst.output, runCommand("unzip -p " + dir.file("a.zip") + " notes.txt").output);

    CommandResult folderFirst = runCommand(inspect("cat" + folder + zip + " notes.txt"));
    EXPECT_EQ(folderFirst.status, 0);
    EXPECT_EQ(folderFirst.output, "from the folder");

    // A folder answers every name, so a member only the archive holds is never reached.
    CommandResult shadowed = runCommand(inspect("cat" + folder + zip + " empty 2>/dev/null"));
    EXPECT_EQ(shadowed.status, 1);
    EXPECT_EQ(shadowed.output, "");
}

TEST(InspectArchive, Failures) {
    TempDir dir;
    makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    std::string zip = dir.file("a.zip");
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 1 is for a well-formed request that cannot be met, such as an absent member or
    // archive; status 2 is for a command line that is wrong in itself, with a name or path left
    // out or one too many.
    const Case cases[] = {
        {"cat --zip " + zip + " missing.txt", 1},
        {"cat --zip " + dir.file("absent.zip") + " notes.txt", 1},
        {"cat --rar " + dir.file("a.rar") + " notes.txt", 1},
        {"cat " + dir.file("nothing-on-disk"), 1},
        {"cat", 2},
        {"cat --zip", 2},
        {"cat --zip " + zip, 2},
        {"cat --zip " + zip + " a b", 2},
        {"list", 2},
        {"list " + zip + " extra", 2},
        {"list " + dir.file("absent.zip"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult result = runCommand(inspect(c.arguments + " 2>/dev/null"));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, "") << "nothing on standard output when failing";
        if (c.status == 1) {
            // The order of the redirections matters: stderr is first sent where stdout goes, and
            // only then is stdout discarded. The other way round both would be lost.
            const CommandResult errors = runCommand(inspect(c.arguments + " 2>&1 >/dev/null"));
            EXPECT_TRUE(everyLineStartsWith(errors.output, "embers-inspect: ")) << errors.output;
        }
    }
    CommandResult rar = runCommand(inspect("cat --rar x.rar name 2>&1"));
    EXPECT_EQ(rar.output.rfind("embers-inspect: ", 0), 0u) << rar.output;
    EXPECT_NE(rar.output.find("x.rar"), std::string::npos) << rar.output;
    // The first "\n" is also the last character, so there is exactly one line. An empty output
    // would satisfy this too, as npos equals 0 - 1, but the prefix check above has already ruled
    // that out.
    EXPECT_EQ(rar.output.find('\n'), rar.output.size() - 1) << "one line: " << rar.output;
}

// cat names every place it looked in and why each gave nothing: the disk, the archive that lacks
// the member, and a folder that is not there at all.
TEST(InspectArchive, CatSaysWhereItLookedAndWhyNothingCame) {
    TempDir dir;
    makeArchive(dir);
    ASSERT_FALSE(HasFatalFailure());
    const std::string zip = dir.file("a.zip");
    const std::string folder = dir.file("no-such-folder");
    const CommandResult result = runCommand(
        inspect("cat --zip " + zip + " --folder " + folder + " missing.txt 2>&1 >/dev/null"));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(everyLineStartsWith(result.output, "embers-inspect: ")) << result.output;
    EXPECT_NE(result.output.find(folder + ": no such folder"), std::string::npos) << result.output;
    // The archive before the folder says it lacks the member.
    const size_t archiveSays = result.output.find(zip + ": ");
    ASSERT_NE(archiveSays, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("missing.txt", archiveSays), std::string::npos) << result.output;
    // The disk is named first though no option asks for it, then the sources in the order of the
    // command line.
    EXPECT_NE(result.output.find("the disk, zip " + zip + ", folder " + folder), std::string::npos)
        << result.output;

    const CommandResult nowhere =
        runCommand(inspect("cat " + dir.file("nothing-on-disk") + " 2>&1 >/dev/null"));
    EXPECT_NE(nowhere.output.find("nothing-on-disk: no such file"), std::string::npos)
        << nowhere.output;
}

// A folder is listed and tested by the same rules as an archive: its folders end in "/", a link
// inside it is read as what it leads to, and one leading out of it is passed over with its reason.
TEST(InspectArchive, ListAndTestTakeAFolderByTheSameRules) {
    TempDir dir;
    ASSERT_EQ(runCommand("mkdir -p " + dir.file("pack/Tex") + " " + dir.file("pack/empty")).status,
              0);
    writeFileText(dir.file("pack/Tex/A.png"), "pixels");
    writeFileText(dir.file("outside.txt"), "not in the pack");
    // A link's target is resolved from the folder the link is in, so Tex/A.png stays inside pack
    // while ../outside.txt climbs out of it.
    ASSERT_EQ(runCommand("ln -s Tex/A.png " + dir.file("pack/in.png") +
                         " && ln -s ../outside.txt " + dir.file("pack/out.txt"))
                  .status,
              0);
    const std::string pack = dir.file("pack");
    const CommandResult listed = runCommand(inspect("list " + pack));
    EXPECT_EQ(listed.status, 0);
    // in.png shows the 6 bytes of "pixels" that it leads to. out.txt is not followed: its 14 is
    // the length of the link text "../outside.txt", whereas the file outside holds 15 bytes. Upper
    // case sorts before lower in byte order, so Tex/ comes before empty/.
    EXPECT_EQ(listed.output, "0 Tex/\n6 Tex/A.png\n0 empty/\n6 in.png\n14 out.txt\n");
    const CommandResult tested = runCommand(inspect("test " + pack + " 2>&1"));
    // A skipped link is counted in the tally but does not make the test fail. Folders get no line.
    // Both streams are merged here, so the reason on stderr must come out right after its
    // "skipped" line.
    EXPECT_EQ(tested.status, 0);
    EXPECT_EQ(tested.output,
              "ok       Tex/A.png\nok       in.png\nskipped  out.txt\nembers-inspect: " + pack +
                  "/out.txt: is a link leading out of the folder " + pack +
                  "\n2 ok, 0 failed, 1 links skipped\n");
}
