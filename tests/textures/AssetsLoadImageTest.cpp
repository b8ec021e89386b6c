// Assets::loadImage reads a name from the mounts and decodes it with that name as its hint: what
// decodeImage gives for the same bytes, TGA members included, and the read's failure as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embers/Assets.h"
#include "embers/Image.h"
#include "support/TestFiles.h"
#include "tests/textures/ImageApiHelpers.h"

using imageapi::bytesOf;
using imageapi::corpusImage;

namespace {

void writeImage(const TempDir& dir, const std::string& name, const std::string& corpusPath) {
    writeFileBytes(dir.file(name), corpusImage(corpusPath));
}

}  // namespace

TEST(AssetsLoadImage, DecodesWhatTheMountsHoldByItsName) {
    TempDir dir;
    ASSERT_EQ(
        runCommand("mkdir -p '" + dir.file("folder/tex") + "' '" + dir.file("packed") + "'").status,
        0);
    writeImage(dir, "folder/tex/Rgb.png", "png/basn2c08.png");
    writeImage(dir, "packed/grey.tga", "tga/200x32_l_bl_rle.tga");
    writeImage(dir, "packed/hopper.jpg", "jpeg/hopper.jpg");
    ASSERT_EQ(runCommand("cd '" + dir.file("packed") + "' && zip -q -r ../packed.zip .").status, 0);

    embers::Assets assets;
    ASSERT_TRUE(assets.mount(dir.file("folder")).ok());
    ASSERT_TRUE(assets.mount(dir.file("packed.zip"), "zip").ok());
    const struct {
        const char* name;
        const char* corpusPath;
        int components;
    } cases[] = {
        {"tex/rgb.png", "png/basn2c08.png", 4},
        {"zip/GREY.TGA", "tga/200x32_l_bl_rle.tga", 0},
        {"zip/hopper.jpg", "jpeg/hopper.jpg", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const embers::Result<embers::Image> loaded = assets.loadImage(c.name, c.components);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        const embers::Result<embers::Image> decoded =
            embers::decodeImage(corpusImage(c.corpusPath), c.name, c.components);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(loaded->info().format, decoded->info().format);
        EXPECT_EQ(loaded->components(), decoded->components());
        EXPECT_EQ(bytesOf(loaded->pixels()), bytesOf(decoded->pixels()));
    }
}

// A name no mount has fails as the read fails; bytes of no known format fail as decodeImage does,
// the name given in the reason.
TEST(AssetsLoadImage, FailuresAreTheReadsOrTheDecodes) {
    TempDir dir;
    writeFileText(dir.file("notes.txt"), "not an image");
    embers::Assets assets;
    ASSERT_TRUE(assets.mount(dir.path()).ok());
    const embers::Result<embers::Image> missing = assets.loadImage("missing.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, assets.read("missing.png").error().code);
    EXPECT_EQ(missing.error().message, assets.read("missing.png").error().message);
    const embers::Result<embers::Image> text = assets.loadImage("notes.txt");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().code, embers::ErrorCode::notAnArchive);
    EXPECT_EQ(text.error().message.rfind("notes.txt: ", 0), 0u) << text.error().message;
}
