/*
 * Checks the path helpers against tables of inputs and exact results, covering both separators,
 * drive colons and empty strings.
 */
#include "resources/Paths.h"

#include <gtest/gtest.h>

#include <string>

TEST(Paths, BuildPath) {
    struct Case {
        std::string path;
        std::string name;
        std::string joined;
    };
    // An empty path gives the name back untouched, slash included; otherwise slashes in both parts
    // become backslashes. One backslash joins the parts unless the path already ends in a
    // separator or colon.
    const Case cases[] = {
        {"data", "tex/a.bmp", "data\\tex\\a.bmp"},
        {"data/", "x", "data\\x"},
        {"data\\", "x", "data\\x"},
        {"c:", "a.txt", "c:a.txt"},
        {"", "tex/a.bmp", "tex/a.bmp"},
        {"a/b", "", "a\\b\\"},
        {"a/b", "c\\d", "a\\b\\c\\d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildPath(c.path, c.name), c.joined) << c.path << " + " << c.name;
    }
}

TEST(Paths, SplitNames) {
    struct Case {
        std::string name;
        std::string filePath;
        std::string fileName;
        std::string withoutExtension;
    };
    // The folder keeps its last separator, so folder plus file name gives the input back. The
    // extension starts at the first dot of the file name: name.tar.gz gives name, and .hidden
    // gives nothing.
    const Case cases[] = {
        {"a/b\\c.txt", "a/b\\", "c.txt", "c"},
        {"c:x.txt", "c:", "x.txt", "x"},
        {"x.txt", "", "x.txt", "x"},
        {"dir/name.tar.gz", "dir/", "name.tar.gz", "name"},
        {".hidden", "", ".hidden", ""},
        {"dir.d/readme", "dir.d/", "readme", "readme"},
        {"dir/", "dir/", "", ""},
        {"", "", "", ""},
        {"a\\b:c/d", "a\\b:c/", "d", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getFilePath(c.name), c.filePath);
        EXPECT_EQ(getFileName(c.name), c.fileName);
        EXPECT_EQ(getNameWithoutExtension(c.name), c.withoutExtension);
    }
}

// Both separators become the one asked for; nothing else in the name changes.
TEST(Paths, WithSeparators) {
    EXPECT_EQ(withSeparators("a/b\\c:d//e", '\\'), "a\\b\\c:d\\\\e");
    EXPECT_EQ(withSeparators("a/b\\c:d//e", '/'), "a/b/c:d//e");
    EXPECT_EQ(withSeparators("", '/'), "");
}
