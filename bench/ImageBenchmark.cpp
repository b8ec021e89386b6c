// The image loaders beside the peers, every decoder given the same file bytes already in memory.
// Ours is called as an application calls it: TextureLoader::load on a FileData, and decodeImage
// asked for 3 and for 4 components, whose rows come from the decoder's own conversion.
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
#include "embers/Image.h"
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

// The benchmarks that main registers hold references to these, so they must stay in the static
// table of imageCases and never in a temporary list.
struct Peer {
    const char* name;
    PeerDecoder decode;
    // The peer's pixels must equal ours: the same format decoded exactly, or the same library.
    bool samePixels;
};

// With an empty list of peers, as bmp_rle8 has, only our own loader is timed.
struct ImageCase {
    std::string name;
    std::string file;
    // A maker and not a loader, so that each run of timeOurs creates and owns a fresh one.
    TextureLoader* (*makeLoader)();
    std::vector<Peer> peers;
};

// Gives every loader class the one function type that makeLoader holds. The caller owns the
// result.
template <class Loader>
TextureLoader* make() {
    return new Loader;
}

// A file that cannot be opened gives an empty vector, just as an empty file does; main treats both
// as a missing input.
std::vector<uint8_t> readInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The spare byte keeps the malloc request above zero for empty input. It stays uninitialised and
// is left out of the size handed to FileData.
std::unique_ptr<FileData> inMemory(const std::vector<uint8_t>& bytes) {
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::make_unique<FileData>(copy, static_cast<int>(bytes.size()));
}

// Our rows run bottom first, the peers' top first.
bool sameImage(const Texture& ours, const PeerImage& peer) {
    // The row arithmetic below uses the peer's sizes for both buffers, so they must agree before a
    // byte is read.
    if (ours.getWidth() != peer.width || ours.getHeight() != peer.height ||
        ours.getNumComponents() != peer.components || peer.pixels == nullptr) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(peer.width) * peer.components;
    for (int y = 0; y < peer.height; ++y) {
        // With a height of 4, the peer's row 0 is compared with our row 3, and its row 3 with our
        // row 0. Both buffers are taken as tightly packed, with no padding between rows.
        const uint8_t* ourRow = ours.getData() + (peer.height - 1 - y) * rowBytes;
        if (std::memcmp(ourRow, peer.pixels.get() + y * rowBytes, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Loads once untimed, to measure the heap and compare the pixels, then times repeated loads with
// the same loader and the same FileData. A refused file or a mismatch ends the case before the
// timed loop begins.
void timeOurs(benchmark::State& state, const ImageCase& image, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<TextureLoader> loader(image.makeLoader());
    std::unique_ptr<FileData> file = inMemory(bytes);
    long long transient = 0;
    {
        // The loader and the file copy exist already, so they count in both the peak and the
        // current level and cancel out. With 10 MB held before, a peak of 17 MB and 14 MB held
        // afterwards, the transient figure is 3 MB.
        heap::PeakWatch watch;
        std::unique_ptr<Texture> texture(loader->load(file.get()));
        // Read while the texture is alive, so that its bytes are subtracted, and before the peers
        // decode, whose allocations would raise the peak.
        transient = watch.transientBytes();
        if (texture == nullptr || texture->getData() == nullptr) {
            state.SkipWithError("our loader refused the file");
            return;
        }
        for (const Peer& peer : image.peers) {
            // The flag is tested first, so a peer that need not match is not decoded here.
            if (peer.samePixels && !sameImage(*texture, peer.decode(bytes))) {
                state.SkipWithError("our pixels differ from the peer's");
                return;
            }
        }
    }
    for (auto _ : state) {
        // The load before this one, the untimed one included, may have moved the read position.
        // The rewind is part of the timed work.
        file->seek(0);
        std::unique_ptr<Texture> texture(loader->load(file.get()));
        // Keeps the compiler from dropping a load whose result is otherwise unused. The texture is
        // released at the end of each pass, so its release is timed too.
        benchmark::DoNotOptimize(texture->getData());
    }
    reportTransientHeap(state, transient);
}

// The trial decode turns a refusal into an error instead of a very fast time. As in timeOurs, each
// pass also pays for releasing its image; no heap figure is reported here.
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

// decodeImage of RGB files to RGB and to RGBA: the RGBA decode must give the RGB one's pixels with
// an opaque alpha, and is timed beside it.
struct ComponentCase {
    std::string name;
    std::string file;
    // The count asked of decodeImage; 4 also turns on the comparison with the RGB decode.
    int components;
};

bool rgbaOfRgb(const embers::Image& rgba, const embers::Image& rgb) {
    const embers::ByteView four = rgba.pixels();
    const embers::ByteView three = rgb.pixels();
    // Both must hold the same number of pixels: a 2 x 2 image has 16 and 12 bytes, 4 pixels each.
    // With the remainder test, the loop's last reads end inside both buffers.
    if (four.size / 4 != three.size / 3 || four.size % 4 != 0) {
        return false;
    }
    for (size_t i = 0, j = 0; i < four.size; i += 4, j += 3) {
        if (std::memcmp(four.data + i, three.data + j, 3) != 0 || four.data[i + 3] != 255) {
            return false;
        }
    }
    return true;
}

void timeDecodeImage(benchmark::State& state, const ComponentCase& image,
                     const std::vector<uint8_t>& bytes) {
    long long transient = 0;
    {
        heap::PeakWatch watch;
        embers::Result<embers::Image> decoded = embers::decodeImage(bytes, "", image.components);
        // Taken before the RGB decode below, which would change both the peak and the current
        // level.
        transient = watch.transientBytes();
        // For a case of 3 components this repeats the same decode, and only its success is
        // checked.
        const embers::Result<embers::Image> rgb = embers::decodeImage(bytes, "", 3);
        if (!decoded.ok() || !rgb.ok()) {
            state.SkipWithError("decodeImage refused the file");
            return;
        }
        if (image.components == 4 && !rgbaOfRgb(*decoded, *rgb)) {
            state.SkipWithError("the RGBA pixels are not the RGB ones with an opaque alpha");
            return;
        }
    }
    for (auto _ : state) {
        embers::Result<embers::Image> decoded = embers::decodeImage(bytes, "", image.components);
        // Dereferenced without a test, relying on the untimed decode of the same bytes having
        // succeeded.
        benchmark::DoNotOptimize(decoded->pixels().data);
    }
    reportTransientHeap(state, transient);
}

// Surfaces made for the GPU, not a photograph's containers.
bool isGpuSurface(const std::string& file) {
    // Matched by file name: a new surface input must be added here, or withPhotographs will also
    // make a case for a photographic version of it.
    return file == dxt5SurfaceFile || file == bc7SurfaceFile || file == bc7ZstdSurfaceFile;
}

// Every image case on the synthetic picture, and each but the GPU surfaces again on the
// photographic picture as NAME_photo.
template <typename Case>
std::vector<Case> withPhotographs(std::vector<Case> cases) {
    // Fixed before the loop because the vector grows inside it; otherwise the copies would be
    // copied in turn without end.
    const size_t synthetic = cases.size();
    for (size_t i = 0; i < synthetic; ++i) {
        if (isGpuSurface(cases[i].file)) {
            continue;
        }
        // A copy, since push_back may move the elements and leave a reference dangling.
        Case photo = cases[i];
        photo.name += "_photo";
        photo.file = photoInput(cases[i].file.c_str());
        cases.push_back(photo);
    }
    return cases;
}

// Built on the first call and kept until the program ends, because the registered benchmarks refer
// to its elements. stb_image is not held to our JPEG pixels, as JPEG decoders may round
// differently.
const std::vector<ImageCase>& imageCases() {
    static const std::vector<ImageCase> cases = withPhotographs<ImageCase>({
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

const std::vector<ComponentCase>& componentCases() {
    static const std::vector<ComponentCase> cases = withPhotographs<ComponentCase>({
        {"bmp24_rgb", bitmap24, 3},
        {"bmp24_rgba", bitmap24, 4},
        {"jpeg_q90_rgb", jpeg, 3},
        {"jpeg_q90_rgba", jpeg, 4},
    });
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    // Checked first, so that no transient heap figure comes from a counter that stands still.
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_images: the heap counter does not see allocations\n");
        return 1;
    }
    for (const ImageCase& image : imageCases()) {
        // Shared by the lambdas of our case and its peers: the bytes outlive this loop, and all of
        // them decode the same buffer.
        auto bytes = std::make_shared<std::vector<uint8_t>>(readInput(options.input(image.file)));
        if (bytes->empty()) {
            std::fprintf(stderr, "bench_images: %s is missing; run scripts/bench\n",
                         image.file.c_str());
            return 1;
        }
        // The case name follows the decoder's, giving pairs such as ours/png_rgba and
        // libpng/png_rgba.
        addCase(options, "ours/" + image.name,
                [&image, bytes](benchmark::State& state) { timeOurs(state, image, *bytes); });
        for (const Peer& peer : image.peers) {
            addCase(options, std::string(peer.name) + "/" + image.name,
                    [&peer, bytes](benchmark::State& state) { timePeer(state, peer, *bytes); });
        }
    }
    for (const ComponentCase& image : componentCases()) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(readInput(options.input(image.file)));
        if (bytes->empty()) {
            std::fprintf(stderr, "bench_images: %s is missing; run scripts/bench\n",
                         image.file.c_str());
            return 1;
        }
        addCase(options, "ours/" + image.name, [&image, bytes](benchmark::State& state) {
            timeDecodeImage(state, image, *bytes);
        });
    }
    return runCases(argc, argv);
}
