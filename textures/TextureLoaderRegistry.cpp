#include "textures/TextureLoaderRegistry.h"

#include "resources/FileData.h"
#include "resources/Resources.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TgaLoader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Extensions of this length or more are refused rather than cut, so two long names never collide.
constexpr std::size_t kMaxExtensionLength = 128;

// Never destroyed: loaders live until the process ends, and may still be asked for during exit.
std::map<std::string, TextureLoader*>& textureLoaders() {
    static auto* loaders = new std::map<std::string, TextureLoader*>;
    return *loaders;
}

std::string lowerAscii(const char* text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// A built-in loader that the registry refuses (the application took its key first) is ours to free.
void registerBuiltin(const char* extension, TextureLoader* loader) {
    if (!registerTextureLoader(extension, loader)) {
        delete loader;
    }
}

}  // namespace

bool registerTextureLoader(const char* extension, TextureLoader* loader) {
    if (strlen(extension) >= kMaxExtensionLength) {
        return false;
    }
    return textureLoaders().emplace(lowerAscii(extension), loader).second;
}

void registerBuiltinTextureLoaders() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // One line per format, in this order: bmp, dds, jpg, jpeg (its own instance), png, tga.
    registerBuiltin("bmp", new BmpLoader);
    registerBuiltin("dds", new DdsLoader);
    registerBuiltin("jpg", new JpegLoader);
    registerBuiltin("jpeg", new JpegLoader);
    registerBuiltin("png", new PngLoader);
    registerBuiltin("tga", new TgaLoader);
    registered = true;
}

Texture* loadTextureImage(const char* fileName) {
    registerBuiltinTextureLoaders();
    const char* dot = strrchr(fileName, '.');
    if (dot == nullptr || strlen(dot) >= kMaxExtensionLength) {
        return nullptr;
    }
    FileData* file = loadResource(fileName);
    if (file == nullptr || file->getLength() < 1) {
        fprintf(stderr, "Cannot load \"%s\"\n", fileName);
        delete file;
        return nullptr;
    }
    Texture* texture = nullptr;
    auto entry = textureLoaders().find(lowerAscii(dot + 1));
    if (entry != textureLoaders().end()) {
        texture = entry->second->load(file);
    }
    if (texture == nullptr) {
        fprintf(stderr, "No loader for %s !!!\n", fileName);
    }
    delete file;
    return texture;
}
