// embers-bench-pack DIR [--quick]: writes the texture pack (bench/TexturePack.h) as files under
// DIR/pack, replacing what was there, and the list of its members, DIR/pack.list: one NAME=PATH
// line a texture, PATH relative to DIR, in the pack's order, as embers-make-rar --files-from takes
// it. bench/texture_pack.py packs the list into the archives. The textures encode on a few
// threads at once.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/TexturePack.h"

namespace {

// Enough to make the full pack in well under a minute without taking a shared machine.
constexpr unsigned mostThreads = 6;

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written =
        !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool writeTextures(const std::filesystem::path& folder, const std::vector<PackTexture>& pack) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = next++; i < pack.size() && !failed; i = next++) {
            if (!writeFile(folder / pack[i].name, packTextureFile(pack[i]))) {
                std::fprintf(stderr, "embers-bench-pack: cannot write %s\n", pack[i].name.c_str());
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, mostThreads);
    workers.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return !failed;
}

bool writeList(const std::filesystem::path& path, const std::vector<PackTexture>& pack) {
    std::string list;
    for (const PackTexture& texture : pack) {
        list += texture.name + "=" + packFolder + "/" + texture.name + "\n";
    }
    return writeFile(path, std::vector<uint8_t>(list.begin(), list.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc == 3 && std::strcmp(argv[2], "--quick") == 0;
    if (argc != 2 && !quick) {
        std::fprintf(stderr, "usage: embers-bench-pack DIR [--quick]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::vector<PackTexture> pack = texturePack(quick);
    std::error_code error;
    std::filesystem::remove_all(dir / packFolder, error);
    if (error || !writeTextures(dir / packFolder, pack) || !writeList(dir / packList, pack)) {
        std::fprintf(stderr, "embers-bench-pack: cannot write the pack in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
