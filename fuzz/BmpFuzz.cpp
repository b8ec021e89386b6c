/*
 * Loads the input through a BmpLoader made anew for each call.
 */
#include "fuzz/FuzzChecks.h"
#include "textures/BmpLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BmpLoader loader;
    fuzzLoader(loader, data, size);
    return 0;
}
