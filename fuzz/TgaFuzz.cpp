/*
 * Runs each fuzz input through a newly constructed TgaLoader, so no loader is reused between
 * inputs.
 */
#include "fuzz/FuzzChecks.h"
#include "textures/TgaLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaLoader loader;
    fuzzLoader(loader, data, size);
    return 0;
}
