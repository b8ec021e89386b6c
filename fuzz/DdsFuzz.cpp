/*
 * Reads the input as a single DDS texture and checks it, with the stricter size comparison where
 * the input qualifies; a refusal passes.
 */
#include <memory>

#include "fuzz/FuzzChecks.h"
#include "resources/FileData.h"
#include "textures/DdsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FileData> file(fileDataFromInput(data, size));
    std::unique_ptr<Texture> texture(DdsLoader().load(file.get()));
    if (texture) {
        checkTexture(*texture);
        if (isCheckedDdsInput(data, size)) {
            checkBackedByInput(*texture, size);
        }
    }
    return 0;
}
