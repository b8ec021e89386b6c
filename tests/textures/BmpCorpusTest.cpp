#include <dirent.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/TestFiles.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/BmpLoader.h"

using namespace imagetest;

namespace {

// Files of images/bmp/g the loader decodes; each must give Pillow's pixels.
const char* const decodedFiles[] = {
    "pal1.bmp",     "pal1bg.bmp",        "pal1wb.bmp",   "pal4.bmp",     "pal8-0.bmp",
    "pal8.bmp",     "pal8nonsquare.bmp", "pal8rle.bmp",  "pal8w124.bmp", "pal8w125.bmp",
    "pal8w126.bmp", "rgb24.bmp",         "rgb24pal.bmp", "rgb32.bmp",
};

// Decoded, but Pillow 9.4 is no reference for them: Pillow drops the last pixel of every RLE4
// absolute run of odd length, shifting the rest of such rows left (each row of this file sums to
// exactly its width only when that pixel is kept). Each is the picture of an uncompressed file of
// the suite, whose Pillow decode is the reference instead.
struct DecodedLikeTwin {
    const char* name;
    const char* twin;
};
const DecodedLikeTwin decodedPillowDiffers[] = {{"pal4rle.bmp", "pal4.bmp"}};

// Well-formed files of forms the loader refuses, and why.
struct Refused {
    const char* name;
    const char* why;
};
const Refused refusedFiles[] = {
    {"pal8os2.bmp", "OS/2 12-byte header"},
    {"pal8v4.bmp", "108-byte (V4) header"},
    {"pal8v5.bmp", "124-byte (V5) header"},
    {"pal8topdown.bmp", "negative height (top-down rows)"},
    {"rgb16.bmp", "16 bits per pixel"},
    {"rgb16-565.bmp", "16 bits per pixel with bit fields"},
    {"rgb16-565pal.bmp", "16 bits per pixel with bit fields"},
    {"rgb32bf.bmp", "bit fields (compression 3)"},
};

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (entry->d_name[0] != '.') {
                names.insert(entry->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

class BmpCorpus : public ::testing::Test {
  protected:
    std::string good(const std::string& name) { return corpusDir() + "/images/bmp/g/" + name; }
    BmpLoader loader;
};

}  // namespace

TEST_F(BmpCorpus, EveryGoodFileIsClassified) {
    std::set<std::string> classified(std::begin(decodedFiles), std::end(decodedFiles));
    for (const DecodedLikeTwin& decoded : decodedPillowDiffers) {
        classified.insert(decoded.name);
    }
    for (const Refused& refused : refusedFiles) {
        classified.insert(refused.name);
    }
    EXPECT_EQ(filesIn(corpusDir() + "/images/bmp/g"), classified);
}

// Pillow gives RGB for every one of these files; a 32-bit texture's fourth byte is the file's
// reserved byte, which Pillow drops, so only the colour channels are compared.
TEST_F(BmpCorpus, DecodedFilesMatchPillow) {
    for (const char* name : decodedFiles) {
        SCOPED_TRACE(name);
        const PillowImage reference = pillowDecode(good(name), "RGB");
        ASSERT_TRUE(reference.ok) << reference.message;
        std::unique_ptr<Texture> texture = decodeFile(loader, good(name));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), reference.width);
        EXPECT_EQ(texture->getHeight(), reference.height);
        const int components = texture->getNumComponents();
        EXPECT_EQ(components, std::string(name) == "rgb32.bmp" ? 4 : 3);
        const auto colour = firstChannels(storedBytes(*texture), components, 3);
        EXPECT_EQ(describeDifference(colour, reference.pixels), "");
    }
}

TEST_F(BmpCorpus, Rle4FileWherePillowDiffersMatchesItsUncompressedTwin) {
    for (const DecodedLikeTwin& decoded : decodedPillowDiffers) {
        SCOPED_TRACE(decoded.name);
        const PillowImage reference = pillowDecode(good(decoded.twin), "RGB");
        ASSERT_TRUE(reference.ok) << reference.message;
        std::unique_ptr<Texture> texture = decodeFile(loader, good(decoded.name));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), reference.width);
        EXPECT_EQ(texture->getHeight(), reference.height);
        EXPECT_EQ(describeDifference(storedBytes(*texture), reference.pixels), "");
    }
}

TEST_F(BmpCorpus, RefusedFormsGiveNull) {
    for (const Refused& refused : refusedFiles) {
        SCOPED_TRACE(std::string(refused.name) + ": " + refused.why);
        EXPECT_EQ(decodeFile(loader, good(refused.name)), nullptr);
    }
}

// Broken files may decode to something (a wrong file size or resolution is harmless), but never
// to a texture whose fields disagree with its pixel array, and never crash (run under ASan too).
TEST_F(BmpCorpus, BrokenFilesGiveNullOrAWellFormedTexture) {
    const std::set<std::string> broken = filesIn(corpusDir() + "/images/bmp/b");
    ASSERT_FALSE(broken.empty());
    for (const std::string& name : broken) {
        SCOPED_TRACE(name);
        std::unique_ptr<Texture> texture =
            decodeFile(loader, corpusDir() + "/images/bmp/b/" + name);
        if (texture == nullptr) {
            continue;
        }
        EXPECT_GT(texture->getWidth(), 0);
        EXPECT_GT(texture->getHeight(), 0);
        EXPECT_TRUE(texture->getNumComponents() == 3 || texture->getNumComponents() == 4);
        EXPECT_NE(texture->getData(), nullptr);
    }
}

// The files whose headers lie about sizes or depths must be refused outright.
TEST_F(BmpCorpus, LyingHeadersAreRefused) {
    for (const char* name : {"badbitcount.bmp", "badheadersize.bmp", "badplanes.bmp",
                             "badwidth.bmp", "reallybig.bmp", "rletopdown.bmp", "shortfile.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeFile(loader, corpusDir() + "/images/bmp/b/" + name), nullptr);
    }
}
