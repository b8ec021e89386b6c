// report-failure ARCHIVE NAME...: tries to decode each image NAME of a ZIP archive and tells the
// user why one cannot be had, with PhysFS's error code and stb_image's reason.
#include <physfs.h>
#include <stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a user is told of a PhysFS failure: its code, in PhysFS's words.
std::string physfsReason() {
    const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    switch (code) {
        case PHYSFS_ERR_NOT_FOUND:
            return "not in the archive";
        case PHYSFS_ERR_CORRUPT:
        case PHYSFS_ERR_PAST_EOF:
            return std::string("the archive is damaged (") + PHYSFS_getErrorByCode(code) + ")";
        default:
            return PHYSFS_getErrorByCode(code);
    }
}

// The reason NAME cannot be decoded, or "" when it can.
std::string whyNot(const char* name) {
    PHYSFS_File* file = PHYSFS_openRead(name);
    if (file == nullptr) {
        return physfsReason();
    }
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    std::vector<unsigned char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
    const bool read = length >= 0 && PHYSFS_readBytes(file, bytes.data(), bytes.size()) == length;
    PHYSFS_close(file);
    if (!read) {
        return physfsReason();
    }
    int width = 0;
    int height = 0;
    int components = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                  &width, &height, &components, 0);
    if (pixels == nullptr) {
        return std::string("not decoded: ") + stbi_failure_reason();
    }
    stbi_image_free(pixels);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: report-failure ARCHIVE NAME...\n");
        return 2;
    }
    if (!PHYSFS_init(argv[0]) || !PHYSFS_mount(argv[1], nullptr, 1)) {
        std::printf("%s: cannot be mounted: %s\n", argv[1], physfsReason().c_str());
        PHYSFS_deinit();
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string reason = whyNot(argv[i]);
        std::printf("%s: %s\n", argv[i], reason.empty() ? "decodes" : reason.c_str());
        status = reason.empty() ? status : 1;
    }
    PHYSFS_deinit();
    return status;
}
