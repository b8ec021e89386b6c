#include "textures/TextureLoaderRegistry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeinfo>

#include "resources/AsciiCase.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Paths.h"
#include "resources/Resources.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/KtxImage.h"
#include "textures/KtxLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TgaLoader.h"

namespace {

// Extensions of this length or more are refused rather than cut, so two long names never collide.
constexpr std::size_t maxExtensionLength = 128;

// Never destroyed: loaders live until the process ends, and may still be asked for during exit.
// Loads look loaders up under a shared lock while a registration takes it alone; a loader found
// stays valid after the lock is let go, since none is ever removed.
std::map<std::string, TextureLoader*>& textureLoaders() {
    static auto* loaders = new std::map<std::string, TextureLoader*>;
    return *loaders;
}

// Made on first use, like the map, so a registration from a static initialiser finds it.
std::shared_mutex& loadersMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

// The formats whose files say what they are in their first bytes, by the key of their loader. TGA
// has no signature of its own and is known by its extension alone.
struct Signature {
    const char* key;
    std::size_t length;
    const uint8_t* bytes;
};

constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t jpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t bmpSignature[] = {'B', 'M'};
constexpr uint8_t ddsSignature[] = {'D', 'D', 'S', ' '};

constexpr Signature signatures[] = {
    {"png", sizeof pngSignature, pngSignature},     {"jpg", sizeof jpegSignature, jpegSignature},
    {"bmp", sizeof bmpSignature, bmpSignature},     {"dds", sizeof ddsSignature, ddsSignature},
    {"ktx", sizeof ktx1Identifier, ktx1Identifier}, {"ktx2", sizeof ktx2Identifier, ktx2Identifier},
};

const Signature* signatureOf(const FileData& file) {
    for (const Signature& signature : signatures) {
        const uint8_t* start = file.pointerAt(0);
        if (file.getLength() >= static_cast<int>(signature.length) &&
            memcmp(start, signature.bytes, signature.length) == 0) {
            return &signature;
        }
    }
    return nullptr;
}

TextureLoader* registeredLoader(const std::string& key) {
    const std::shared_lock<std::shared_mutex> lock(loadersMutex());
    auto entry = textureLoaders().find(key);
    return entry != textureLoaders().end() ? entry->second : nullptr;
}

// A file whose extension lies about its format (a PNG saved as .jpg) goes to the loader its first
// bytes name, unless a loader of that kind already refused it (.jpg and .jpeg have one each).
Texture* loadByContent(FileData* file, const TextureLoader* refusedBy) {
    const Signature* signature = signatureOf(*file);
    TextureLoader* loader = signature != nullptr ? registeredLoader(signature->key) : nullptr;
    if (loader == nullptr || (refusedBy != nullptr && typeid(*loader) == typeid(*refusedBy))) {
        return nullptr;
    }
    file->seek(0);
    return loader->load(file);
}

// The extension's loader, then the one the content names. The reason of a refusal that a second
// loader makes good is forgotten: the load succeeded.
Texture* decode(FileData* file, const std::string& extension, const char* fileName) {
    const ReasonCheckpoint beforeLoading;
    TextureLoader* byExtension = registeredLoader(extension);
    Texture* texture = nullptr;
    if (byExtension != nullptr) {
        texture = byExtension->load(file);
        if (texture == nullptr && !beforeLoading.hasNewReason()) {
            // A loader that gives no reason says only that the bytes are none it reads.
            setLastError(embers::ErrorCode::notAnArchive, "%s: the loader for .%s refused it",
                         fileName, extension.c_str());
        }
    } else {
        setLastError(embers::ErrorCode::unsupported, "%s: no loader for extension .%s", fileName,
                     extension.c_str());
    }
    if (texture == nullptr) {
        texture = loadByContent(file, byExtension);
    }
    if (texture != nullptr) {
        beforeLoading.restore();
    }
    return texture;
}

// A built-in loader that the registry refuses (the application took its key first) is ours to free.
void registerBuiltin(const char* extension, TextureLoader* loader) {
    if (!registerTextureLoader(extension, loader)) {
        delete loader;
    }
}

// Every lookup registers the built-in loaders first, so a loader an application registers after
// any loadResource finds their keys taken. Set before main: this file is linked whenever the
// registry can be used at all.
const bool builtinsBeforeLookup = (setBeforeLookupHook(registerBuiltinTextureLoaders), true);

}  // namespace

bool registerTextureLoader(const char* extension, TextureLoader* loader) {
    if (extension == nullptr) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "(null): no extension given for the loader");
        return false;
    }
    if (strlen(extension) >= maxExtensionLength) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "%.20s...: extension of %zu characters is too long for a loader", extension,
                     strlen(extension));
        return false;
    }
    const std::unique_lock<std::shared_mutex> lock(loadersMutex());
    if (!textureLoaders().emplace(asciiLowered(extension), loader).second) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "%s: a loader is already registered for this extension", extension);
        return false;
    }
    return true;
}

void registerBuiltinTextureLoaders() {
    // Loads that start together on several threads wait here until the loaders are all in.
    static std::once_flag registered;
    std::call_once(registered, [] {
        // A key the application took first is no failure of the load that registers the rest.
        const ReasonCheckpoint beforeRegistering;
        // One line per format, in this order: bmp, dds, jpg, jpeg (its own instance), ktx, ktx2
        // (its own instance), png, tga.
        registerBuiltin("bmp", new BmpLoader);
        registerBuiltin("dds", new DdsLoader);
        registerBuiltin("jpg", new JpegLoader);
        registerBuiltin("jpeg", new JpegLoader);
        registerBuiltin("ktx", new KtxLoader);
        registerBuiltin("ktx2", new KtxLoader);
        registerBuiltin("png", new PngLoader);
        registerBuiltin("tga", new TgaLoader);
        beforeRegistering.restore();
    });
}

Texture* loadTextureImage(const char* fileName) {
    registerBuiltinTextureLoaders();
    const char* dot = strrchr(fileName, '.');
    if (dot == nullptr) {
        setLastError(embers::ErrorCode::invalidArgument, "%s: file has no extension", fileName);
        return nullptr;
    }
    if (strlen(dot) >= maxExtensionLength) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "%s: extension of %zu characters is too long", fileName, strlen(dot) - 1);
        return nullptr;
    }
    FileData* file = loadResource(fileName);
    if (file == nullptr || file->getLength() < 1) {
        // A file that could not be read has said why; one read whole may still hold nothing.
        if (file != nullptr && file->isOk() && file->getLength() == 0) {
            setLastError(embers::ErrorCode::truncated, "%s: file is empty", fileName);
        }
        logMessage(LogStream::error, "Cannot load \"%s\"\n", fileName);
        delete file;
        return nullptr;
    }
    // Bytes from an archive come without a name; the loader's reasons then name them as asked.
    if (file->fileName.empty()) {
        file->fileName = withSeparators(fileName, '\\');
    }
    Texture* texture = decode(file, asciiLowered(dot + 1), fileName);
    if (texture == nullptr) {
        logMessage(LogStream::error, "No loader for %s !!!\n", fileName);
    }
    delete file;
    return texture;
}
