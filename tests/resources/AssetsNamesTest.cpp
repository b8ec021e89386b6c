// One set of name rules for every kind of mount: "/" between folders with "\" taken for it, ASCII
// case folded, and among names that fold alike the exact spelling first, else the first in byte
// order. Each case runs against a folder, a ZIP archive made by zip, and RAR archives of both
// formats holding the same files, which must all answer alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "embers/Assets.h"

using embers::Assets;

namespace {

// Three spellings of one name, and one file beside them.
const FileTree spellings = {
    {"Tex/Wall.png", "Tex/Wall"},
    {"tex/wall.png", "tex/wall"},
    {"TEX/WALL.PNG", "TEX/WALL"},
    {"tex/other.png", "other"},
};

struct Kind {
    const char* name;
    std::string path;
};

std::vector<Kind> everyKind(const TempDir& dir, const FileTree& files) {
    writeFileBytes(dir.file("files.rar"), rarOf(files));
    writeFileBytes(dir.file("files5.rar"), rar5Of(files));
    return {{"folder", writeTree(dir, "folder", files)},
            {"zip", zipOf(dir, "files.zip", files)},
            {"rar", dir.file("files.rar")},
            {"rar5", dir.file("files5.rar")}};
}

}  // namespace

TEST(AssetsNames, EveryKindOfMountChoosesTheSameSpelling) {
    TempDir dir;
    const struct {
        const char* request;
        const char* read;
        const char* name;
    } cases[] = {
        {"tex/wall.png", "tex/wall", "tex/wall.png"},
        {"Tex/Wall.png", "Tex/Wall", "Tex/Wall.png"},
        {"TEX/WALL.PNG", "TEX/WALL", "TEX/WALL.PNG"},
        // None spelt so: the first in byte order.
        {"tex/WALL.png", "TEX/WALL", "TEX/WALL.PNG"},
        {"tEx/wAlL.PnG", "TEX/WALL", "TEX/WALL.PNG"},
        {"tex\\wall.png", "tex/wall", "tex/wall.png"},
        {"Tex\\Wall.png", "Tex/Wall", "Tex/Wall.png"},
        {"TEX/Other.PNG", "other", "tex/other.png"},
    };
    for (const Kind& kind : everyKind(dir, spellings)) {
        SCOPED_TRACE(kind.name);
        Assets assets;
        ASSERT_EQ(failureOf(assets.mount(kind.path)), "ok");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.request);
            const auto bytes = assets.read(c.request);
            ASSERT_EQ(failureOf(bytes), "ok");
            EXPECT_EQ(textOf(*bytes), c.read);
            EXPECT_EQ(assets.stat(c.request)->name, c.name);
            auto reader = assets.open(c.request);
            ASSERT_EQ(failureOf(reader), "ok");
            EXPECT_EQ(readRest(*reader), c.read);
        }
        EXPECT_EQ(namesOf(*assets.list("")), std::vector<std::string>{"TEX"});
        EXPECT_EQ(namesOf(*assets.list("tex")),
                  (std::vector<std::string>{"TEX/WALL.PNG", "tex/other.png"}));
        EXPECT_EQ(namesOf(*assets.list("Tex")), namesOf(*assets.list("tex")));
        EXPECT_TRUE(assets.read("tex/wall.png/").ok());
        EXPECT_FALSE(assets.exists("tex/wall"));
    }
}

// Shadowing goes by the name as folded: a later mount's name spelt otherwise is hidden as well.
TEST(AssetsNames, AnEarlierMountShadowsEverySpellingOfItsNames) {
    TempDir dir;
    Assets assets;
    ASSERT_TRUE(assets.mount(zipOf(dir, "first.zip", {{"Read.Me", "first"}})));
    ASSERT_TRUE(assets.mount(rar5Of({{"read.me", "second"}, {"only.txt", "only"}}), "second.rar"));
    EXPECT_EQ(textOf(*assets.read("read.me")), "first");
    EXPECT_EQ(namesOf(*assets.list("")), (std::vector<std::string>{"Read.Me", "only.txt"}));
}

TEST(AssetsNames, MemberNamesTakeBackslashesForSlashesAndLeaveOutWhatNoRequestReaches) {
    Assets assets;
    ASSERT_TRUE(assets.mount(rarOf({{"dir\\file.txt", "backslashed"},
                                    {"../escape.txt", "never"},
                                    {"dir/./dot//twice.txt", "dots"}}),
                             "names.rar"));
    EXPECT_EQ(textOf(*assets.read("dir/file.txt")), "backslashed");
    EXPECT_EQ(textOf(*assets.read("dir/dot/twice.txt")), "dots");
    EXPECT_EQ(namesOf(*assets.list("")), std::vector<std::string>{"dir"});
    EXPECT_EQ(namesOf(*assets.list("dir")), (std::vector<std::string>{"dir/dot", "dir/file.txt"}));
}
