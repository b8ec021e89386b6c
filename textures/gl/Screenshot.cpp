/*
 * Copies the front buffer of the GLUT window into memory and writes it out behind a TGA header.
 * The size check, the allocation and the read all come before the file is opened, so running out
 * of memory does not cost the user an existing file. Failures are recorded through setLastError
 * and reported as false.
 */
#include "textures/gl/Screenshot.h"

#include <GL/glut.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "resources/Errors.h"
#include "textures/Texture.h"

namespace {

constexpr int headerSize = 18;

// The pixels come from malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { free(p); }
};

// Uncompressed true colour (type 2), 24 bits, origin at the lower left.
void buildHeader(uint8_t* header, int width, int height) {
    for (int i = 0; i < headerSize; i++) {
        header[i] = 0;
    }
    header[2] = 2;
    // Sizes are stored low byte first: a width of 1280 (0x0500) becomes 0x00, 0x05.
    header[12] = static_cast<uint8_t>(width);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 24;
}

void readFrontBuffer(uint8_t* pixels, int width, int height) {
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glReadBuffer(GL_FRONT);
    // Rows must be packed without padding to fit the buffer: at an alignment of 4, a row of 5
    // pixels would take 16 bytes instead of 15. The former value is put back below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

// write may accept fewer bytes than asked, so the rest is offered again; a result of 0 counts as
// failure, which keeps the loop from spinning.
bool writeAll(int fd, const uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool saveScreenshot(const char* fileName) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    std::size_t bytes = 0;
    if (!checkedTextureSize(width, height, 3, 1, &bytes)) {
        setLastError(embers::ErrorCode::limit,
                     "%s: a window of %d x %d pixels exceeds the screenshot size limit", fileName,
                     width, height);
        return false;
    }
    // One spare byte: malloc(0) may give null, and a window without pixels is not a failure.
    std::unique_ptr<uint8_t, FreeDeleter> pixels(static_cast<uint8_t*>(malloc(bytes + 1)));
    if (pixels == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory,
                     "%s: no memory for a screenshot of %d x %d pixels", fileName, width, height);
        return false;
    }
    readFrontBuffer(pixels.get(), width, height);
    uint8_t header[headerSize];
    buildHeader(header, width, height);
    // Truncated on open: over a longer old file, its tail would otherwise follow the new pixels.
    const int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        setLastError(embers::ErrorCode::io, "%s: cannot be written (%s)", fileName,
                     std::strerror(errno));
        return false;
    }
    uint8_t* p = pixels.get();
    // OpenGL delivers red, green, blue, but TGA stores blue first, so the outer bytes of each
    // pixel trade places.
    for (std::size_t i = 0; i < bytes; i += 3) {
        const uint8_t red = p[i];
        p[i] = p[i + 2];
        p[i + 2] = red;
    }
    const bool written = writeAll(fd, header, headerSize) && writeAll(fd, p, bytes);
    // Saved before close, which may overwrite errno.
    const int writeError = errno;
    // The descriptor is closed even after a failed write, and a failing close counts too, because
    // some file systems report write errors only then.
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        setLastError(embers::ErrorCode::io, "%s: cannot be written (%s)", fileName,
                     std::strerror(!written ? writeError : errno));
        return false;
    }
    return true;
}
