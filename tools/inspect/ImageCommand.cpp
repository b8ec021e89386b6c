#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "resources/FileData.h"
#include "resources/Resources.h"
#include "textures/KtxLoader.h"
#include "textures/MipLevels.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"
#include "tools/inspect/Commands.h"

namespace {

int imageUsage() {
    fprintf(stderr, "usage: embers-inspect image FILE [--raw OUT] [--long]\n");
    return 2;
}

// The bytes getData holds: the pixel rows, or for compressed images every stored level.
std::size_t storedBytes(const Texture& texture) {
    if (!texture.isCompressed()) {
        std::size_t bytes = 0;
        checkedTextureSize(texture.getWidth(), texture.getHeight(), texture.getNumComponents(), 1,
                           &bytes);
        return texture.getData() == nullptr ? 0 : bytes;
    }
    const int64_t total = mipChainBytes(
        texture.getWidth(), texture.getHeight(), std::max(texture.getNumLevels(), 1),
        int64_t(maxTextureBytes), [&texture](int w, int h) {
            return CompressedTexture::levelSize(w, h, static_cast<GLenum>(texture.getFormat()));
        });
    return texture.getData() == nullptr ? 0 : static_cast<std::size_t>(total);
}

bool writeRaw(const Texture& texture, const char* path) {
    FILE* out = fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    const std::size_t bytes = storedBytes(texture);
    const bool written = fwrite(texture.getData(), 1, bytes, out) == bytes;
    return fclose(out) == 0 && written;
}

struct FormatText {
    char text[16];
};

FormatText formatText(const Texture& texture) {
    FormatText format;
    if (texture.getFormat() < 0) {
        snprintf(format.text, sizeof format.text, "%d", texture.getFormat());
    } else {
        snprintf(format.text, sizeof format.text, "0x%04X",
                 static_cast<unsigned>(texture.getFormat()));
    }
    return format;
}

// One line that scripts read: width height components format levels storage.
void printSummary(const Texture& texture) {
    printf("%d %d %d %s %d %s\n", texture.getWidth(), texture.getHeight(),
           texture.getNumComponents(), formatText(texture).text, texture.getNumLevels(),
           texture.isCompressed() ? "compressed" : "plain");
}

// The same fields, one named field a line, for people.
void printLongSummary(const Texture& texture) {
    printf("width: %d\nheight: %d\ncomponents: %d\nformat: %s\nlevels: %d\nstorage: %s\n",
           texture.getWidth(), texture.getHeight(), texture.getNumComponents(),
           formatText(texture).text, texture.getNumLevels(),
           texture.isCompressed() ? "compressed" : "plain");
}

// What a KTX file says beyond its texture: the container, the format by its Vulkan name, the
// supercompression and the orientation its key/value data gives.
void printKtxFields(const char* file) {
    const std::unique_ptr<FileData> data(loadResource(file));
    KtxDescription ktx;
    if (data == nullptr || !data->isOk() || !isKtxFile(*data) || !describeKtxFile(*data, &ktx)) {
        return;
    }
    printf("container: %s\ncontainer format: %s\nsupercompression: %s\norientation: %s\n",
           ktx.container.c_str(), ktx.format.c_str(), ktx.supercompression.c_str(),
           ktx.orientation.empty() ? "(none)" : ktx.orientation.c_str());
}

}  // namespace

int inspectImage(int argc, char** argv) {
    const char* file = nullptr;
    const char* rawPath = nullptr;
    bool longForm = false;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--raw") == 0 && i + 1 < argc && rawPath == nullptr) {
            rawPath = argv[++i];
        } else if (strcmp(argv[i], "--long") == 0 && !longForm) {
            longForm = true;
        } else if (argv[i][0] != '-' && file == nullptr) {
            file = argv[i];
        } else {
            return imageUsage();
        }
    }
    if (file == nullptr) {
        return imageUsage();
    }
    const ReasonCheckpoint beforeLoading;
    std::unique_ptr<Texture> texture(loadTextureImage(file));
    if (texture == nullptr) {
        printFailure(beforeLoading, std::string("cannot load ") + file);
        return 1;
    }
    if (longForm) {
        printLongSummary(*texture);
        printKtxFields(file);
    } else {
        printSummary(*texture);
    }
    if (rawPath != nullptr && !writeRaw(*texture, rawPath)) {
        fprintf(stderr, "embers-inspect: cannot write %s\n", rawPath);
        return 1;
    }
    return 0;
}
