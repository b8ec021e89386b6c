/*
 * Maps lower-cased extensions to the texture loaders that serve them. Additions hold the mutex
 * alone, while lookups share it and do not block one another. The built-in loaders go through the
 * same add as an application's own, so whichever comes first keeps the key.
 */
#include "textures/LoaderRegistry.h"

#include <cstring>

#include "resources/AsciiCase.h"
#include "resources/Errors.h"
#include "textures/BmpLoader.h"
#include "textures/DdsLoader.h"
#include "textures/JpegLoader.h"
#include "textures/KtxLoader.h"
#include "textures/PngLoader.h"
#include "textures/Texture.h"
#include "textures/TgaLoader.h"

namespace {

template <class Loader>
void addBuiltin(LoaderRegistry& registry, const char* extension) {
    // When add refuses the loader, this pointer still owns it and frees it on return.
    std::unique_ptr<TextureLoader> loader = std::make_unique<Loader>();
    registry.add(extension, loader);
}

}  // namespace

LoaderRegistry::LoaderRegistry() = default;
LoaderRegistry::~LoaderRegistry() = default;

bool LoaderRegistry::add(const char* extension, std::unique_ptr<TextureLoader>& loader) {
    if (extension == nullptr) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "(null): no extension given for the loader");
        return false;
    }
    // The terminating zero is not counted, so 127 characters is the longest extension taken.
    if (strlen(extension) >= maxExtensionLength) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "%.20s...: extension of %zu characters is too long for a loader", extension,
                     strlen(extension));
        return false;
    }
    const std::unique_lock<std::shared_mutex> lock(mutex);
    const std::string key = asciiLowered(extension);
    // Looked up before the move and under the same lock, because emplace may consume the loader
    // even when the key exists, and the caller is promised it back.
    if (loaders.count(key) != 0) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "%s: a loader is already registered for this extension", extension);
        return false;
    }
    loaders.emplace(key, std::move(loader));
    return true;
}

TextureLoader* LoaderRegistry::find(const std::string& key) const {
    const std::shared_lock<std::shared_mutex> lock(mutex);
    auto entry = loaders.find(key);
    return entry != loaders.end() ? entry->second.get() : nullptr;
}

void LoaderRegistry::addBuiltins() {
    // The mutex is not held here: each add locks it, and one thread cannot lock it twice.
    std::call_once(builtinsAdded, [this] {
        // A key the application took first is no failure of the load that registers the rest.
        const ReasonCheckpoint beforeRegistering;
        // One line per format, in this order: bmp, dds, jpg, jpeg (its own instance), ktx, ktx2
        // (its own instance), png, tga.
        addBuiltin<BmpLoader>(*this, "bmp");
        addBuiltin<DdsLoader>(*this, "dds");
        addBuiltin<JpegLoader>(*this, "jpg");
        addBuiltin<JpegLoader>(*this, "jpeg");
        addBuiltin<KtxLoader>(*this, "ktx");
        addBuiltin<KtxLoader>(*this, "ktx2");
        addBuiltin<PngLoader>(*this, "png");
        addBuiltin<TgaLoader>(*this, "tga");
        beforeRegistering.restore();
    });
}

LoaderRegistry& defaultLoaderRegistry() {
    // A local static is built once even when several threads make the first call together.
    static LoaderRegistry registry;
    return registry;
}
