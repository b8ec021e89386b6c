#include "textures/MipLevels.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"
#include "tools/inspect/Commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int imageUsage() {
    fprintf(stderr, "usage: embers-inspect image FILE [--raw OUT]\n");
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
        int64_t(kMaxTextureBytes), [&texture](int w, int h) {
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

void printSummary(const Texture& texture) {
    char format[16];
    if (texture.getFormat() < 0) {
        snprintf(format, sizeof format, "%d", texture.getFormat());
    } else {
        snprintf(format, sizeof format, "0x%04X", static_cast<unsigned>(texture.getFormat()));
    }
    printf("%d %d %d %s %d %s\n", texture.getWidth(), texture.getHeight(),
           texture.getNumComponents(), format, texture.getNumLevels(),
           texture.isCompressed() ? "compressed" : "plain");
}

}  // namespace

int inspectImage(int argc, char** argv) {
    const char* file = nullptr;
    const char* rawPath = nullptr;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--raw") == 0 && i + 1 < argc && rawPath == nullptr) {
            rawPath = argv[++i];
        } else if (argv[i][0] != '-' && file == nullptr) {
            file = argv[i];
        } else {
            return imageUsage();
        }
    }
    if (file == nullptr) {
        return imageUsage();
    }
    std::unique_ptr<Texture> texture(loadTextureImage(file));
    if (texture == nullptr) {
        return 1;
    }
    printSummary(*texture);
    if (rawPath != nullptr && !writeRaw(*texture, rawPath)) {
        fprintf(stderr, "embers-inspect: cannot write %s\n", rawPath);
        return 1;
    }
    return 0;
}
