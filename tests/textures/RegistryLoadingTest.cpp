/*
 * Runs real files through loadTextureImage and checks which loader gets them, what texture comes
 * back and what is printed on standard error. Most tests write a file into a temporary directory,
 * load it with standard error captured, and compare the text exactly, so any extra output fails
 * them. The loader registry is shared by the whole process and the first registration of a key
 * wins, so tests that add a loader use keys of their own. The one case that must precede every
 * other load runs in a child process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "support/TestFiles.h"
#include "tests/textures/ImageApiHelpers.h"
#include "tests/textures/TextureTestHelpers.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

using namespace imagetest;

namespace {

// Counts its calls and gives a 1 x 1 texture, or null when told to fail.
class CountingLoader : public TextureLoader {
  public:
    explicit CountingLoader(bool succeeds = true) : succeed(succeeds) {}
    Texture* load(FileData* file) override {
        calls++;
        // Shows that the file's contents reached the loader: a file holding "bytes" gives 5.
        lastLength = file->getLength();
        return succeed ? new Texture(1, 1, 3, 1) : nullptr;
    }
    int calls = 0;
    int lastLength = 0;

  private:
    bool succeed;
};

// Owns the texture of one load and keeps what that load wrote to standard error.
struct Loaded {
    std::unique_ptr<Texture> texture;
    std::string errors;
};

// GoogleTest allows one capture of standard error at a time, so the capture is ended here before
// the result is returned, whether or not the load gave a texture.
Loaded loadCapturingErrors(const std::string& name) {
    ::testing::internal::CaptureStderr();
    Loaded loaded;
    loaded.texture.reset(loadTextureImage(name.c_str()));
    loaded.errors = ::testing::internal::GetCapturedStderr();
    return loaded;
}

// Pillow writes the image, so the loader reads a file made by another program.
void writeWithPillow(const std::string& path, const std::string& format) {
    // The program is passed inside double quotes for the shell and uses single quotes for Python,
    // so neither the path nor the format may contain a quote.
    const std::string code =
        "from PIL import Image; Image.new('RGB', (3, 2), (10, 20, 30)).save('" + path + "', '" +
        format + "')";
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to be
    // void.
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"" + code + "\"").status, 0);
}

}  // namespace

TEST(LoaderRegistry, KeysAreLowerCasedAndTheFirstRegistrationWins) {
    // Allocated with new because the registry keeps using the pointer after the registration; the
    // loaders that must be refused can live on the stack.
    auto* first = new CountingLoader;
    CountingLoader second;
    ASSERT_TRUE(registerTextureLoader("CaseKey", first));
    EXPECT_FALSE(registerTextureLoader("casekey", &second));
    EXPECT_FALSE(registerTextureLoader("CASEKEY", &second));

    TempDir dir;
    // The case differs from the registered "CaseKey" too, so the extension of a file name must
    // also be folded before the lookup.
    writeFileText(dir.file("picture.CASEkey"), "bytes");
    const Loaded loaded = loadCapturingErrors(dir.file("picture.CASEkey"));
    EXPECT_NE(loaded.texture, nullptr);
    EXPECT_EQ(loaded.errors, "");
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->lastLength, 5);
    EXPECT_EQ(second.calls, 0);
}

TEST(LoaderRegistry, ExtensionsOf128CharactersOrMoreAreRefused) {
    CountingLoader loader;
    EXPECT_FALSE(registerTextureLoader(std::string(128, 'x').c_str(), &loader));
    EXPECT_FALSE(registerTextureLoader(std::string(1000, 'y').c_str(), &loader));
    // 127 characters is the longest key accepted. This loader is registered, so unlike the refused
    // one it must outlive the test.
    EXPECT_TRUE(registerTextureLoader(std::string(127, 'z').c_str(), new CountingLoader));
}

TEST(LoaderRegistry, BuiltinLoadersHoldTheirSixKeys) {
    // Called explicitly so that the result does not depend on whether an earlier test has already
    // loaded an image.
    registerBuiltinTextureLoaders();
    CountingLoader late;
    for (const char* key : {"bmp", "dds", "jpg", "jpeg", "png", "tga"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(registerTextureLoader(key, &late));
    }
}

// Runs in a fresh process (the death-test child re-executes the program), so that this really is
// the first load of the run.
TEST(LoaderRegistry, LoaderRegisteredBeforeTheFirstLoadReplacesTheBuiltinOne) {
    // In this style the child runs the test again from its start, so it makes its own directory
    // and picture before it reaches the EXPECT_EXIT body.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    writeWithPillow(dir.file("image.png"), "PNG");
    EXPECT_EXIT(
        {
            auto* mine = new CountingLoader;
            const bool took = registerTextureLoader("PNG", mine);
            std::unique_ptr<Texture> texture(loadTextureImage(dir.file("image.png").c_str()));
            fprintf(stderr, "took=%d calls=%d\n", took, mine->calls);
            exit(took && mine->calls == 1 && texture != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "took=1 calls=1");
}

TEST(ImageLoading, UpperCaseExtensionUsesTheBmpLoader) {
    TempDir dir;
    writeWithPillow(dir.file("Fire.BMP"), "BMP");
    const Loaded loaded = loadCapturingErrors(dir.file("Fire.BMP"));
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(loaded.errors, "");
    EXPECT_EQ(loaded.texture->getWidth(), 3);
    EXPECT_EQ(loaded.texture->getHeight(), 2);
    // 3 x 2 pixels of 3 bytes make 18. All pixels are alike, so row order does not show here, but
    // swapped red and blue would give 30, 20, 10.
    EXPECT_EQ(storedBytes(*loaded.texture),
              (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10,
                                    20, 30}));
}

TEST(ImageLoading, FailuresPrintTheSystemsMessages) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("maps.old").c_str(), 0755), 0);
    writeFileText(dir.file("maps.old/readme"), "not an image");
    writeFileText(dir.file("empty.bmp"), "");
    writeFileText(dir.file("garbage.bmp"), "not a bitmap at all, just text");
    ASSERT_TRUE(registerTextureLoader("alwaysnull", new CountingLoader(false)));
    writeFileText(dir.file("x.alwaysnull"), "data");
    // 127 characters with the dot: still an extension, so the file is read and looked up.
    const std::string longest = dir.file("x." + std::string(126, 'e'));
    writeFileText(longest, "data");

    // "Cannot load" is for a file that is missing or empty; "No loader" is for one that was read
    // but gave no texture, even when a loader was found and returned null. The name
    // maps.old/readme draws a message, unlike a name with no dot, so the dot in its directory
    // counts.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {dir.file("maps.old/readme"), "No loader for " + dir.file("maps.old/readme") + " !!!\n"},
        {dir.file("empty.bmp"), "Cannot load \"" + dir.file("empty.bmp") + "\"\n"},
        {dir.file("missing.bmp"), "Cannot load \"" + dir.file("missing.bmp") + "\"\n"},
        {dir.file("garbage.bmp"), "No loader for " + dir.file("garbage.bmp") + " !!!\n"},
        {dir.file("x.alwaysnull"), "No loader for " + dir.file("x.alwaysnull") + " !!!\n"},
        {longest, "No loader for " + longest + " !!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = loadCapturingErrors(c.name);
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.errors, c.message);
    }
}

// Neither draws a message: the file without an extension is read, but its bytes start with no
// format's signature; the extension too long is not looked up at all.
TEST(ImageLoading, NamesWithoutAUsableExtensionGiveNullSilently) {
    TempDir dir;
    const std::string noDot = dir.file("nodot");
    // 128 characters with the dot, one more than the longest extension in the test above.
    const std::string longExtension = dir.file("x." + std::string(127, 'e'));
    writeFileText(noDot, "data");
    writeFileText(longExtension, "data");
    for (const std::string& name : {noDot, longExtension}) {
        const Loaded loaded = loadCapturingErrors(name);
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.errors, "");
    }
}

// A PNG saved without an extension loads by its first bytes, as stb_image, SDL_image and SOIL
// load it: to the pixels stb_image gives for the same bytes, of each colour type.
TEST(ImageLoading, APngWithoutAnExtensionLoadsAsStbImageLoadsIt) {
    TempDir dir;
    // Declaring name as std::string turns each literal into a string, which the concatenation
    // below needs.
    for (const std::string name : {"basn6a08", "basn2c08", "basn0g08", "basn3p08"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = imageapi::corpusImage("png/" + name + ".png");
        ASSERT_FALSE(bytes.empty());
        writeFileBytes(dir.file(name), bytes);
        const Loaded loaded = loadCapturingErrors(dir.file(name));
        ASSERT_NE(loaded.texture, nullptr) << getLastError();
        EXPECT_EQ(loaded.errors, "");
        // Asking for the texture's own number of components makes both results the same size,
        // whatever the file's colour type.
        const std::vector<uint8_t> peer =
            imageapi::stbDecode(bytes, loaded.texture->getNumComponents());
        ASSERT_FALSE(peer.empty());
        // A plain comparison keeps a failure from printing both pixel arrays.
        EXPECT_TRUE(storedBytes(*loaded.texture) == peer);
    }
}
