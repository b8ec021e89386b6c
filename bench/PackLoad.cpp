// embers-bench-pack-load ours|physfs folder|zip|rar PATH THREADS LIST
//     Loads every texture LIST names (the texture pack's list, bench/TexturePack.h) from the pack
//     at PATH into pixels in memory, the textures shared out over THREADS threads that each take
//     the next one not yet taken, and keeps them all until the last is done. Ours registers the
//     source and calls loadTextureImage; the peer mounts the folder or ZIP in PhysFS, reads each
//     file and decodes it with stb_image (see bench/PackSide.h). The time runs from the source's
//     registration to the last texture; pack_load_timing.py times one process a run. Prints one
//     JSON object: the milliseconds, the textures, their bytes and a CRC-32 of those bytes in list
//     order, by which runs of one side over different sources are seen to give the same.
// embers-bench-pack-load check FOLDER LIST
//     Decodes every texture of the pack's folder with both sides and compares them: the same
//     size and components, the same pixels for the lossless formats, near ones for JPEG (the
//     decoders round differently), the same blocks for DDS. Prints the count checked and the
//     largest mean JPEG difference, or the first texture that differs and fails.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/PackSide.h"
#include "bench/RarInputs.h"

namespace {

// The largest mean difference, in levels, between two JPEG decoders' pixels that passes.
constexpr double jpegTolerance = 2.0;
// The DDS header before the first level: the magic and the 124-byte header.
constexpr size_t ddsHeaderBytes = 128;

bool parseSource(const char* text, PackSource& source) {
    const std::pair<const char*, PackSource> sources[] = {
        {"folder", PackSource::folder}, {"zip", PackSource::zip}, {"rar", PackSource::rar}};
    for (const auto& [name, kind] : sources) {
        if (std::strcmp(text, name) == 0) {
            source = kind;
            return true;
        }
    }
    return false;
}

std::vector<LoadedImage> loadAll(PackSide& side, const std::vector<std::string>& names,
                                 int threads) {
    std::vector<LoadedImage> images(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < names.size(); i = next++) {
            images[i] = side.load(names[i]);
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return images;
}

int timedRun(const char* sideName, PackSource source, const char* path, int threads,
             const std::vector<std::string>& names, const char* argv0) {
    const std::unique_ptr<PackSide> side =
        std::strcmp(sideName, "ours") == 0 ? oursSide() : physfsSide(argv0);
    const auto start = std::chrono::steady_clock::now();
    if (!side->open(source, path)) {
        std::fprintf(stderr, "embers-bench-pack-load: %s cannot open %s\n", sideName, path);
        return 1;
    }
    const std::vector<LoadedImage> images = loadAll(*side, names, threads);
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    uLong digest = crc32(0, Z_NULL, 0);
    uint64_t bytes = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].data == nullptr) {
            std::fprintf(stderr, "embers-bench-pack-load: %s does not load %s\n", sideName,
                         names[i].c_str());
            return 1;
        }
        digest = crc32(digest, images[i].data, static_cast<uInt>(images[i].size));
        bytes += images[i].size;
    }
    std::printf("{\"ms\": %.3f, \"textures\": %zu, \"bytes\": %llu, \"digest\": %lu}\n",
                elapsed.count(), images.size(), static_cast<unsigned long long>(bytes), digest);
    return 0;
}

// Row y from the top of an uncompressed image.
const uint8_t* rowFromTop(const LoadedImage& image, int y) {
    const int stored = image.bottomRowFirst ? image.height - 1 - y : y;
    return image.data + static_cast<size_t>(stored) * image.width * image.components;
}

// The mean difference per byte between two images of the same size and components.
double meanDifference(const LoadedImage& a, const LoadedImage& b) {
    const size_t rowBytes = static_cast<size_t>(a.width) * a.components;
    uint64_t total = 0;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* rowA = rowFromTop(a, y);
        const uint8_t* rowB = rowFromTop(b, y);
        for (size_t i = 0; i < rowBytes; ++i) {
            total += static_cast<uint64_t>(std::abs(rowA[i] - rowB[i]));
        }
    }
    return static_cast<double>(total) / static_cast<double>(rowBytes * a.height);
}

// Why the two sides' images of one texture disagree; "" when they agree.
std::string disagreement(const std::string& name, const LoadedImage& ours, const LoadedImage& peer,
                         double& jpegWorst) {
    if (ours.data == nullptr || peer.data == nullptr) {
        return ours.data == nullptr ? "ours does not load it" : "the peer does not load it";
    }
    if (ours.compressed || peer.compressed) {
        const bool same = ours.compressed && peer.compressed &&
                          peer.size == ddsHeaderBytes + ours.size &&
                          std::equal(ours.data, ours.data + ours.size, peer.data + ddsHeaderBytes);
        return same ? "" : "the DXT5 blocks differ";
    }
    if (ours.width != peer.width || ours.height != peer.height ||
        ours.components != peer.components) {
        return "size or components differ";
    }
    const double difference = meanDifference(ours, peer);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
        jpegWorst = std::max(jpegWorst, difference);
        return difference <= jpegTolerance
                   ? ""
                   : "the JPEG pixels differ by " + std::to_string(difference) + " on average";
    }
    return difference == 0 ? "" : "the pixels differ";
}

int check(const char* folder, const std::vector<std::string>& names, const char* argv0) {
    const std::unique_ptr<PackSide> ours = oursSide();
    const std::unique_ptr<PackSide> peer = physfsSide(argv0);
    if (!ours->open(PackSource::folder, folder) || !peer->open(PackSource::folder, folder)) {
        std::fprintf(stderr, "embers-bench-pack-load: cannot open %s\n", folder);
        return 1;
    }
    double jpegWorst = 0;
    for (const std::string& name : names) {
        const std::string why = disagreement(name, ours->load(name), peer->load(name), jpegWorst);
        if (!why.empty()) {
            std::fprintf(stderr, "embers-bench-pack-load: %s: %s\n", name.c_str(), why.c_str());
            return 1;
        }
    }
    std::printf("{\"checked\": %zu, \"jpeg_worst_mean_difference\": %.3f}\n", names.size(),
                jpegWorst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    PackSource source = PackSource::folder;
    if (argc == 4 && std::strcmp(argv[1], "check") == 0) {
        return check(argv[2], readRarListNames(argv[3]), argv[0]);
    }
    const int threads = argc == 6 ? std::atoi(argv[4]) : 0;
    if (argc != 6 || (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "physfs") != 0) ||
        !parseSource(argv[2], source) || threads < 1) {
        std::fprintf(stderr,
                     "usage: embers-bench-pack-load ours|physfs folder|zip|rar PATH THREADS LIST\n"
                     "       embers-bench-pack-load check FOLDER LIST\n");
        return 2;
    }
    const std::vector<std::string> names = readRarListNames(argv[5]);
    if (names.empty()) {
        std::fprintf(stderr, "embers-bench-pack-load: no textures in %s\n", argv[5]);
        return 1;
    }
    return timedRun(argv[1], source, argv[3], threads, names, argv[0]);
}
