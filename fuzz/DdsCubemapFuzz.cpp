/*
 * Feeds the input to DdsLoader::loadCubemap and checks both outcomes: a refusal must leave the six
 * face pointers alone, while a success must replace each of them, after which the faces are
 * checked one by one as single textures.
 */
#include <memory>

#include "fuzz/FuzzChecks.h"
#include "resources/FileData.h"
#include "textures/DdsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FileData> file(fileDataFromInput(data, size));
    // A refused file must leave the caller's array as it was: the marker shows whether it did.
    Texture marker;
    Texture* faces[6] = {&marker, &marker, &marker, &marker, &marker, &marker};
    DdsLoader loader;
    if (!loader.loadCubemap(file.get(), faces)) {
        for (Texture* face : faces) {
            requireThat(face == &marker, "a refused cube map leaves the faces untouched");
        }
        return 0;
    }
    for (Texture* face : faces) {
        requireThat(face != &marker, "a read cube map sets every face");
        // Takes ownership, so the face is freed before the next turn; a null face passes.
        std::unique_ptr<Texture> owned(face);
        if (owned) {
            checkTexture(*owned);
            if (isCheckedDdsInput(data, size)) {
                checkBackedByInput(*owned, size);
            }
        }
    }
    return 0;
}
