// Mounting: folders and archives told apart by their bytes, strict refusal of what is no archive
// or a damaged or truncated one, mount points, search order, unmounting, and archives mounted
// from memory, an archive read from another one included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "ZipTestArchives.h"
#include "embers/Assets.h"
#include "resources/ByteSource.h"
#include "resources/RarFileSystem.h"
#include "support/RarCorpus.h"

using embers::Assets;
using embers::Bytes;
using embers::ErrorCode;
using embers::MountKind;
using embers::MountOptions;

namespace {

// mt19937 gives the same numbers for a seed on every platform, so a test can call this again with
// the same arguments to get the expected contents instead of keeping them.
std::string varied(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // Words from a small alphabet: packed, but not to nothing.
        text += static_cast<char>('a' + random() % 7);
    }
    return text;
}

// The seed is fixed, so each run refuses the same bytes and none can meet a sequence that happens
// to start like an archive. The cast below keeps the low 8 bits of each number.
Bytes randomBytes(size_t size) {
    std::mt19937 random(4000);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

MountOptions acceptingDamage() {
    MountOptions options;
    options.acceptDamaged = true;
    return options;
}

// The offset of the 2.x file header after the first one, walking the blocks from the marker.
size_t secondFileHeader(const Bytes& rar) {
    // The marker takes 7 bytes. Every block header after it has its own size in two bytes at
    // offset 5, low byte first: a main header of 13 bytes puts the first file header at 7 + 13 =
    // 20.
    const size_t mainHeader = 7;
    const size_t first = mainHeader + (rar[mainHeader + 5] | rar[mainHeader + 6] << 8);
    // A file header is followed by its packed data, whose length is the 32-bit field at offset 7.
    // The next header starts after both.
    return first + (rar[first + 5] | rar[first + 6] << 8) + get32(rar, first + 7);
}

// One broken archive and what is expected of it, with and without acceptDamaged.
struct Broken {
    const char* what;
    std::string path;
    ErrorCode code;
    // What the reason says, after the archive's path.
    std::string reason;
    // How many names the mount holds when damage is accepted; -1 when it is refused all the same.
    int accepted;
    // A peer that must also fail on the archive.
    std::string peerCheck;
};

// Writes the archives into dir, which therefore has to outlive the cases returned. In each one
// made from twoMembers the damage spares the first member's data, so that there is something to
// check where the names can still be found.
std::vector<Broken> brokenArchives(const TempDir& dir) {
    const FileTree twoMembers = {{"first.txt", varied(3000, 1)}, {"second.txt", varied(3000, 2)}};
    std::vector<Broken> cases;

    Bytes truncated5 = rar5Of(twoMembers);
    // 3000 letters drawn from seven need some 2.8 bits each, about 1050 bytes packed. Cutting 200
    // from the end therefore lands in the second member's data and leaves the first one whole.
    truncated5.resize(truncated5.size() - 200);
    writeFileBytes(dir.file("truncated5.rar"), truncated5);
    cases.push_back({"a RAR 5.0 archive cut in its second member", dir.file("truncated5.rar"),
                     ErrorCode::truncated,
                     ": truncated after 1 member: a header or a member's data runs past the end of "
                     "the archive",
                     1, "bsdtar -tf"});

    Bytes damaged2 = rarOf(twoMembers);
    // The name starts at offset 32 of a 2.x file header, so this turns the "s" of second.txt into
    // "S". The header still looks sensible, and only its CRC gives the change away.
    damaged2[secondFileHeader(damaged2) + 32] ^= 0x20;
    writeFileBytes(dir.file("damaged2.rar"), damaged2);
    cases.push_back({"a RAR 2.x archive whose second header fails its CRC",
                     dir.file("damaged2.rar"), ErrorCode::damaged,
                     ": damaged after 1 member: a header fails its CRC check or holds fields no "
                     "writer makes",
                     1, "bsdtar -tf"});

    // No member comes before the damage, so accepting damage gains nothing and the mount is
    // refused either way.
    cases.push_back({"a RAR 2.x archive whose only header fails its CRC",
                     rarCorpusDir() + "/bad-header-crc.rar", ErrorCode::damaged, ": bad header CRC",
                     -1, "bsdtar -tf"});

    Bytes cutZip = readFileBytes(zipOf(dir, "whole.zip", twoMembers));
    // A ZIP archive keeps its directory at the end. Half of the file has none left, so no names
    // are known and 0 are accepted, although the data of first.txt may still be there. A RAR
    // archive has a header before each member and keeps those before the cut.
    cutZip.resize(cutZip.size() / 2);
    writeFileBytes(dir.file("cut.zip"), cutZip);
    cases.push_back({"a ZIP archive cut in half", dir.file("cut.zip"), ErrorCode::truncated,
                     ": truncated: no end of central directory record", 0, "unzip -tq"});

    // Uses the whole.zip that zipOf made for the case above, as the next case does, so that one
    // has to come first.
    Bytes unsigned2 = readFileBytes(dir.file("whole.zip"));
    // Spoils the first byte of the entry's signature. Entries are counted from 0 in the reason, so
    // second.txt is entry 1 and only first.txt remains.
    unsigned2[centralHeaderOf(unsigned2, "second.txt")] ^= 0xFF;
    writeFileBytes(dir.file("unsigned.zip"), unsigned2);
    cases.push_back({"a ZIP archive whose second directory entry has no signature",
                     dir.file("unsigned.zip"), ErrorCode::damaged,
                     ": the central directory is damaged at entry 1 (no header signature)", 1,
                     "unzip -tq"});

    Bytes miscounted = readFileBytes(dir.file("whole.zip"));
    // The end record is 22 bytes long when it has no archive comment, as here, so it starts that
    // far from the end.
    const size_t endRecord = miscounted.size() - 22;
    // Offsets 8 and 10 hold the number of entries on this disk and in all. Both are set to 3 so
    // that they agree with each other and only the 2 entries really present contradict them.
    put16(miscounted, endRecord + 8, 3);
    put16(miscounted, endRecord + 10, 3);
    writeFileBytes(dir.file("miscounted.zip"), miscounted);
    cases.push_back({"a ZIP archive whose end record counts an entry too many",
                     dir.file("miscounted.zip"), ErrorCode::damaged,
                     ": the central directory holds 2 entries where its end record counts 3", 2,
                     "unzip -tq"});
    return cases;
}

// Counts folders as well as files. The broken archives hold files at the root only, so there the
// count is the number of members.
size_t namesIn(const Assets& assets) {
    size_t count = 0;
    EXPECT_TRUE(assets
                    .walk("",
                          [&count](const embers::EntryInfo&) {
                              ++count;
                              return true;
                          })
                    .ok());
    return count;
}

}  // namespace

TEST(AssetsMount, FoldersAndArchivesAreToldApartByTheirBytes) {
    TempDir dir;
    const FileTree files = {{"a.txt", "the same text in each"}};
    // The extensions lie on purpose: RAR bytes named .dat and .zip, and below a ZIP archive named
    // .rar. The kind must follow the contents.
    writeFileBytes(dir.file("pack.dat"), rarOf(files));
    writeFileBytes(dir.file("pack5.zip"), rar5Of(files));
    const std::string zip = zipOf(dir, "real.zip", files);
    runIn(dir, "cp real.zip misnamed.rar");
    const struct {
        std::string path;
        MountKind kind;
    } cases[] = {
        {writeTree(dir, "folder", files), MountKind::folder},
        {zip, MountKind::zip},
        {dir.file("misnamed.rar"), MountKind::zip},
        {dir.file("pack.dat"), MountKind::rar},
        {dir.file("pack5.zip"), MountKind::rar5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Assets assets;
        ASSERT_EQ(failureOf(assets.mount(c.path)), "ok");
        const auto info = assets.stat("a.txt");
        ASSERT_EQ(failureOf(info), "ok");
        EXPECT_EQ(info->mountKind, c.kind);
        // With one mount its handle is the only one there is, and the entry has to carry it.
        EXPECT_EQ(info->mount, assets.mounts().front());
        EXPECT_EQ(textOf(*assets.read("a.txt")), "the same text in each");
    }
}

TEST(AssetsMount, WhatIsNoArchiveIsRefusedWhateverTheOptions) {
    TempDir dir;
    writeFileBytes(dir.file("noise.zip"), randomBytes(4000));
    writeFileBytes(dir.file("empty.rar"), {});
    // Starts with the two letters of a ZIP signature but not with the two bytes that complete it.
    writeFileText(dir.file("text.zip"), "PK is how this text starts, and nothing more");
    for (const std::string& path : {dir.file("noise.zip"), dir.file("empty.rar"),
                                    dir.file("text.zip"), rar5CorpusDir() + "/rar5-sfx.exe"}) {
        SCOPED_TRACE(path);
        // acceptDamaged is for archives that were recognised and turn out broken. It does not make
        // an archive of other bytes, so both options give the same refusal.
        for (const MountOptions& options : {MountOptions(), acceptingDamage()}) {
            Assets assets;
            EXPECT_EQ(failureOf(assets.mount(path, "", options)),
                      "not an archive: " + path + ": not a folder, a ZIP or a RAR archive");
            EXPECT_TRUE(assets.mounts().empty());
        }
    }
    Assets assets;
    // Bytes mounted from memory have no path, so the reason uses the name passed with them.
    EXPECT_EQ(failureOf(assets.mount(randomBytes(4000), "noise")),
              "not an archive: noise: not a folder, a ZIP or a RAR archive");
}

// addZipSource and addRarSource take several of these in silence (a ZIP archive without its end
// record, a RAR archive cut or damaged after its first member), with the members before the
// damage; a mount says why it refuses each, and takes those members only when asked to.
TEST(AssetsMount, DamagedAndTruncatedArchivesAreRefusedUnlessAccepted) {
    TempDir dir;
    for (const Broken& c : brokenArchives(dir)) {
        SCOPED_TRACE(c.what);
        // Another program must fail on the archive as well, which shows that the file is really
        // broken and not merely refused here.
        EXPECT_NE(runCommand(c.peerCheck + " '" + c.path + "' >/dev/null 2>&1").status, 0)
            << c.peerCheck << " takes it";
        Assets strict;
        const auto refused = strict.mount(c.path);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, c.code);
        EXPECT_EQ(refused.error().message, c.path + c.reason);
        // A refused mount leaves nothing behind in the list.
        EXPECT_TRUE(strict.mounts().empty());

        Assets lenient;
        const auto accepted = lenient.mount(c.path, "", acceptingDamage());
        // For -1 the lenient mount has to fail with the very same code and reason as the strict
        // one.
        if (c.accepted < 0) {
            EXPECT_EQ(failureOf(accepted), failureOf(refused));
            continue;
        }
        ASSERT_EQ(failureOf(accepted), "ok");
        EXPECT_EQ(namesIn(lenient), static_cast<size_t>(c.accepted));
        // Where at least one name is accepted, first.txt is among them, and its contents must be
        // whole: they are made again from the seed used to build the archive.
        if (c.accepted > 0) {
            EXPECT_EQ(textOf(*lenient.read("first.txt")), varied(3000, 1));
        }
    }
}

TEST(AssetsMount, ArchivesTheReaderRefusesSayWhy) {
    const struct {
        std::string path;
        ErrorCode code;
        std::string reason;
    } cases[] = {
        {rar5CorpusDir() + "/Rar5.encrypted_filesAndHeader.rar", ErrorCode::encrypted,
         ": headers are encrypted"},
        {rar5CorpusDir() + "/Rar5.multi.part01.rar", ErrorCode::unsupported,
         ": multi-volume archives are not read"},
        {rarCorpusDir() + "/rar202-comment-nopsw.rar", ErrorCode::unsupported,
         ": archive comments are not read"},
    };
    for (const auto& c : cases) {
        Assets assets;
        // Damage is accepted here to show that it does not matter: encryption, several volumes and
        // comments are things the reader does not handle, not damage.
        const auto refused = assets.mount(c.path, "", acceptingDamage());
        ASSERT_FALSE(refused.ok()) << c.path;
        EXPECT_EQ(refused.error().code, c.code) << c.path;
        EXPECT_EQ(refused.error().message, c.path + c.reason);
    }
}

TEST(AssetsMount, APathOrMountPointThatIsNoneIsRefused) {
    TempDir dir;
    Assets assets;
    EXPECT_EQ(failureOf(assets.mount(dir.file("missing"))),
              "not found: " + dir.file("missing") + ": no such file or folder");
    // The folder exists, so it is the mount point that is refused. It follows the same rules as
    // names in a read, but the code is invalid argument and not I/O error.
    EXPECT_EQ(failureOf(assets.mount(dir.path(), "../up")),
              "invalid argument: mount point ../up: \"..\" is not allowed in a name");
    EXPECT_EQ(failureOf(assets.mount(dir.path(), "/root")),
              "invalid argument: mount point /root: absolute names are not allowed");
    EXPECT_TRUE(assets.mounts().empty());
}

TEST(AssetsMount, AMountPointPutsTheNamesUnderAFolder) {
    TempDir dir;
    Assets assets;
    ASSERT_TRUE(assets.mount(zipOf(dir, "pack.zip", {{"tex/wall.png", "wall"}}), "game/Packs"));
    EXPECT_EQ(textOf(*assets.read("game/Packs/tex/wall.png")), "wall");
    EXPECT_EQ(textOf(*assets.read("GAME\\packs\\TEX\\Wall.PNG")), "wall");
    // The name comes back in its stored spelling: the mount point as it was given to mount, and
    // the rest as the archive has it.
    EXPECT_EQ(assets.stat("game/packs/tex/WALL.png")->name, "game/Packs/tex/wall.png");
    // Below a mount point the member is no longer found under its bare name.
    EXPECT_EQ(assets.read("tex/wall.png").error().code, ErrorCode::notFound);

    // No member is called game; it exists only as the first part of the mount point, yet it is a
    // folder that belongs to the ZIP mount.
    const auto game = assets.stat("game");
    ASSERT_EQ(failureOf(game), "ok");
    EXPECT_EQ(game->kind, embers::EntryKind::directory);
    EXPECT_EQ(game->mountKind, MountKind::zip);
    EXPECT_EQ(namesOf(*assets.list("")), std::vector<std::string>{"game"});
    EXPECT_EQ(namesOf(*assets.list("game")), std::vector<std::string>{"game/Packs"});
    EXPECT_EQ(namesOf(*assets.list("game/packs")), std::vector<std::string>{"game/Packs/tex"});
}

TEST(AssetsMount, AppendedMountsComeLastAndPrependedOnesFirst) {
    TempDir dir;
    Assets assets;
    const auto first = assets.mount(writeTree(dir, "first", {{"same.txt", "first"}}));
    const auto second = assets.mount(zipOf(dir, "second.zip", {{"same.txt", "second"}}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(textOf(*assets.read("same.txt")), "first");

    MountOptions prepend;
    prepend.prepend = true;
    const auto third = assets.mount(rar5Of({{"same.txt", "third"}}), "third.rar", "", prepend);
    ASSERT_TRUE(third);
    EXPECT_EQ(textOf(*assets.read("same.txt")), "third");
    // mounts gives the handles in search order: third was mounted last but stands first, and the
    // other two keep their places.
    EXPECT_EQ(assets.mounts(), (std::vector<embers::MountHandle>{*third, *first, *second}));
    EXPECT_EQ(assets.stat("same.txt")->mount, *third);
}

TEST(AssetsMount, UnmountRemovesOneMountAndOnlyOnce) {
    TempDir dir;
    Assets assets;
    const auto folder = assets.mount(writeTree(dir, "folder", {{"a.txt", "folder"}}));
    const auto zip = assets.mount(zipOf(dir, "b.zip", {{"a.txt", "zip"}, {"b.txt", "b"}}));
    const auto rar = assets.mount(rarOf({{"c.txt", "c"}}), "c.rar");
    ASSERT_TRUE(folder && zip && rar);

    // The folder hid the ZIP archive's a.txt, which shows once the folder is gone. After the
    // second unmount nothing holds that name any more.
    ASSERT_EQ(failureOf(assets.unmount(*folder)), "ok");
    EXPECT_EQ(textOf(*assets.read("a.txt")), "zip");
    ASSERT_EQ(failureOf(assets.unmount(*zip)), "ok");
    EXPECT_EQ(assets.read("a.txt").error().code, ErrorCode::notFound);
    EXPECT_EQ(assets.read("b.txt").error().code, ErrorCode::notFound);
    EXPECT_EQ(textOf(*assets.read("c.txt")), "c");
    EXPECT_EQ(assets.mounts(), std::vector<embers::MountHandle>{*rar});

    // The handle is a plain value that outlives its mount. Using it again is an error that names
    // its id, and the mount still there is not touched.
    EXPECT_EQ(failureOf(assets.unmount(*zip)),
              "invalid argument: mount " + std::to_string(zip->id) + ": not mounted here");
    // A default handle stands for no mount and is refused in the same way.
    EXPECT_EQ(assets.unmount(embers::MountHandle{}).error().code, ErrorCode::invalidArgument);
    ASSERT_EQ(failureOf(assets.unmount(*rar)), "ok");
    // With its last mount gone, Assets answers as if nothing had ever been mounted, and not with
    // "not found in any mount".
    EXPECT_EQ(failureOf(assets.read("c.txt")), "not found: c.txt: not found (nothing is mounted)");
}

// A ZIP archive holding a RAR 5.0 archive holding a ZIP archive, each inner one read from the
// mount around it and mounted from memory.
TEST(AssetsMount, ArchivesInsideArchivesMountFromMemory) {
    TempDir dir;
    const std::string deepest = zipOf(dir, "deep.zip", {{"deep/inside.txt", varied(5000, 3)}});
    // FileTree holds strings, so the archive's bytes go through textOf; a std::string keeps zero
    // bytes, and nothing is lost.
    const Bytes inner = rar5Of({{"deep.zip", textOf(readFileBytes(deepest))}});
    writeFileBytes(dir.file("inner.rar"), inner);
    const std::string outer = zipOf(dir, "outer.zip", {{"packs/inner.rar", textOf(inner)}});

    Assets assets;
    ASSERT_TRUE(assets.mount(outer));
    auto innerBytes = assets.read("packs/inner.rar");
    ASSERT_EQ(failureOf(innerBytes), "ok");
    // The bytes are moved into the mount, so innerBytes is not to be read after this. The second
    // argument is the name used in messages, the third the mount point.
    ASSERT_EQ(failureOf(assets.mount(std::move(*innerBytes), "outer.zip/packs/inner.rar", "in")),
              "ok");
    auto deepBytes = assets.read("in/deep.zip");
    ASSERT_EQ(failureOf(deepBytes), "ok");
    // This mount point lies inside the folder where the RAR archive is mounted. The two stay
    // separate mounts whose names are merged.
    ASSERT_EQ(failureOf(assets.mount(std::move(*deepBytes), "inner.rar/deep.zip", "in/deeper")),
              "ok");

    EXPECT_EQ(textOf(*assets.read("in/deeper/deep/inside.txt")), varied(5000, 3));
    EXPECT_EQ(assets.stat("in/deeper/deep/inside.txt")->mountKind, MountKind::zip);
    EXPECT_EQ(assets.stat("in/deep.zip")->mountKind, MountKind::rar5);
    // deep.zip is a member of the RAR archive and in/deeper is the mount point of the ZIP archive
    // read from it; mounting the bytes does not replace the file they came from.
    EXPECT_EQ(namesOf(*assets.list("in")), (std::vector<std::string>{"in/deep.zip", "in/deeper"}));
}

TEST(AssetsMount, TheAcceptedMembersAreThoseTheRarSourceListsToo) {
    TempDir dir;
    for (const Broken& c : brokenArchives(dir)) {
        // Leaves the RAR archives that can be accepted, the one cut short and the one with the bad
        // second header. The length is tested first because size() - 4 would wrap round for a
        // shorter path.
        if (c.path.size() < 4 || c.path.substr(c.path.size() - 4) != ".rar" || c.accepted < 0) {
            continue;
        }
        SCOPED_TRACE(c.what);
        const RarFileSystem source(c.path);
        ASSERT_TRUE(source.isOk());
        Assets assets;
        ASSERT_TRUE(assets.mount(c.path, "", acceptingDamage()));
        // Equal counts, and every name of the source found in the mount, mean that neither side
        // has a member the other lacks, as the names are all different.
        EXPECT_EQ(namesIn(assets), source.entries.size());
        for (const RarEntry& entry : source.entries) {
            EXPECT_TRUE(assets.exists(entry.name)) << entry.name;
        }
    }
}
