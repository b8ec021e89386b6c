#include "fuzz/FuzzChecks.h"
#include "textures/DdsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DdsLoader loader;
    fuzzLoader(loader, data, size);
    return 0;
}
