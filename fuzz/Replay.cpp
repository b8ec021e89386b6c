// Feeds saved inputs to a fuzz target without libFuzzer: every regular file of each folder (or each
// file) named on the command line, in name order so that a failure names the same input every run.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/FuzzInput.h"

namespace fs = std::filesystem;

// Read by AddressSanitizer at start-up, in the sanitizer build only. No texture may exceed 256 MiB,
// so a single request for more than twice that means a parser believed a size it had not checked;
// the sanitizer then stops the replay instead of the machine running out of memory.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=512";
}

namespace {

std::vector<fs::path> inputsIn(const fs::path& where) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_regular_file(where, error)) {
        inputs.push_back(where);
        return inputs;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(where, error)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool replay(const fs::path& input) {
    std::ifstream stream(input, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
    std::printf("replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> inputs = inputsIn(argv[i]);
        if (inputs.empty()) {
            // A folder that lost its inputs would otherwise pass without testing anything.
            std::fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const fs::path& input : inputs) {
            if (!replay(input)) {
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return 0;
}
