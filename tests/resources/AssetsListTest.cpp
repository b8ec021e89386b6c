// Queries: list and walk as the union of every mount, the first mount winning a name; folders
// implied by member paths; archive folders and links listed as such; stat against what lsar and
// the file system say of the same entries.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "ZipTestArchives.h"
#include "embers/Assets.h"
#include "support/RarCorpus.h"
#include "tools/rar-writer/RarWriter50.h"

using embers::Assets;
using embers::ChecksumKind;
using embers::EntryInfo;
using embers::EntryKind;
using embers::MountKind;

namespace {

// What lsar -L says of each entry of an archive: its size, packed size and time.
struct LsarEntry {
    // A field stays 0 when lsar prints no line for it.
    uint64_t size = 0;
    uint64_t packed = 0;
    int64_t modified = 0;
};

// "45.1 KB (45056 bytes)" or "814 bytes".
uint64_t lsarBytes(const std::string& field) {
    // The number in brackets is preferred because the one before it is rounded. stoull stops at
    // the first character that is no digit, so "45056 bytes)" gives 45056 and "814 bytes" gives
    // 814.
    const size_t open = field.find('(');
    return std::stoull(open == std::string::npos ? field : field.substr(open + 1));
}

// Reads the output line by line: a line that is not indented names an entry, and the indented ones
// after it fill that entry's fields. When lsar prints nothing the map is empty, which the caller
// has to check for.
std::map<std::string, LsarEntry> lsarEntries(const std::string& archive) {
    std::map<std::string, LsarEntry> entries;
    std::istringstream lines(runCommand("TZ=UTC lsar -L " + shellQuoted(archive)).output);
    std::string line;
    // The first line is dropped, as it would otherwise be taken for an entry's name.
    std::getline(lines, line);
    // Points into the map. It stays valid while more entries are added, since inserting into a
    // std::map does not move the others.
    LsarEntry* entry = nullptr;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') {
            // Cut at the last colon, so a name may hold colons of its own.
            std::string name = line.substr(0, line.rfind(':'));
            // Folders lose their final slash, because Assets names them without one.
            if (!name.empty() && name.back() == '/') {
                name.pop_back();
            }
            entry = &entries[name];
            continue;
        }
        const size_t colon = line.find(':');
        if (entry == nullptr || colon == std::string::npos) {
            continue;
        }
        // The second argument is a length, and it is right for an indent of two spaces: in "
        // Size: 814 bytes" the colon is at 6 and the key starts at 2, so 4 characters give "Size".
        // With another indent the key would come out wrong and match none of those below.
        const std::string key = line.substr(line.find_first_not_of(' '), colon - 2);
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        if (key == "Size") {
            entry->size = lsarBytes(value);
        } else if (key == "Compressed size") {
            entry->packed = lsarBytes(value);
        } else if (key == "Last modified") {
            // Zeroed first, since strptime sets just the fields it parses. timegm then reads them
            // as UTC, which agrees with the TZ=UTC lsar was run with.
            std::tm fields{};
            strptime(value.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
            entry->modified = static_cast<int64_t>(timegm(&fields));
        }
    }
    return entries;
}

// Collects the entries in the order of the visit. It checks with EXPECT because an ASSERT returns
// without a value and so compiles only in a void function; after a failed walk the caller gets
// what was visited until then.
std::vector<EntryInfo> walked(const Assets& assets, const std::string& dir) {
    std::vector<EntryInfo> visited;
    EXPECT_TRUE(assets
                    .walk(dir,
                          [&visited](const EntryInfo& entry) {
                              visited.push_back(entry);
                              return true;
                          })
                    .ok());
    return visited;
}

// Every entry below dir as listing each folder in turn gives them, a folder before what it holds.
void listedBelow(const Assets& assets, const std::string& dir, std::vector<std::string>& names) {
    // Returns void and fills names so that ASSERT can be used. A failure ends this level only: the
    // callers up the recursion go on with their next entry.
    const auto entries = assets.list(dir);
    ASSERT_EQ(failureOf(entries), "ok") << dir;
    for (const EntryInfo& entry : *entries) {
        names.push_back(entry.name);
        // Links are not entered, even those that lead to a folder. Entry names are full names from
        // the root, so they can be passed to list as they are.
        if (entry.kind == EntryKind::directory) {
            listedBelow(assets, entry.name, names);
        }
    }
}

}  // namespace

TEST(AssetsList, ListUnitesThreeMountsTheFirstWinningEachName) {
    TempDir dir;
    Assets assets;
    const auto folder = assets.mount(
        writeTree(dir, "folder", {{"readme.txt", "folder"}, {"tex/a.png", "folder a"}}));
    const auto zip = assets.mount(zipOf(dir, "middle.zip",
                                        {{"readme.txt", "zip"},
                                         {"tex/b.png", "zip b"},
                                         {"snd/x.wav", "x"},
                                         {"tex/a.png", "zip a"}}));
    // TEX/A.PNG is the same name as tex/a.png, so this is the third mount to claim it, and its
    // spelling must not show up in the listing.
    const auto rar = assets.mount(
        rar5Of({{"TEX/A.PNG", "rar a"}, {"tex/c.png", "rar c"}, {"music/y.ogg", "y"}}), "last.rar");
    ASSERT_TRUE(folder && zip && rar);

    const auto root = assets.list("");
    ASSERT_EQ(failureOf(root), "ok");
    EXPECT_EQ(namesOf(*root), (std::vector<std::string>{"music", "readme.txt", "snd", "tex"}));
    // tex is in all three mounts and readme.txt in two; both belong to the folder, which was
    // mounted first. music and snd have one holder each.
    const std::map<std::string, embers::MountHandle> rootMounts = {
        {"music", *rar}, {"readme.txt", *folder}, {"snd", *zip}, {"tex", *folder}};
    for (const EntryInfo& entry : *root) {
        EXPECT_EQ(entry.mount, rootMounts.at(entry.name)) << entry.name;
    }
    const auto tex = assets.list("tex");
    ASSERT_EQ(failureOf(tex), "ok");
    EXPECT_EQ(namesOf(*tex), (std::vector<std::string>{"tex/a.png", "tex/b.png", "tex/c.png"}));
    EXPECT_EQ((*tex)[0].mount, *folder);
    EXPECT_EQ((*tex)[1].mount, *zip);
    EXPECT_EQ((*tex)[2].mount, *rar);
    EXPECT_EQ(textOf(*assets.read("tex/a.png")), "folder a");

    // The names under tex stay the same without the folder, since the ZIP archive has its own
    // a.png. Only the owner changes: the next mount in order takes the name, not the last one.
    ASSERT_TRUE(assets.unmount(*folder));
    EXPECT_EQ(namesOf(*assets.list("tex")),
              (std::vector<std::string>{"tex/a.png", "tex/b.png", "tex/c.png"}));
    EXPECT_EQ(assets.list("tex")->front().mount, *zip);
    EXPECT_EQ(textOf(*assets.read("tex/a.png")), "zip a");
}

TEST(AssetsList, WalkVisitsEachFolderBeforeWhatItHolds) {
    TempDir dir;
    Assets assets;
    ASSERT_TRUE(assets.mount(
        zipOf(dir, "tree.zip", {{"e.txt", "e"}, {"a/d.txt", "d"}, {"a/b/c.png", "c"}}, "-D")));
    // With the mount point "a" the member a/b/z.txt becomes a/a/b/z.txt, so two mounts now meet in
    // the folder a and the walk has to merge them.
    ASSERT_TRUE(assets.mount(rarOf({{"a/b/z.txt", "z"}}), "more.rar", "a"));
    EXPECT_EQ(namesOf(walked(assets, "")),
              (std::vector<std::string>{"a", "a/a", "a/a/b", "a/a/b/z.txt", "a/b", "a/b/c.png",
                                        "a/d.txt", "e.txt"}));
    // The folder a walk starts from is not visited itself, only what lies below it.
    EXPECT_EQ(namesOf(walked(assets, "A/B")), std::vector<std::string>{"a/b/c.png"});

    std::vector<std::string> firstThree;
    // Returns true at sizes 1 and 2 and false at 3, so the third entry is the last one visited.
    // Stopping this way is a success, not an error.
    ASSERT_TRUE(assets.walk("", [&firstThree](const EntryInfo& entry) {
        firstThree.push_back(entry.name);
        return firstThree.size() < 3;
    }));
    EXPECT_EQ(firstThree, (std::vector<std::string>{"a", "a/a", "a/a/b"}));
    EXPECT_EQ(failureOf(assets.walk("e.txt", [](const EntryInfo&) { return true; })),
              "invalid argument: e.txt: is not a folder");
}

// A walk that one mount answers alone follows that mount's own tree rather than listing each
// folder: it must give what listing folder by folder gives, of names stored out of order and in
// two spellings, below a mount point, and stop when told to.
TEST(AssetsList, WalkOfOneMountGivesWhatListingEachFolderGives) {
    TempDir dir;
    // a.txt and A.txt are one name, and so are the folders b and B. Each pair must come out as a
    // single entry although the archive stores both spellings.
    const FileTree files = {{"b/Z.txt", "1"},   {"B/a.txt", "2"}, {"a.txt", "3"},
                            {"b/c/x.txt", "4"}, {"A.txt", "5"},   {"b/b.txt", "6"}};
    Assets zip;
    ASSERT_TRUE(zip.mount(zipOf(dir, "tree.zip", files), "p/q"));
    Assets rar;
    ASSERT_TRUE(rar.mount(rar5Of(files), "tree.rar", "p/q"));
    for (const Assets* assets : {&zip, &rar}) {
        // Entries come in the byte order of their full names, capitals first: p/q/B/a.txt stands
        // before p/q/b/Z.txt because B sorts before b. Of two spellings the one that sorts first
        // is shown, so A.txt is kept although a.txt is stored earlier. Files keep the folder
        // spelling they were stored with, which is why both B/ and b/ appear below the one folder
        // B.
        const std::vector<std::string> all = namesOf(walked(*assets, ""));
        EXPECT_EQ(all, (std::vector<std::string>{"p", "p/q", "p/q/A.txt", "p/q/B", "p/q/B/a.txt",
                                                 "p/q/b/Z.txt", "p/q/b/b.txt", "p/q/b/c",
                                                 "p/q/b/c/x.txt"}));
        // The starting points are the root above the mount point, the mount point itself, and a
        // folder below it asked for in a mixed spelling.
        for (const char* top : {"", "p/q", "P/Q/b"}) {
            std::vector<std::string> listed;
            listedBelow(*assets, top, listed);
            EXPECT_EQ(namesOf(walked(*assets, top)), listed) << top;
        }

        std::vector<std::string> firstThree;
        ASSERT_TRUE(assets->walk("p/q", [&firstThree](const EntryInfo& entry) {
            firstThree.push_back(entry.name);
            return firstThree.size() < 3;
        }));
        // A walk of p/q leaves out p and p/q, the first two of all, so its first three entries are
        // those at 2, 3 and 4: p/q/A.txt, p/q/B and p/q/B/a.txt.
        EXPECT_EQ(firstThree, (std::vector<std::string>(all.begin() + 2, all.begin() + 5)));
        for (const char* notFolder : {"p/q/a.txt", "p/q/b/none"}) {
            const auto walk = assets->walk(notFolder, [](const EntryInfo&) { return true; });
            // Checked first, because the comparison below would also hold if both calls succeeded.
            EXPECT_NE(failureOf(walk), "ok") << notFolder;
            EXPECT_EQ(failureOf(walk), failureOf(assets->list(notFolder))) << notFolder;
        }
    }
}

// zip -D writes no entries for folders, and the RAR writer none either: the members' paths imply
// them all the same.
TEST(AssetsList, FoldersAreImpliedByTheMembersPaths) {
    TempDir dir;
    const FileTree files = {{"a/b/c.png", "c"}, {"a/d.txt", "d"}};
    // rarOf gives bytes in memory; they go to a file so that the loop can mount all three archives
    // by path.
    writeFileBytes(dir.file("implied.rar"), rarOf(files));
    for (const std::string& path :
         {zipOf(dir, "with.zip", files), zipOf(dir, "without.zip", files, "-D"),
          dir.file("implied.rar")}) {
        SCOPED_TRACE(path);
        Assets assets;
        ASSERT_TRUE(assets.mount(path));
        // "A/B" shows that implied folders, too, are found without regard to case.
        for (const char* folder : {"a", "a/b", "A/B"}) {
            const auto info = assets.stat(folder);
            ASSERT_EQ(failureOf(info), "ok");
            EXPECT_EQ(info->kind, EntryKind::directory);
            EXPECT_EQ(info->size, 0u);
        }
        EXPECT_EQ(namesOf(*assets.list("a")), (std::vector<std::string>{"a/b", "a/d.txt"}));
        EXPECT_EQ(namesOf(*assets.list("a/b")), std::vector<std::string>{"a/b/c.png"});
        EXPECT_EQ(failureOf(assets.read("a/b")), "invalid argument: a/b: is a folder, not a file");
    }
}

TEST(AssetsList, ArchiveFoldersAndLinksAreListedAsSuch) {
    TempDir dir;
    writeTree(dir, "files", {{"a.txt", "hello"}, {"d/inside.txt", "in"}});
    // -y stores the links themselves rather than the files they lead to, so out.txt can point at
    // something that does not exist. Without -r, zip takes d as a bare folder entry, and
    // d/inside.txt has to be named as well.
    runIn(dir,
          "cd files && ln -s a.txt link.txt && ln -s ../../outside out.txt && "
          "zip -q -y -X ../links.zip a.txt link.txt out.txt d d/inside.txt");
    // kinds holds the names at the root only, so d/inside.txt is not among them. linkName is a
    // link that stays inside the archive, and linkReads is what its target holds.
    const struct {
        std::string path;
        std::map<std::string, EntryKind> kinds;
        std::string linkName;
        std::string linkReads;
    } cases[] = {
        {dir.file("links.zip"),
         {{"a.txt", EntryKind::file},
          {"d", EntryKind::directory},
          {"link.txt", EntryKind::link},
          {"out.txt", EntryKind::link}},
         "link.txt",
         "hello"},
        {rar5CorpusDir() + "/rar5-symlink.rar",
         {{"dir", EntryKind::directory},
          {"dirlink", EntryKind::link},
          {"file.txt", EntryKind::file},
          {"symlink.txt", EntryKind::link}},
         "symlink.txt",
         "1234\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Assets assets;
        ASSERT_TRUE(assets.mount(c.path));
        const auto listed = assets.list("");
        ASSERT_EQ(failureOf(listed), "ok");
        std::map<std::string, EntryKind> kinds;
        for (const EntryInfo& entry : *listed) {
            kinds[entry.name] = entry.kind;
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(textOf(*assets.read(c.linkName)), c.linkReads);
        // As in a folder mount, the size is that of the target's contents while the kind stays
        // link.
        EXPECT_EQ(assets.stat(c.linkName)->size, c.linkReads.size());
        EXPECT_EQ(assets.stat(c.linkName)->kind, EntryKind::link);
    }
    Assets zip;
    ASSERT_TRUE(zip.mount(dir.file("links.zip")));
    // The listing above still shows this link; only reading it fails. The reason names the archive
    // and the stored target, as there is no path on disk for the entry.
    EXPECT_EQ(failureOf(zip.read("out.txt")),
              "I/O error: " + dir.file("links.zip") +
                  ": out.txt is a link leading out of the archive (to ../../outside)");
    Assets rar;
    ASSERT_TRUE(rar.mount(rar5CorpusDir() + "/rar5-symlink.rar"));
    // A link to a folder is read as that folder would be, and fails with the same words.
    EXPECT_EQ(failureOf(rar.read("dirlink")), "invalid argument: dirlink: is a folder, not a file");
}

TEST(AssetsList, StatGivesWhatLsarSaysOfEachMember) {
    const std::string archives[] = {
        rarCorpusDir() + "/Rar2.rar",         rarCorpusDir("v29") + "/rar3-subdirs.rar",
        rar5CorpusDir() + "/Rar5.rar",        rar5CorpusDir() + "/rar5-blake2.rar",
        rar5CorpusDir() + "/rar5-stored.rar",
    };
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        Assets assets;
        ASSERT_TRUE(assets.mount(archive));
        const std::map<std::string, LsarEntry> expected = lsarEntries(archive);
        // Without this, an lsar that printed nothing would leave the loop below with no entries
        // and the test would pass unchecked.
        ASSERT_FALSE(expected.empty());
        for (const auto& [name, lsar] : expected) {
            SCOPED_TRACE(name);
            const auto info = assets.stat(name);
            ASSERT_EQ(failureOf(info), "ok");
            EXPECT_EQ(info->name, name);
            EXPECT_EQ(info->size, lsar.size);
            // packedSize is optional, and an empty one equals no number, so this also fails when
            // the mount gives no packed size where lsar says 0.
            EXPECT_EQ(info->packedSize, lsar.packed);
            EXPECT_EQ(info->modified, lsar.modified);
        }
    }
}

TEST(AssetsList, StatSaysHowEachKindOfEntryIsKept) {
    TempDir dir;
    // One letter repeated 10000 times packs to far less, which the comparison of packed sizes at
    // the end relies on.
    const std::string text(10000, 'a');
    writeTree(dir, "files", {{"packed.txt", text}, {"stored.txt", text}});
    // The time is set before zip runs, so the archives take it over. Its seconds are even because
    // the basic time field of a ZIP entry counts in steps of two, and -X leaves out the finer
    // extra times.
    runIn(dir,
          "touch -d '2020-01-02 03:04:06 UTC' files/packed.txt files/stored.txt && cd files && "
          "zip -q -X ../packed.zip packed.txt && zip -q -X -0 ../stored.zip stored.txt");
    Assets assets;
    ASSERT_TRUE(assets.mount(dir.file("files"), "folder"));
    ASSERT_TRUE(assets.mount(dir.file("packed.zip"), "zip"));
    // Two mounts may share a mount point: zip/ holds the members of both archives, as blake/ does
    // for two RAR archives below.
    ASSERT_TRUE(assets.mount(dir.file("stored.zip"), "zip"));
    ASSERT_TRUE(assets.mount(rar5CorpusDir() + "/rar5-blake2.rar", "blake"));
    ASSERT_TRUE(assets.mount(rarCorpusDir() + "/Rar2.rar", "rar2"));
    ASSERT_TRUE(assets.mount(rar5CorpusDir() + "/Rar5.crc_blake2.rar", "blake"));
    // Written by the RAR writer so that one member carries a BLAKE2sp hash besides its CRC32; the
    // last case expects both to be reported.
    std::vector<Rar5MemberSpec> both(1);
    both[0].name = "both.txt";
    both[0].bytes = bytesOf(text);
    both[0].blake2sp = true;
    ASSERT_TRUE(assets.mount(writeRar5Archive(Rar5ArchiveSpec(), both).bytes, "both.rar", "both"));
    // packed says whether a packed size is given at all. It is for a stored member too, where it
    // equals the size, but not for a file in a folder, which has no method or checksum either.
    const struct {
        const char* name;
        MountKind mount;
        bool packed;
        const char* method;
        ChecksumKind checksum;
    } cases[] = {
        {"folder/packed.txt", MountKind::folder, false, "", ChecksumKind::none},
        {"zip/packed.txt", MountKind::zip, true, "deflate", ChecksumKind::crc32},
        {"zip/stored.txt", MountKind::zip, true, "stored", ChecksumKind::crc32},
        {"blake/cebula.txt", MountKind::rar5, true, "rar 5.0", ChecksumKind::blake2sp},
        {"rar2/exe/test.exe", MountKind::rar, true, "rar 2.0", ChecksumKind::crc32},
        {"blake/exe/test.exe", MountKind::rar5, true, "rar 5.0", ChecksumKind::blake2sp},
        {"both/both.txt", MountKind::rar5, true, "rar 5.0", ChecksumKind::crc32AndBlake2sp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = assets.stat(c.name);
        ASSERT_EQ(failureOf(info), "ok");
        EXPECT_EQ(info->kind, EntryKind::file);
        EXPECT_EQ(info->mountKind, c.mount);
        EXPECT_EQ(info->packedSize.has_value(), c.packed);
        EXPECT_EQ(info->method, c.method);
        EXPECT_EQ(info->checksum, c.checksum);
    }
    for (const char* name : {"folder/packed.txt", "zip/packed.txt", "zip/stored.txt"}) {
        const auto info = assets.stat(name);
        EXPECT_EQ(info->size, text.size()) << name;
        // 1577934246 is 2020-01-02 03:04:06 UTC in seconds since 1970, the time touch has set.
        EXPECT_EQ(info->modified, 1577934246) << name;
    }
    EXPECT_LT(*assets.stat("zip/packed.txt")->packedSize, text.size());
    EXPECT_EQ(*assets.stat("zip/stored.txt")->packedSize, text.size());
}
