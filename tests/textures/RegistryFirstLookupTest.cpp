// When the built-in loaders take their extensions: at the first lookup or image load of the
// process, whichever comes first. Each case runs in a fresh process (a death-test child
// re-executes the program), so that nothing before it has looked anything up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "resources/FileData.h"
#include "resources/Resources.h"
#include "support/TestFiles.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// Gives a 1 x 1 texture and counts its calls.
class CountingLoader : public TextureLoader {
  public:
    Texture* load(FileData*) override {
        calls++;
        return new Texture(1, 1, 3, 1);
    }
    int calls = 0;
};

// Runs body in a fresh process, which must print "ok" and exit with 0.
template <typename Body>
void inFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool passed = body();
            std::fprintf(stderr, passed ? "ok\n" : "failed\n");
            std::exit(passed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ok");
}

}  // namespace

// A loader registered before any lookup keeps a built-in key through later lookups and loads.
TEST(RegistryFirstLookup, LoaderRegisteredBeforeTheFirstLookupKeepsItsKey) {
    TempDir dir;
    writeFileText(dir.file("picture.bmp"), "not a bitmap");
    inFreshProcess([&dir] {
        auto* mine = new CountingLoader;
        const bool took = registerTextureLoader("bmp", mine);
        std::unique_ptr<FileData> read(loadResource(dir.file("picture.bmp").c_str()));
        std::unique_ptr<Texture> texture(loadTextureImage(dir.file("picture.bmp").c_str()));
        CountingLoader late;
        const bool lateTook = registerTextureLoader("bmp", &late);
        return took && read != nullptr && texture != nullptr && mine->calls == 1 && !lateTook;
    });
}

// After a lookup, even one that found nothing, the built-in keys are taken; any other key is not.
TEST(RegistryFirstLookup, AfterTheFirstLookupTheBuiltinsHoldTheirKeys) {
    TempDir dir;
    inFreshProcess([&dir] {
        const bool foundNothing = loadResource(dir.file("nothing.png").c_str()) == nullptr;
        CountingLoader late;
        bool refusedEveryBuiltinKey = true;
        for (const char* key : {"bmp", "dds", "jpg", "jpeg", "png", "tga"}) {
            refusedEveryBuiltinKey = refusedEveryBuiltinKey && !registerTextureLoader(key, &late);
        }
        const bool tookANewKey = registerTextureLoader("mine", new CountingLoader);
        return foundNothing && refusedEveryBuiltinKey && tookANewKey;
    });
}
