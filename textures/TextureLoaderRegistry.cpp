#include "textures/TextureLoaderRegistry.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "resources/AsciiCase.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LookupBegun.h"
#include "resources/Paths.h"
#include "resources/Resources.h"
#include "textures/ImageFormats.h"
#include "textures/LoaderRegistry.h"
#include "textures/Texture.h"

namespace {

// The default registry as the functions here use it: once any lookup or image load has begun, the
// built-in loaders are in before anything else happens, so a loader registered from then on finds
// their extensions taken, as it would had the lookup registered them itself.
LoaderRegistry& registryAfterLookups() {
    LoaderRegistry& registry = defaultLoaderRegistry();
    if (resourceLookupHasBegun()) {
        registry.addBuiltins();
    }
    return registry;
}

// A file whose extension lies about its format (a PNG saved as .jpg) goes to the loader its first
// bytes name, unless a loader of that kind already refused it (.jpg and .jpeg have one each).
Texture* loadByContent(const LoaderRegistry& registry, FileData* file,
                       const TextureLoader* refusedBy) {
    const ImageFormatEntry* format =
        formatBySignature(file->pointerAt(0), static_cast<std::size_t>(file->getLength()));
    TextureLoader* loader = format != nullptr ? registry.find(format->loaderKey) : nullptr;
    if (loader == nullptr || (refusedBy != nullptr && typeid(*loader) == typeid(*refusedBy))) {
        return nullptr;
    }
    file->seek(0);
    return loader->load(file);
}

// The extension's loader, then the one the content names. The reason of a refusal that a second
// loader makes good is forgotten: the load succeeded.
Texture* decode(const LoaderRegistry& registry, FileData* file, const std::string& extension,
                const char* fileName) {
    const ReasonCheckpoint beforeLoading;
    TextureLoader* byExtension = registry.find(extension);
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
        texture = loadByContent(registry, file, byExtension);
    }
    if (texture != nullptr) {
        beforeLoading.restore();
    }
    return texture;
}

// Bytes from an archive come without a name; the loader's reasons then name them as asked.
void nameForReasons(FileData* file, const char* fileName) {
    if (file->fileName.empty()) {
        file->fileName = withSeparators(fileName, '\\');
    }
}

// A name without an extension is decoded by its first bytes, as a misnamed file is. A file that
// cannot be read (a directory) says why, as under any name; bytes of no known signature, or no
// file at all, keep the reason such a name has always had, and no message, as nothing was tried.
Texture* loadWithoutExtension(const LoaderRegistry& registry, const char* fileName) {
    const std::unique_ptr<FileData> file(loadResource(fileName));
    if (file != nullptr && !file->isOk()) {
        logMessage(LogStream::error, "Cannot load \"%s\"\n", fileName);
        return nullptr;
    }
    if (file == nullptr ||
        formatBySignature(file->pointerAt(0), static_cast<std::size_t>(file->getLength())) ==
            nullptr) {
        setLastError(embers::ErrorCode::invalidArgument, "%s: file has no extension", fileName);
        return nullptr;
    }
    nameForReasons(file.get(), fileName);
    const ReasonCheckpoint beforeLoading;
    Texture* texture = loadByContent(registry, file.get(), nullptr);
    if (texture == nullptr) {
        if (!beforeLoading.hasNewReason()) {
            setLastError(embers::ErrorCode::notAnArchive,
                         "%s: the loader its first bytes name refused it", fileName);
        }
        logMessage(LogStream::error, "No loader for %s !!!\n", fileName);
    }
    return texture;
}

}  // namespace

bool registerTextureLoader(const char* extension, TextureLoader* loader) {
    std::unique_ptr<TextureLoader> offered(loader);
    const bool taken = registryAfterLookups().add(extension, offered);
    // A loader the registry refused stays the caller's.
    static_cast<void>(offered.release());
    return taken;
}

void registerBuiltinTextureLoaders() {
    defaultLoaderRegistry().addBuiltins();
}

Texture* loadTextureImage(const char* fileName) {
    LoaderRegistry& registry = defaultLoaderRegistry();
    registry.addBuiltins();
    const char* dot = strrchr(fileName, '.');
    if (dot == nullptr) {
        return loadWithoutExtension(registry, fileName);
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
    nameForReasons(file, fileName);
    Texture* texture = decode(registry, file, asciiLowered(dot + 1), fileName);
    if (texture == nullptr) {
        logMessage(LogStream::error, "No loader for %s !!!\n", fileName);
    }
    delete file;
    return texture;
}
