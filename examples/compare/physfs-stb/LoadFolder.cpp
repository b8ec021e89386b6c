// load-folder FOLDER NAME: decodes the image NAME in a folder, with PhysFS and stb_image.
#include <physfs.h>
#include <stb_image.h>

#include <cstdio>
#include <vector>

namespace {

// Reads the whole file through PhysFS into a buffer, which stb_image then decodes from memory.
// PhysFS failures leave through physfsFailure, which fetches the error text before PHYSFS_deinit
// ends the library.
int physfsFailure(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    PHYSFS_deinit();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: load-folder FOLDER NAME\n");
        return 2;
    }
    if (!PHYSFS_init(argv[0]) || !PHYSFS_mount(argv[1], nullptr, 1)) {
        return physfsFailure(argv[1]);
    }
    PHYSFS_File* file = PHYSFS_openRead(argv[2]);
    if (file == nullptr) {
        return physfsFailure(argv[2]);
    }
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    // PHYSFS_fileLength gives -1 for a size it cannot tell; the buffer is then empty and the next
    // line fails without reading.
    std::vector<unsigned char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    // A short read fails too: 10 bytes got of a length of 12 are not equal.
    const bool read = length >= 0 && PHYSFS_readBytes(file, bytes.data(), bytes.size()) == length;
    PHYSFS_close(file);
    if (!read) {
        return physfsFailure(argv[2]);
    }
    int width = 0;
    int height = 0;
    int components = 0;
    // The last argument, 0, keeps the file's own component count, so components also describes the
    // pixels returned.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                  &width, &height, &components, 0);
    if (pixels == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[2], stbi_failure_reason());
        PHYSFS_deinit();
        return 1;
    }
    std::printf("%s: %d x %d, %d components\n", argv[2], width, height, components);
    stbi_image_free(pixels);
    PHYSFS_deinit();
    return 0;
}
