#include <memory>

#include "fuzz/FuzzChecks.h"
#include "resources/FileData.h"
#include "textures/KtxLoader.h"

// Both entries on every input: load takes a texture of one face, loadCubemap a cube map, and each
// refuses what the other takes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FileData> file(fileDataFromInput(data, size));
    KtxLoader loader;
    std::unique_ptr<Texture> texture(loader.load(file.get()));
    if (texture) {
        checkTexture(*texture);
    }
    Texture marker;
    Texture* faces[6] = {&marker, &marker, &marker, &marker, &marker, &marker};
    if (!loader.loadCubemap(file.get(), faces)) {
        for (Texture* face : faces) {
            requireThat(face == &marker, "a refused cube map leaves the faces untouched");
        }
        return 0;
    }
    requireThat(texture == nullptr, "a file is a cube map or a texture of one face, not both");
    for (Texture* face : faces) {
        std::unique_ptr<Texture> owned(face);
        requireThat(owned != nullptr, "a KTX cube map holds all six faces");
        checkTexture(*owned);
    }
    return 0;
}
