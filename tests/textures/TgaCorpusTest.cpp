#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/TgaLoader.h"

using namespace imagetest;

namespace {

std::vector<std::string> tgaFiles(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

}  // namespace

// Every file of the folder is a form the loader supports: grey (with or without alpha), colour
// mapped, RGB and RGBA, raw and run-length, bottom-up and top-down. None has 15- or 16-bit colour,
// so 5-bit widening is covered by the fixtures only. A texture of 3 components is compared with
// Pillow's RGB conversion (alpha dropped), one of 4 with its RGBA conversion.
TEST(TgaCorpus, EveryFileMatchesPillow) {
    const std::string dir = corpusDir() + "/images/tga/";
    const std::vector<std::string> names = tgaFiles(dir);
    ASSERT_FALSE(names.empty());
    TgaLoader loader;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<Texture> texture = decodeFile(loader, dir + name);
        ASSERT_NE(texture, nullptr);
        const bool rgba = name.find("_rgba_") != std::string::npos;
        EXPECT_EQ(texture->getNumComponents(), rgba ? 4 : 3);
        const PillowImage reference = pillowDecode(dir + name, rgba ? "RGBA" : "RGB");
        ASSERT_TRUE(reference.ok) << reference.message;
        EXPECT_EQ(texture->getWidth(), reference.width);
        EXPECT_EQ(texture->getHeight(), reference.height);
        EXPECT_EQ(describeDifference(storedBytes(*texture), reference.pixels), "");
    }
}
