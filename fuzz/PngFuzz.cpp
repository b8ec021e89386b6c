/*
 * Loads the input through a PngLoader made anew for each call.
 */
#include "fuzz/FuzzChecks.h"
#include "textures/PngLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngLoader loader;
    fuzzLoader(loader, data, size);
    return 0;
}
