#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class TextureLoader;

// Extensions of this length or more are refused rather than cut, so two long names never collide.
constexpr std::size_t maxExtensionLength = 128;

// Extensions, lower-cased and without their dot, mapped to the loaders that decode their files;
// the registry owns every loader it took. Any number of threads may add and find at once: a find
// sees the loaders added before it or after it, never half of an addition.
class LoaderRegistry {
  public:
    LoaderRegistry();
    ~LoaderRegistry();
    LoaderRegistry(const LoaderRegistry&) = delete;
    LoaderRegistry& operator=(const LoaderRegistry&) = delete;

    // Takes the loader for the extension (which loader is left null), or gives false with a reason
    // (loader left as it was) when the extension is null, 128 characters or longer, or taken.
    bool add(const char* extension, std::unique_ptr<TextureLoader>& loader);

    // The loader for a lower-cased key, or null. It stays valid for the registry's life: nothing
    // is ever removed.
    TextureLoader* find(const std::string& key) const;

    // Adds the framework's own loaders on the first call, leaving alone any key already taken;
    // later calls, and calls on other threads meanwhile, wait for the first and do nothing.
    void addBuiltins();

  private:
    mutable std::shared_mutex mutex;
    std::map<std::string, std::unique_ptr<TextureLoader>> loaders;
    std::once_flag builtinsAdded;
};

// The registry behind registerTextureLoader and loadTextureImage, made on first use.
LoaderRegistry& defaultLoaderRegistry();
