// Broken DX10 and BC4/BC5 FourCC files: each gives null from load and false from loadCubemap, with
// its reason, and without allocating more than the file holds. The allocation check watches every
// malloc of the loading thread (operator new comes through it too) while the loader runs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "DdsBuilder.h"
#include "PngReference.h"
#include "resources/Errors.h"
#include "support/TestFiles.h"
#include "textures/DdsLoader.h"

namespace {

// One damaged file with the exact text the loader must leave in getLastError(). The whole message
// is compared, so the "DDS file: " prefix belongs to the reason.
struct BrokenCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of a dump of its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the description by value, so one header can be written out with several data lengths.
// dataBytes is what the file really holds, whatever its header promises, and that gap makes the
// truncated cases.
std::vector<uint8_t> bytesOf(DdsFile dds, size_t dataBytes) {
    dds.data = countingBytes(dataBytes);
    return dds.bytes();
}

// Sets all three fields together: leaving out miscFlag clears it, so a cube map has to pass its
// flag here.
DdsFile withFields(DdsFile dds, uint32_t dimension, uint32_t arraySize, uint32_t miscFlag = 0) {
    dds.resourceDimension = dimension;
    dds.arraySize = arraySize;
    dds.miscFlag = miscFlag;
    return dds;
}

DdsFile fourCC(const char* code, uint32_t width, uint32_t height, uint32_t mipMapCount = 0) {
    DdsFile dds;
    dds.width = width;
    dds.height = height;
    dds.mipMapCount = mipMapCount;
    dds.pixelFlags = ddsPixelFourCC;
    dds.fourCC = code;
    return dds;
}

std::vector<BrokenCase> brokenCases() {
    // BC4 of 64 x 64 in 7 levels: 2048, 512, 128, 32, 8, 8 and 8 bytes.
    const DdsFile chain = dx10Dds(80, 64, 64, 7);
    // A 4 x 4 BC1 face is one block of 8 bytes, so six faces need 48. With 3 * 8 bytes the faces
    // +X, -X and +Y are complete and -Y is the first one missing.
    const DdsFile cube = withFields(dx10Dds(71, 4, 4), 3, 1, ddsMiscTextureCube);
    // Magic and header take 128 bytes and the DX10 header 20 more; the resize keeps 12 of those
    // 20, so the cut falls inside the DX10 header.
    std::vector<uint8_t> cutHeader = bytesOf(dx10Dds(98, 4, 4), 0);
    cutHeader.resize(128 + 12);
    // In the BC4 chain levels 0 to 2 take 2688 bytes, so 31 more leave level 3 one byte short of
    // its 32. The whole chain is 2744 bytes, and one less cuts level 6. Where a count or a shape
    // is wrong, as with 4 levels for 4 x 4 (which halves to 2 and 1, three in all), the data is
    // long enough that truncation is not the reason.
    return {
        {"truncated in level 3", bytesOf(chain, 2048 + 512 + 128 + 31),
         "DDS file: truncated in level 3"},
        {"truncated in the last level", bytesOf(chain, 2744 - 1), "DDS file: truncated in level 6"},
        {"no data for a huge image", bytesOf(dx10Dds(98, 8192, 8192, 14), 64),
         "DDS file: truncated in level 0"},
        {"DX10 header cut short", cutHeader, "DDS file: truncated in the DX10 header"},
        {"unknown DXGI code 2 (R32G32B32A32_FLOAT)", bytesOf(dx10Dds(2, 4, 4), 256),
         "DDS file: DXGI format 2 is not supported"},
        {"unknown DXGI code 1000", bytesOf(dx10Dds(1000, 4, 4), 256),
         "DDS file: DXGI format 1000 is not supported"},
        {"array size 2", bytesOf(withFields(dx10Dds(98, 4, 4), 3, 2), 64),
         "DDS file: array textures are not supported"},
        {"array of two cube maps", bytesOf(withFields(dx10Dds(71, 4, 4), 3, 2, 4), 2 * 6 * 8),
         "DDS file: array textures are not supported"},
        {"cube map with three faces of data", bytesOf(cube, 3 * 8),
         "DDS file: truncated in level 0 of face -Y"},
        {"cube map with no data", bytesOf(cube, 0), "DDS file: truncated in level 0 of face +X"},
        {"volume texture", bytesOf(withFields(dx10Dds(98, 4, 4), 4, 1), 256),
         "DDS file: volume textures are not supported"},
        {"resource dimension 9", bytesOf(withFields(dx10Dds(98, 4, 4), 9, 1), 64),
         "DDS file: resource dimension 9 is not supported"},
        {"65536 x 65536", bytesOf(dx10Dds(71, 65536, 65536), 64),
         "DDS file: texture of 65536 × 65536 exceeds the size limit"},
        {"plain pixels beyond the byte limit", bytesOf(dx10Dds(28, 16384, 16384), 64),
         "DDS file: texture of 16384 × 16384 exceeds the size limit"},
        {"width 0", bytesOf(dx10Dds(98, 0, 4), 64), "DDS file: texture of 0 × 4 has no pixels"},
        {"more levels than the sides have", bytesOf(dx10Dds(98, 4, 4, 4), 4 * 16),
         "DDS file: 4 mip levels, but a 4 × 4 texture has at most 3"},
        {"billions of levels", bytesOf(dx10Dds(98, 4, 4, 0xFFFFFFFF), 64),
         "DDS file: 4294967295 mip levels, but a 4 × 4 texture has at most 3"},
        {"BC5U FourCC cut short", bytesOf(fourCC("BC5U", 8, 8), 63),
         "DDS file: truncated in level 0"},
        {"unknown FourCC", bytesOf(fourCC("ATI3", 4, 4), 16),
         "DDS file: FourCC 'ATI3' is not supported"},
    };
}

// The parameterized tests run under the instantiated name Dds/BrokenDx10File, which keeps them
// apart from the plain tests of the same name at the end.
class BrokenDx10File : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDx10File, GivesNullWithItsReasonAndNoUnbackedAllocation) {
    const BrokenCase& c = GetParam();
    std::unique_ptr<FileData> file = fileDataFrom(c.file);
    std::unique_ptr<Texture> texture;
    // Replaces the message of the case before, so a load that sets no reason cannot pass on an old
    // one.
    setLastError("%s", "");
    // The file's bytes are already in memory here, so the probe measures the loader's own
    // allocations and not the test's copy.
    const size_t largest =
        largestAllocationDuring([&] { texture.reset(DdsLoader().load(file.get())); });
    EXPECT_EQ(texture, nullptr);
    EXPECT_STREQ(getLastError(), c.reason);
    // The bound is the file's full size, headers included. The 8192 x 8192 BC7 case promises 64
    // MiB for level 0 but holds 64 bytes of data, so a buffer sized from the header would exceed
    // it at once.
    EXPECT_LE(largest, c.file.size());
}

// A refused cube map leaves the caller's array as it was.
TEST_P(BrokenDx10File, IsRefusedAsCubeMapLeavingTheFacesUntouched) {
    const BrokenCase& c = GetParam();
    std::unique_ptr<FileData> file = fileDataFrom(c.file);
    Texture marker;
    // The entries are non-null, so clearing them shows as clearly as replacing them does.
    Texture* faces[6] = {&marker, &marker, &marker, &marker, &marker, &marker};
    // Starts as true so that only the loader's own answer can turn it false.
    bool ok = true;
    const size_t largest =
        largestAllocationDuring([&] { ok = DdsLoader().loadCubemap(file.get(), faces); });
    EXPECT_FALSE(ok);
    for (Texture* face : faces) {
        EXPECT_EQ(face, &marker);
    }
    EXPECT_LE(largest, c.file.size());
}

INSTANTIATE_TEST_SUITE_P(Dds, BrokenDx10File, ::testing::ValuesIn(brokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) {
                             // GoogleTest refuses spaces and punctuation in parameter names, so
                             // only letters and digits stay: "array size 2" becomes "arraysize2".
                             // Two cases must still differ after that, since duplicate names are
                             // refused as well.
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

// The probe itself: a load that succeeds allocates its blocks, so the probe sees them.
TEST(BrokenDx10File, ProbeSeesTheAllocationOfAReadFile) {
    if (!allocationProbeWorks()) {
        GTEST_SKIP() << "the sanitizer runtime owns malloc";
    }
    DdsFile dds = dx10Dds(98, 64, 64);
    // BC7 stores 16 bytes for 16 texels, so 64 x 64 texels are 4096 bytes.
    dds.data = countingBytes(64 * 64);
    std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
    std::unique_ptr<Texture> texture;
    const size_t largest =
        largestAllocationDuring([&] { texture.reset(DdsLoader().load(file.get())); });
    ASSERT_NE(texture, nullptr);
    // Equality, not a bound: a probe that saw nothing would pass the upper limits of the other
    // tests but fails here.
    EXPECT_EQ(largest, 64u * 64u);
}

// Reasons name the file as it was opened, without its folders.
TEST(BrokenDx10File, ReasonNamesTheFile) {
    TempDir dir;
    const std::string path = dir.file("broken.dds");
    // One BC7 block needs 16 bytes, so 8 cut level 0 short.
    writeFileBytes(path, bytesOf(dx10Dds(99, 4, 4), 8));
    // Opened by path, unlike the files of the other tests, so there is a name to put in front of
    // the reason.
    FileData file(path.c_str());
    ASSERT_TRUE(file.isOk());
    EXPECT_EQ(std::unique_ptr<Texture>(DdsLoader().load(&file)), nullptr);
    EXPECT_STREQ(getLastError(), "broken.dds: truncated in level 0");
}

}  // namespace
