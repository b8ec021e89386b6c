/*
 * Loads the PNG files of the corpus directory through PngLoader and holds the textures against
 * independent answers. A sorted directory listing gives the names, and loadPng turns a path into a
 * texture or null. One test compares with Pillow's decode, the next compares an interlaced file
 * with its plain twin and so needs no outside program, and the last damages one real file in
 * memory and checks null, silence and the recorded reason. Textures hold the bottom row first, so
 * only the comparison with Pillow reorders rows.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "textures/PngLoader.h"

namespace {

std::string pngCorpus() {
    return corpusDir() + "/images/png";
}

// A directory that cannot be opened gives an empty list rather than an error, so callers must
// check that they found something.
std::vector<std::string> corpusPngNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(pngCorpus().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The length test comes first because size() - 4 would wrap round for a shorter name;
            // it also drops a file called just ".png".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir promises no order, and the twin test's binary_search needs a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

// The FileData dies on return, so the texture must not depend on the file's bytes afterwards.
std::unique_ptr<Texture> loadPng(const std::string& path) {
    FileData file(path.c_str());
    return std::unique_ptr<Texture>(PngLoader().load(&file));
}

// Every file of the suite, whatever its depth: Pillow's samples (reduced to their high byte where
// the file has 16 bits, widened where it has fewer than 8) with the loader's component count,
// and the loader's rows bottom first.
TEST(PngCorpus, EveryFileMatchesPillow) {
    std::vector<std::string> names = corpusPngNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = pngCorpus() + "/" + name;
        ReferenceImage reference = pillowDecode(path, "png");
        ASSERT_TRUE(reference.ok) << reference.error;
        std::unique_ptr<Texture> texture = loadPng(path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), reference.width);
        EXPECT_EQ(texture->getHeight(), reference.height);
        ASSERT_EQ(texture->getNumComponents(), reference.components);
        EXPECT_TRUE(rowsTopFirst(*texture) == reference.pixels);
    }
}

TEST(PngCorpus, InterlacedFilesEqualTheirTwins) {
    int pairs = 0;
    const std::vector<std::string> names = corpusPngNames();
    for (const std::string& name : names) {
        // The twin's name is the same without the leading 'i': "ibasn2c08.png" would look for
        // "basn2c08.png".
        const std::string twin = name.substr(1);
        if (name[0] != 'i' || !std::binary_search(names.begin(), names.end(), twin)) {
            continue;
        }
        SCOPED_TRACE(name);
        std::unique_ptr<Texture> interlaced = loadPng(pngCorpus() + "/" + name);
        std::unique_ptr<Texture> plain = loadPng(pngCorpus() + "/" + twin);
        ASSERT_NE(interlaced, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(interlaced->getNumComponents(), plain->getNumComponents());
        EXPECT_TRUE(rowsAsStored(*interlaced) == rowsAsStored(*plain));
        ++pairs;
    }
    // Without this count the test would pass when no pair exists.
    EXPECT_GT(pairs, 0) << "no interlaced twins found";
}

// Damaged copies of a real file: each must give null, printing nothing, and the reason names the
// file and the fault libpng or the early end of the data showed.
TEST(PngCorpus, DamagedCopiesGiveNullWithTheirReason) {
    const std::vector<uint8_t> original = readFileBytes(pngCorpus() + "/basn2c08.png");
    ASSERT_GT(original.size(), 100u);
    auto idat = std::search(original.begin(), original.end(), "IDAT", "IDAT" + 4);
    ASSERT_NE(idat, original.end());
    // A chunk is length, type, data and CRC, so the data begins 4 bytes after the start of the
    // type.
    const size_t idatData = size_t(idat - original.begin()) + 4;

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reasonSays;
    };
    std::vector<Damage> damaged;
    damaged.push_back({"cut inside the image data",
                       {original.begin(), original.begin() + idatData + 20},
                       "truncated in IDAT"});
    // An IEND chunk is 12 bytes: length 4, type 4, no data, CRC 4. The cut leaves the image data
    // whole.
    damaged.push_back({"cut before IEND", {original.begin(), original.end() - 12}, "truncated"});
    std::vector<uint8_t> flipped = original;
    // XOR with a non-zero value is sure to change the byte, while the stored CRC stays as it was.
    flipped[idatData + 10] ^= 0x55;
    damaged.push_back({"image data changed under its CRC", flipped, "IDAT"});
    damaged.push_back({"signature only",
                       {original.begin(), original.begin() + 8},
                       "truncated after the signature"});

    for (const Damage& damage : damaged) {
        SCOPED_TRACE(damage.what);
        std::unique_ptr<FileData> file = fileDataFrom(damage.bytes);
        file->fileName = "basn2c08.png";
        // Clears the reason of the round before, which could otherwise satisfy the checks below.
        forgetReason();
        testing::internal::CaptureStderr();
        std::unique_ptr<Texture> texture(PngLoader().load(file.get()));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(message, "");
        EXPECT_REASON_HAS(getLastError(), "basn2c08.png: ");
        EXPECT_REASON_HAS(getLastError(), damage.reasonSays);
    }
}

}  // namespace
