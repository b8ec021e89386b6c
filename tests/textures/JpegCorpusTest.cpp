#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "support/TestFiles.h"
#include "textures/JpegLoader.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

std::string jpegCorpus() {
    return corpusDir() + "/images/jpeg";
}

// Files libjpeg cannot turn into RGB; djpeg converts them itself, the loader refuses them.
const char* const cmykFiles[] = {"pil_sample_cmyk.jpg"};

bool isCmyk(const std::string& name) {
    return std::find(std::begin(cmykFiles), std::end(cmykFiles), name) != std::end(cmykFiles);
}

std::vector<std::string> corpusJpegNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(jpegCorpus().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct LoadResult {
    std::unique_ptr<Texture> texture;
    std::string messages;
};

LoadResult loadJpeg(const std::string& path) {
    FileData file(path.c_str());
    LoadResult result;
    testing::internal::CaptureStderr();
    result.texture.reset(JpegLoader().load(&file));
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

// Same library, same default decompression parameters: the pixels must be identical, grey files
// widened to equal R, G and B, and the loader's rows bottom first.
TEST(JpegCorpus, EveryColourAndGreyFileEqualsDjpeg) {
    std::vector<std::string> names = corpusJpegNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        if (isCmyk(name)) {
            continue;
        }
        SCOPED_TRACE(name);
        const std::string path = jpegCorpus() + "/" + name;
        ReferenceImage reference = djpegDecode(path);
        ASSERT_TRUE(reference.ok) << reference.error;
        LoadResult loaded = loadJpeg(path);
        ASSERT_NE(loaded.texture, nullptr);
        EXPECT_EQ(loaded.texture->getWidth(), reference.width);
        EXPECT_EQ(loaded.texture->getHeight(), reference.height);
        EXPECT_EQ(loaded.texture->getNumComponents(), 3);
        EXPECT_TRUE(rowsTopFirst(*loaded.texture) == reference.pixels);
    }
}

TEST(JpegCorpus, CmykFileGivesNullSilently) {
    for (const char* name : cmykFiles) {
        SCOPED_TRACE(name);
        LoadResult loaded = loadJpeg(jpegCorpus() + "/" + name);
        EXPECT_EQ(loaded.texture, nullptr);
        EXPECT_EQ(loaded.messages, "");
    }
}

// libjpeg completes the cut-off data with the end-of-image marker the source supplies and still
// delivers every scanline of the size the frame header declares (Pillow reads that size without
// libjpeg). The pixels themselves are compared with djpeg above.
TEST(JpegCorpus, TruncatedFileGivesTextureOfDeclaredSize) {
    const std::string path = jpegCorpus() + "/truncated_jpeg.jpg";
    ReferenceImage declared = pillowDecode(path, "size");
    ASSERT_TRUE(declared.ok) << declared.error;
    LoadResult loaded = loadJpeg(path);
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(loaded.texture->getWidth(), declared.width);
    EXPECT_EQ(loaded.texture->getHeight(), declared.height);
}

// Through the registry: both extensions, in any case, reach a JPEG loader.
TEST(JpegCorpus, JpgAndJpegNamesLoadThroughTheRegistry) {
    const std::vector<uint8_t> bytes = readFileBytes(jpegCorpus() + "/hopper.jpg");
    ReferenceImage reference = djpegDecode(jpegCorpus() + "/hopper.jpg");
    ASSERT_TRUE(reference.ok) << reference.error;
    TempDir dir;
    for (const char* name : {"copy.jpg", "copy.jpeg", "COPY.JPEG"}) {
        SCOPED_TRACE(name);
        writeFileBytes(dir.file(name), bytes);
        std::unique_ptr<Texture> texture(loadTextureImage(dir.file(name).c_str()));
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(rowsTopFirst(*texture) == reference.pixels);
    }
}

}  // namespace
