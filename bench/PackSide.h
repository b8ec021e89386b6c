#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One side of the texture pack's case: ours (the framework's sources and loaders) or the peer
// (PhysFS and stb_image), each reading a texture of the pack by name and decoding it into pixels
// in memory, as a game loading its textures does before it uploads them. Both give the image's
// own components (RGB for a JPEG, BMP or 24-bit TGA, RGBA for a PNG with alpha, a 32-bit TGA);
// a DDS file stays the DXT5 blocks it holds, as the GL upload takes them: ours parses the header
// and keeps every level, the peer (stb_image reads no DDS) keeps the file's bytes.

struct LoadedImage {
    int width = 0;
    int height = 0;
    int components = 0;
    // DXT blocks: data is the levels as stored (ours) or the whole file (the peer).
    bool compressed = false;
    // Ours keeps rows bottom first, as GL takes them; stb_image top first.
    bool bottomRowFirst = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Keeps data alive.
    std::shared_ptr<const void> owner;
};

enum class PackSource { folder, zip, rar };

class PackSide {
  public:
    virtual ~PackSide() = default;
    // Makes the pack readable from the folder or archive at path; false when it cannot.
    virtual bool open(PackSource source, const std::string& path) = 0;
    // The texture of that name, decoded; data is null when it does not load. May run on many
    // threads at once.
    virtual LoadedImage load(const std::string& name) = 0;
};

// addFolderSource, addZipSource or addRarSource, then loadTextureImage.
std::unique_ptr<PackSide> oursSide();
// PHYSFS_mount of the folder or the ZIP, PHYSFS_openRead and PHYSFS_readBytes into a buffer,
// then stbi_load_from_memory. PhysFS reads no RAR archive.
std::unique_ptr<PackSide> physfsSide(const char* argv0);
