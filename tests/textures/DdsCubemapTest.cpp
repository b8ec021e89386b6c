/*
 * Builds DDS cube maps in memory and checks how DdsLoader::loadCubemap splits them into six
 * textures. A test fills a DdsFile from cubeHeader, adds the face data back to back, and loadCube
 * serialises it, runs the loader and takes ownership of the textures. The expected pixels or
 * blocks are then computed from the same data vector that went into the file. The rejection test
 * calls the loader directly, because it has to see what happens to the caller's own array.
 */
#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DdsBuilder.h"
#include "PngReference.h"
#include "textures/DdsLoader.h"

namespace {

// Leaves size, pixel format and data at their defaults, so each test must set them before loading.
// The faces argument is a mask of face bits that goes into caps2 beside the cube-map bit.
DdsFile cubeHeader(uint32_t faces) {
    DdsFile dds;
    dds.flags = 0x1007;
    dds.caps = ddsCapsTextureComplex;
    dds.caps2 = ddsCubeMap | faces;
    return dds;
}

// Owns the loaded faces by index; a null entry is a face the loader did not hand out.
struct LoadedFaces {
    bool ok = false;
    std::unique_ptr<Texture> face[6];
};

LoadedFaces loadCube(const DdsFile& dds) {
    std::unique_ptr<FileData> file = fileDataFrom(dds.bytes());
    // The array starts as null, so a slot the loader does not write becomes an empty pointer
    // instead of a garbage address that would be deleted later.
    Texture* faces[6] = {};
    LoadedFaces loaded;
    loaded.ok = DdsLoader().loadCubemap(file.get(), faces);
    for (int i = 0; i < 6; ++i) {
        loaded.face[i].reset(faces[i]);
    }
    return loaded;
}

// The size of one face is written out by hand, level by level, so that the test does not share its
// arithmetic with the loader. For 8 x 2 the rows take 24, 12 and 6 bytes, the last padded to 8,
// which gives 48 + 12 + 8 = 68.
struct UncompressedCube {
    const char* what;
    uint32_t width;
    uint32_t height;
    uint32_t mipMapCount;
    size_t faceBytes;  // every level of one face, rows padded to 4 bytes
};

// Each geometry walks the further levels differently: the height reaches 1 before the width,
// and a run of 1 x 1 levels is skipped as one.
const UncompressedCube uncompressedCubes[] = {
    {"3 x 2, 2 levels", 3, 2, 2, 2 * 12 + 1 * 4},
    {"8 x 2, 3 levels: 8 x 2, 4 x 1, 2 x 1", 8, 2, 3, 2 * 24 + 1 * 12 + 1 * 8},
    {"2 x 2, 5 levels: 2 x 2 and four of 1 x 1", 2, 2, 5, 2 * 8 + 4 * 4},
    {"1 x 1, no mip-map count", 1, 1, 0, 4},
};

// Six faces of 24 bits; each face's bytes start from its own value, so a face read from the
// wrong place shows.
TEST(DdsCubemap, UncompressedFacesFollowEachOtherPastTheirMipLevels) {
    for (const UncompressedCube& c : uncompressedCubes) {
        SCOPED_TRACE(c.what);
        DdsFile dds = cubeHeader(ddsAllFaces);
        dds.width = c.width;
        dds.height = c.height;
        dds.bitCount = 24;
        dds.mipMapCount = c.mipMapCount;
        // Rounds the row up to a multiple of 4: a width of 3 gives 9 and then 12 bytes, a width of
        // 1 gives 3 and then 4.
        const size_t rowBytes = (c.width * 3 + 3) / 4 * 4;
        std::vector<std::vector<uint8_t>> faceBytes;
        for (int i = 0; i < 6; ++i) {
            faceBytes.push_back(countingBytes(c.faceBytes, static_cast<uint8_t>(40 * i)));
            dds.data.insert(dds.data.end(), faceBytes.back().begin(), faceBytes.back().end());
        }
        LoadedFaces loaded = loadCube(dds);
        ASSERT_TRUE(loaded.ok);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(loaded.face[i], nullptr);
            EXPECT_EQ(loaded.face[i]->getNumComponents(), 3);
            const std::vector<uint8_t>& in = faceBytes[i];
            const std::vector<uint8_t> stored = rowsAsStored(*loaded.face[i]);
            for (size_t y = 0; y < c.height; ++y) {
                for (size_t x = 0; x < c.width; ++x) {
                    // The file offset counts padded rows, the texture offset tight ones. In the 3
                    // x 2 case pixel (1, 1) is at 12 + 3 = 15 in the file and at (3 + 1) * 3 = 12
                    // in the texture, and its red byte comes from 17 because the file stores blue
                    // first.
                    const size_t from = y * rowBytes + x * 3;
                    const size_t to = (y * c.width + x) * 3;
                    EXPECT_EQ(stored[to], in[from + 2]);
                    EXPECT_EQ(stored[to + 1], in[from + 1]);
                    EXPECT_EQ(stored[to + 2], in[from]);
                }
            }
        }
    }
}

// The expectations differ from those of the 2D load in two places: DXT1 with alpha reports 4
// components here instead of 3, and a mip-map count of 0 becomes 1 level instead of staying 0.
struct CompressedCube {
    const char* what;
    const char* fourCC;
    uint32_t pixelFlags;
    uint32_t mipMapCount;
    GLenum format;
    int components;
    int levels;
    size_t faceBytes;
};

// 8 x 8 faces: levels of 4, 1 and 1 blocks.
const CompressedCube compressedCubes[] = {
    {"DXT1, 3 levels", "DXT1", 0, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 3, 32 + 8 + 8},
    {"DXT1 with alpha has 4 components", "DXT1", ddsPixelAlpha, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
     4, 1, 32},
    {"DXT3", "DXT3", 0, 2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 2, 64 + 16},
    {"DXT5 without a mip-map count gets 1 level", "DXT5", 0, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4,
     1, 64},
};

TEST(DdsCubemap, CompressedFacesKeepTheirBlocks) {
    for (const CompressedCube& c : compressedCubes) {
        SCOPED_TRACE(c.what);
        DdsFile dds = cubeHeader(ddsAllFaces);
        dds.width = 8;
        dds.height = 8;
        dds.pixelFlags = ddsPixelFourCC | c.pixelFlags;
        dds.fourCC = c.fourCC;
        dds.mipMapCount = c.mipMapCount;
        // One run covers all six faces. The pattern repeats after 256 bytes, so a face size that
        // is a multiple of 256 would make neighbouring faces identical and hide a wrong offset.
        dds.data = countingBytes(6 * c.faceBytes);
        LoadedFaces loaded = loadCube(dds);
        ASSERT_TRUE(loaded.ok);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(loaded.face[i], nullptr);
            EXPECT_TRUE(loaded.face[i]->isCompressed());
            EXPECT_EQ(loaded.face[i]->getFormat(), static_cast<int>(c.format));
            EXPECT_EQ(loaded.face[i]->getNumComponents(), c.components);
            EXPECT_EQ(loaded.face[i]->getNumLevels(), c.levels);
            // The comparison spans all levels of the face, so the smaller levels must follow the
            // top one without a gap.
            auto faceStart = dds.data.begin() + i * c.faceBytes;
            EXPECT_TRUE(std::equal(faceStart, faceStart + c.faceBytes, loaded.face[i]->getData()));
        }
    }
}

// Absent faces take no space: the second stored face is -Y.
TEST(DdsCubemap, OnlyPositiveXAndNegativeYFillFacesZeroAndThree) {
    for (bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "DXT1" : "32-bit");
        // The face bits run upwards from 0x400 in array order: 0x2000 is three bits higher, hence
        // index 3.
        DdsFile dds = cubeHeader(ddsFacePositiveX | ddsFaceNegativeY);
        dds.width = 4;
        dds.height = 4;
        if (blocks) {
            dds.pixelFlags = ddsPixelFourCC;
            dds.fourCC = "DXT1";
        } else {
            dds.pixelFlags = ddsPixelAlpha;
            dds.bitCount = 32;
        }
        // A 4 x 4 face is one DXT1 block of 8 bytes, or 16 pixels of 4 bytes.
        const size_t faceBytes = blocks ? 8 : 64;
        // Holds just the two present faces; a loader that reserved room for the absent ones would
        // look for -Y beyond the end of the data.
        dds.data = countingBytes(2 * faceBytes);
        LoadedFaces loaded = loadCube(dds);
        ASSERT_TRUE(loaded.ok);
        for (int i : {1, 2, 4, 5}) {
            EXPECT_EQ(loaded.face[i], nullptr) << "face " << i;
        }
        ASSERT_NE(loaded.face[0], nullptr);
        ASSERT_NE(loaded.face[3], nullptr);
        if (blocks) {
            EXPECT_TRUE(std::equal(dds.data.begin() + faceBytes, dds.data.end(),
                                   loaded.face[3]->getData()));
        } else {
            // BGRA in the file; the first pixel of -Y comes right after the whole +X face.
            const uint8_t* pixel = loaded.face[3]->getData();
            EXPECT_EQ(pixel[0], dds.data[faceBytes + 2]);
            EXPECT_EQ(pixel[2], dds.data[faceBytes]);
            EXPECT_EQ(pixel[3], dds.data[faceBytes + 3]);
        }
    }
}

// On false the caller's array is left exactly as it was.
TEST(DdsCubemap, FilesThatAreNotReadableCubeMapsGiveFalse) {
    struct Case {
        const char* what;
        DdsFile dds;
    };
    std::vector<Case> cases;
    // A one-block DXT5 cube map from which the cases below are copied, so a refusal comes from the
    // fields a case changes.
    DdsFile valid = cubeHeader(ddsAllFaces);
    valid.width = 4;
    valid.height = 4;
    valid.pixelFlags = ddsPixelFourCC;
    valid.fourCC = "DXT5";
    valid.data = countingBytes(6 * 16);
    Case noCubeBit{"no cube-map bit", valid};
    // The six face bits stay set; they must not be enough without the cube-map bit.
    noCubeBit.dds.caps2 &= ~ddsCubeMap;
    cases.push_back(noCubeBit);
    Case noComplex{"caps without the complex bit", valid};
    noComplex.dds.caps = 0x1000;
    cases.push_back(noComplex);
    Case noCapsFlag{"header flags without caps", valid};
    // Clears the flag that declares the caps field present, while caps and caps2 keep their
    // cube-map values.
    noCapsFlag.dds.flags = 0x1006;
    cases.push_back(noCapsFlag);
    Case unknown{"unrecognised FourCC", valid};
    unknown.dds.fourCC = "DXT2";
    cases.push_back(unknown);
    Case huge{"faces larger than any texture", valid};
    // 65536 x 65536 is 2^32 pixels, and 16384 x 16384 blocks of 16 bytes are 2^32 bytes too, so
    // either product would wrap to 0 in 32 bits and pass for a tiny face.
    huge.dds.width = 65536;
    huge.dds.height = 65536;
    cases.push_back(huge);
    Case hugeRaw{"uncompressed faces larger than any texture", valid};
    hugeRaw.dds.pixelFlags = ddsPixelAlpha;
    hugeRaw.dds.width = 0x7FFFFFFF;
    cases.push_back(hugeRaw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FileData> file = fileDataFrom(c.dds.bytes());
        // Its address marks every slot, so even a null written by the loader shows. loadCube
        // cannot be used here: it would take ownership of this stack object and delete it.
        Texture sentinel;
        Texture* faces[6];
        std::fill(std::begin(faces), std::end(faces), &sentinel);
        EXPECT_FALSE(DdsLoader().loadCubemap(file.get(), faces));
        EXPECT_TRUE(std::all_of(std::begin(faces), std::end(faces),
                                [&](Texture* face) { return face == &sentinel; }));
    }
    // Four bytes are enough for the magic to be read, but the last one is wrong and no header
    // follows.
    std::unique_ptr<FileData> notDds = fileDataFrom({'D', 'D', 'S', '!'});
    Texture* faces[6] = {};
    EXPECT_FALSE(DdsLoader().loadCubemap(notDds.get(), faces));
}

}  // namespace
