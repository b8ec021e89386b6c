// The image loaders beside the peers, every decoder given the same file bytes already in memory.
// Ours is called as an application calls it: TextureLoader::load on a FileData.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "bench/PeerDecoders.h"
#include "resources/FileData.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/KtxLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TgaLoader.h"

namespace {

using PeerDecoder = PeerImage (*)(const std::vector<uint8_t>&);

struct Peer {
    const char* name;
    PeerDecoder decode;
    // The peer's pixels must equal ours: the same format decoded exactly, or the same library.
    bool samePixels;
};

struct ImageCase {
    std::string name;
    std::string file;
    TextureLoader* (*makeLoader)();
    std::vector<Peer> peers;
};

template <class Loader>
TextureLoader* make() {
    return new Loader;
}

std::vector<uint8_t> readInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::unique_ptr<FileData> inMemory(const std::vector<uint8_t>& bytes) {
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::make_unique<FileData>(copy, static_cast<int>(bytes.size()));
}

// Our rows run bottom first, the peers' top first.
bool sameImage(const Texture& ours, const PeerImage& peer) {
    if (ours.getWidth() != peer.width || ours.getHeight() != peer.height ||
        ours.getNumComponents() != peer.components || peer.pixels == nullptr) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(peer.width) * peer.components;
    for (int y = 0; y < peer.height; ++y) {
        const uint8_t* ourRow = ours.getData() + (peer.height - 1 - y) * rowBytes;
        if (std::memcmp(ourRow, peer.pixels.get() + y * rowBytes, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

void timeOurs(benchmark::State& state, const ImageCase& image, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<TextureLoader> loader(image.makeLoader());
    std::unique_ptr<FileData> file = inMemory(bytes);
    long long transient = 0;
    {
        heap::PeakWatch watch;
        std::unique_ptr<Texture> texture(loader->load(file.get()));
        transient = watch.transientBytes();
        if (texture == nullptr || texture->getData() == nullptr) {
            state.SkipWithError("our loader refused the file");
            return;
        }
        for (const Peer& peer : image.peers) {
            if (peer.samePixels && !sameImage(*texture, peer.decode(bytes))) {
                state.SkipWithError("our pixels differ from the peer's");
                return;
            }
        }
    }
    for (auto _ : state) {
        file->seek(0);
        std::unique_ptr<Texture> texture(loader->load(file.get()));
        benchmark::DoNotOptimize(texture->getData());
    }
    reportTransientHeap(state, transient);
}

void timePeer(benchmark::State& state, const Peer& peer, const std::vector<uint8_t>& bytes) {
    if (peer.decode(bytes).pixels == nullptr) {
        state.SkipWithError("the peer refused the file");
        return;
    }
    for (auto _ : state) {
        PeerImage image = peer.decode(bytes);
        benchmark::DoNotOptimize(image.pixels.get());
    }
}

// Surfaces made for the GPU, not a photograph's containers.
bool isGpuSurface(const std::string& file) {
    return file == dxt5SurfaceFile || file == bc7SurfaceFile || file == bc7ZstdSurfaceFile;
}

// Every image case on the synthetic picture, and each but the GPU surfaces again on the
// photographic picture as NAME_photo.
std::vector<ImageCase> withPhotographs(std::vector<ImageCase> cases) {
    const size_t synthetic = cases.size();
    for (size_t i = 0; i < synthetic; ++i) {
        if (isGpuSurface(cases[i].file)) {
            continue;
        }
        ImageCase photo = cases[i];
        photo.name += "_photo";
        photo.file = photoInput(cases[i].file.c_str());
        cases.push_back(photo);
    }
    return cases;
}

const std::vector<ImageCase>& imageCases() {
    static const std::vector<ImageCase> cases = withPhotographs({
        {"bmp24", bitmap24, make<BmpLoader>, {{"stb_image", decodeWithStbImage, true}}},
        {"bmp_rle8", rle8BitmapFile, make<BmpLoader>, {}},
        {"tga_rle32", targaRle32, make<TgaLoader>, {{"stb_image", decodeWithStbImage, true}}},
        {"jpeg_q90",
         jpeg,
         make<JpegLoader>,
         {{"libjpeg-turbo", decodeWithLibjpeg, true}, {"stb_image", decodeWithStbImage, false}}},
        {"png_rgba",
         png,
         make<PngLoader>,
         {{"libpng", decodeWithLibpng, true}, {"libspng", decodeWithLibspng, true}}},
        {"dds_dxt5", dxt5SurfaceFile, make<DdsLoader>, {{"copy", copyBytes, false}}},
        {"ktx2_bc7", bc7SurfaceFile, make<KtxLoader>, {{"copy", copyBytes, false}}},
        {"ktx2_bc7_zstd",
         bc7ZstdSurfaceFile,
         make<KtxLoader>,
         {{"libzstd", decompressKtx2Levels, false}}},
    });
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_images: the heap counter does not see allocations\n");
        return 1;
    }
    for (const ImageCase& image : imageCases()) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(readInput(options.input(image.file)));
        if (bytes->empty()) {
            std::fprintf(stderr, "bench_images: %s is missing; run scripts/bench\n",
                         image.file.c_str());
            return 1;
        }
        addCase(options, "ours/" + image.name,
                [&image, bytes](benchmark::State& state) { timeOurs(state, image, *bytes); });
        for (const Peer& peer : image.peers) {
            addCase(options, std::string(peer.name) + "/" + image.name,
                    [&peer, bytes](benchmark::State& state) { timePeer(state, peer, *bytes); });
        }
    }
    return runCases(argc, argv);
}
