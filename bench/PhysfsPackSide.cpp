/*
 * Reads textures through PhysFS and decodes them with stb_image behind the PackSide interface. The
 * object's lifetime brackets PhysFS's process-wide state, and open must mount a pack before load
 * can find its files. load fetches a whole file with readWhole, then passes DDS bytes on untouched
 * or decodes the rest. Each image owns its buffer, so it can outlive the side that loaded it.
 */
#include <physfs.h>
#include <stb_image.h>

#include <cstdlib>

#include "bench/PackSide.h"

namespace {

bool endsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The file's bytes in a malloc'ed buffer, as a program hands them to a decoder: no clearing first.
std::shared_ptr<uint8_t> readWhole(const std::string& name, size_t& size) {
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (file == nullptr) {
        return nullptr;
    }
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    std::shared_ptr<uint8_t> bytes(
        length > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length))) : nullptr,
        std::free);
    // An empty file or an unknown length (-1) leaves bytes null, which skips the read. A short
    // read also counts as failure, and the file is closed in every case.
    const bool read =
        bytes != nullptr &&
        PHYSFS_readBytes(file, bytes.get(), static_cast<PHYSFS_uint64>(length)) == length;
    PHYSFS_close(file);
    size = static_cast<size_t>(length);
    return read ? bytes : nullptr;
}

class PhysfsSide : public PackSide {
  public:
    explicit PhysfsSide(const char* argv0) : started(PHYSFS_init(argv0) != 0) {}
    ~PhysfsSide() override {
        if (started) {
            PHYSFS_deinit();
        }
    }
    // A copy would shut PhysFS down a second time in its destructor.
    PhysfsSide(const PhysfsSide&) = delete;
    PhysfsSide& operator=(const PhysfsSide&) = delete;

    bool open(PackSource source, const std::string& path) override {
        // RAR is refused before PhysFS is asked. The null mount point means the root of the
        // virtual tree, and 1 appends the pack to the search path.
        return started && source != PackSource::rar && PHYSFS_mount(path.c_str(), nullptr, 1) != 0;
    }

    LoadedImage load(const std::string& name) override {
        LoadedImage image;
        size_t size = 0;
        std::shared_ptr<uint8_t> file = readWhole(name, size);
        if (file == nullptr) {
            return image;
        }
        if (endsWith(name, ".dds")) {
            image.compressed = true;
            image.data = file.get();
            image.size = size;
            // Moving comes last because it empties file; data keeps pointing into the same buffer.
            image.owner = std::move(file);
            return image;
        }
        stbi_uc* pixels = stbi_load_from_memory(file.get(), static_cast<int>(size), &image.width,
                                                &image.height, &image.components, 0);
        if (pixels == nullptr) {
            // A fresh image, so no size written during a failed decode reaches the caller.
            return LoadedImage{};
        }
        image.data = pixels;
        image.size = static_cast<size_t>(image.width) * image.height * image.components;
        image.owner = std::shared_ptr<const void>(pixels, stbi_image_free);
        return image;
    }

  private:
    bool started;
};

}  // namespace

std::unique_ptr<PackSide> physfsSide(const char* argv0) {
    return std::make_unique<PhysfsSide>(argv0);
}
