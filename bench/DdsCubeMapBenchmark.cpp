// DDS cube maps of 128 bytes whose faces declare up to 1.5 GiB (tools/common/HeaderOnlyCubeMaps.h,
// the files the tests read), loaded as createCubeMapFromDds loads them, beside a whole cube map of
// 256 x 256 BGRA faces. Each must end quickly and allocate little, refused with a reason or
// completed with zeros; the heap column is everything the load held at once, its faces included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DdsLoader.h"
#include "textures/Texture.h"
#include "tools/common/HeaderOnlyCubeMaps.h"

namespace {

constexpr uint32_t wholeSide = 256;

struct CubeCase {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::unique_ptr<FileData> inMemory(const std::vector<uint8_t>& bytes) {
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::make_unique<FileData>(copy, static_cast<int>(bytes.size()));
}

// The faces, owned; none when the file was refused.
struct LoadedCube {
    bool ok = false;
    std::unique_ptr<Texture> face[6];
};

LoadedCube loadCube(FileData& file) {
    Texture* faces[6] = {};
    LoadedCube loaded;
    loaded.ok = DdsLoader().loadCubemap(&file, faces);
    for (int i = 0; i < 6; ++i) {
        loaded.face[i].reset(faces[i]);
    }
    return loaded;
}

// Its faces freed before the count is taken, so the peak is all the load held at once.
void timeCube(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FileData> file = inMemory(bytes);
    long long allocated = 0;
    {
        heap::PeakWatch watch;
        bool ok = false;
        // Emptied, so that a refusal that gives no reason shows.
        setLastError(embers::ErrorCode::none, "%s", "");
        {
            const LoadedCube loaded = loadCube(*file);
            ok = loaded.ok;
        }
        allocated = watch.transientBytes();
        if (!ok && getLastError()[0] == '\0') {
            state.SkipWithError("the cube map was refused without a reason");
            return;
        }
    }
    for (auto _ : state) {
        file->seek(0);
        const LoadedCube loaded = loadCube(*file);
        benchmark::DoNotOptimize(loaded.ok);
    }
    reportTransientHeap(state, allocated);
}

// The cases' names in the table's key: the generator's words, each run of spaces and commas one
// "_".
std::string caseName(const std::string& words) {
    std::string name;
    for (char c : words) {
        if (c == ' ' || c == ',') {
            if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        } else {
            name += c;
        }
    }
    return name;
}

std::vector<CubeCase> cubeCases() {
    std::vector<CubeCase> cases;
    for (const HeaderOnlyCubeMap& cube : headerOnlyCubeMaps()) {
        cases.push_back({"ours/dds_cube_" + caseName(cube.name), cube.bytes()});
    }
    // The plain baseline: a cube map whose file holds every face it declares.
    std::vector<uint8_t> whole = HeaderOnlyCubeMap{"", wholeSide, wholeSide, 1, nullptr}.bytes();
    whole.resize(whole.size() + 6 * std::size_t(wholeSide) * wholeSide * 4, 0x5A);
    cases.push_back({"ours/dds_cube_whole_256", whole});
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_dds_cube_maps: the heap counter does not see allocations\n");
        return 1;
    }
    static const std::vector<CubeCase> cases = cubeCases();
    for (const CubeCase& c : cases) {
        addCase(options, c.name, [&c](benchmark::State& state) { timeCube(state, c.bytes); });
    }
    return runCases(argc, argv);
}
