// Folder mounts: they answer only the names they hold, so a search goes on past them, and never
// serve a file outside themselves, whatever the name or the links say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "AssetsFixtures.h"
#include "ZipTestArchives.h"
#include "embers/Assets.h"

using embers::Assets;
using embers::EntryKind;
using embers::ErrorCode;

namespace {

// A folder to mount beside a secret one it must never give away.
struct GuardedFolder {
    // Has to stay the first member: the initialisers of folder and secret write into it, and
    // members are initialised in the order they are declared.
    TempDir dir;
    std::string folder =
        writeTree(dir, "mounted", {{"inside.txt", "inside"}, {"sub/deep.txt", "deep"}});
    std::string secret = writeTree(dir, "secret", {{"key.txt", "the secret"}});

    // The target goes into the link as given, so a relative one is resolved from mounted/ and
    // "../secret/key.txt" reaches the folder beside it. Both arguments stand in single quotes in
    // the shell command, so neither may hold one.
    void link(const std::string& target, const std::string& name) const {
        runIn(dir, "ln -s '" + target + "' 'mounted/" + name + "'");
    }
};

}  // namespace

TEST(AssetsFolder, AMissFallsThroughToTheNextMount) {
    TempDir dir;
    Assets assets;
    ASSERT_TRUE(assets.mount(writeTree(dir, "folder", {{"a.txt", "from the folder"}})));
    ASSERT_TRUE(assets.mount(zipOf(dir, "after.zip", {{"a.txt", "from the zip"}, {"b.txt", "b"}})));
    ASSERT_TRUE(assets.mount(rar5Of({{"sub/c.txt", "from the rar"}}), "last.rar"));

    EXPECT_EQ(textOf(*assets.read("a.txt")), "from the folder");
    EXPECT_EQ(textOf(*assets.read("b.txt")), "b");
    // Stored as sub/c.txt: names match without regard to case, in the last mount searched too.
    EXPECT_EQ(textOf(*assets.read("SUB/C.TXT")), "from the rar");
    // The archive was given no entry for sub; the folder follows from the path of sub/c.txt and is
    // credited to the mount holding that file.
    EXPECT_EQ(assets.stat("sub")->mountKind, embers::MountKind::rar5);
    EXPECT_EQ(failureOf(assets.read("d.txt")), "not found: d.txt: not found in any mount");
}

TEST(AssetsFolder, NamesThatWouldLeaveTheMountAreRefused) {
    GuardedFolder guarded;
    Assets assets;
    ASSERT_TRUE(assets.mount(guarded.folder));
    // The rule is on the ".." part, not on where the name ends up: "sub/.." would be the mounted
    // folder itself and is refused too. A backslash separates like a slash. The explicit length 16
    // (10 for inside.txt, the zero byte, 5 for "/../x") keeps what follows the zero byte; without
    // it the string would end there and be a valid name.
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"../secret/key.txt", "../secret/key.txt: \"..\" is not allowed in a name"},
        {"sub/../../secret/key.txt", "sub/../../secret/key.txt: \"..\" is not allowed in a name"},
        {"..\\secret\\key.txt", "..\\secret\\key.txt: \"..\" is not allowed in a name"},
        {"sub/..", "sub/..: \"..\" is not allowed in a name"},
        {guarded.secret + "/key.txt", guarded.secret + "/key.txt: absolute names are not allowed"},
        {"\\inside.txt", "\\inside.txt: absolute names are not allowed"},
        {std::string("inside.txt\0/../x", 16), "inside.txt: a name may not hold a zero byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(assets.read(c.name)), "I/O error: " + c.reason);
        EXPECT_EQ(failureOf(assets.stat(c.name)), "I/O error: " + c.reason);
        EXPECT_EQ(failureOf(assets.open(c.name)), "I/O error: " + c.reason);
        // exists has no way to give a reason, so a refused name is simply not there.
        EXPECT_FALSE(assets.exists(c.name));
    }
    // A "." part and a doubled slash are dropped rather than refused.
    EXPECT_EQ(textOf(*assets.read("./sub//deep.txt")), "deep");
}

TEST(AssetsFolder, LinksAreFollowedOnlyInsideTheFolder) {
    GuardedFolder guarded;
    guarded.link("inside.txt", "alias.txt");
    guarded.link("sub", "alias");
    guarded.link("../secret/key.txt", "out.txt");
    guarded.link(guarded.secret, "outdir");
    guarded.link("missing.txt", "dangling.txt");
    Assets assets;
    ASSERT_TRUE(assets.mount(guarded.folder));

    EXPECT_EQ(textOf(*assets.read("alias.txt")), "inside");
    EXPECT_EQ(textOf(*assets.read("alias/deep.txt")), "deep");
    const auto alias = assets.stat("alias.txt");
    EXPECT_EQ(alias->kind, EntryKind::link);
    // The kind is that of the link itself, but the size is what a read gives: 6 bytes for
    // "inside", not the 10 characters of the target's name.
    EXPECT_EQ(alias->size, 6u);

    const std::string shown = guarded.folder + "/";
    EXPECT_EQ(
        failureOf(assets.read("out.txt")),
        "I/O error: " + shown + "out.txt: is a link leading out of the folder " + guarded.folder);
    EXPECT_EQ(failureOf(assets.open("out.txt")), failureOf(assets.read("out.txt")));
    EXPECT_EQ(failureOf(assets.read("outdir/key.txt")),
              "I/O error: " + shown + "outdir/key.txt: leads out of the folder " + guarded.folder +
                  " through a link");
    // A link to a folder outside does not count as a folder, so listing fails before anything of
    // the secret one is named.
    EXPECT_EQ(failureOf(assets.list("outdir")), "invalid argument: outdir: is not a folder");
    EXPECT_EQ(failureOf(assets.read("dangling.txt")),
              "not found: " + shown + "dangling.txt: is a link that leads nowhere");

    // The links are in the folder, so they are listed, as links; only reading them is refused.
    const auto listed = assets.list("");
    ASSERT_EQ(failureOf(listed), "ok");
    EXPECT_EQ(namesOf(*listed),
              (std::vector<std::string>{"alias", "alias.txt", "dangling.txt", "inside.txt",
                                        "out.txt", "outdir", "sub"}));
    for (const embers::EntryInfo& entry : *listed) {
        // Only inside.txt and sub are no links. alias leads to a folder and is a link all the
        // same.
        EXPECT_EQ(entry.kind, entry.name == "inside.txt" || entry.name == "sub"
                                  ? entry.name == "sub" ? EntryKind::directory : EntryKind::file
                                  : EntryKind::link)
            << entry.name;
    }
}

TEST(AssetsFolder, NothingIsReadFromTheWorkingDirectory) {
    TempDir dir;
    writeTree(dir, "cwd", {{"stray.txt", "a stray file"}});
    // The working directory belongs to the whole process, so it is kept here and put back before
    // the results are checked.
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.file("cwd").c_str()), 0);
    Assets assets;
    const auto unmounted = assets.read("stray.txt");
    ASSERT_TRUE(assets.mount(zipOf(dir, "pack.zip", {{"other.txt", "other"}})));
    const auto mounted = assets.read("stray.txt");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(failureOf(unmounted), "not found: stray.txt: not found (nothing is mounted)");
    EXPECT_EQ(failureOf(mounted), "not found: stray.txt: not found in any mount");
}

TEST(AssetsFolder, WhatIsNotAFileIsNotRead) {
    TempDir dir;
    const std::string folder = writeTree(dir, "folder", {{"sub/a.txt", "a"}});
    // Opening a pipe for reading normally waits for a writer, and none comes here: a read that
    // opened the file before looking at its kind would hang.
    runIn(dir, "mkfifo folder/pipe");
    Assets assets;
    ASSERT_TRUE(assets.mount(folder));
    EXPECT_EQ(failureOf(assets.read("sub")), "invalid argument: sub: is a folder, not a file");
    // The reason gives the name as the folder spells it, not as it was asked for.
    EXPECT_EQ(failureOf(assets.open("SUB")), "invalid argument: sub: is a folder, not a file");
    EXPECT_EQ(failureOf(assets.read("pipe")),
              "I/O error: " + folder + "/pipe: is not a regular file");
    EXPECT_EQ(failureOf(assets.list("sub/a.txt")), "invalid argument: sub/a.txt: is not a folder");
    EXPECT_EQ(failureOf(assets.list("none")), "not found: none: no such folder in the mounts");
}
