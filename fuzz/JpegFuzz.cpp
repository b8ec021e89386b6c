/*
 * Loads the input through a JpegLoader made anew for each call.
 */
#include "fuzz/FuzzChecks.h"
#include "textures/JpegLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JpegLoader loader;
    fuzzLoader(loader, data, size);
    return 0;
}
