// A program outside the framework's tree that links the full framework: in a GLUT window's
// context it loads the GL entry points, as every GL program of the framework starts, then for each
// image consumer-upload FOLDER NAME... names, uploads it twice, with embers::uploadImage after
// embers::Assets::loadImage, and with Texture::upload after the global loadTextureImage (no
// creation function sets anything up), and reads each level back, which must hold the decoded
// bytes.
#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "embers/Assets.h"
#include "embers/ImageUpload.h"
#include "gl/Extensions.h"
#include "math/Vector3.h"
#include "resources/Errors.h"
#include "resources/Resources.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// True when the texture bound to GL_TEXTURE_2D holds exactly these pixels of the format.
bool readsBack(GLenum format, const unsigned char* pixels, std::size_t bytes) {
    std::vector<unsigned char> back(bytes + 1, 0xA5);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, back.data());
    return glGetError() == GL_NO_ERROR && std::memcmp(back.data(), pixels, bytes) == 0 &&
           back[bytes] == 0xA5;
}

// Runs the upload into a new texture bound to GL_TEXTURE_2D, then the read-back.
template <typename Upload, typename ReadBack>
bool uploadsAndReadsBack(Upload upload, ReadBack readBack) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool same = upload() && readBack();
    glDeleteTextures(1, &name);
    return same;
}

bool throughTheImageApi(const embers::Assets& assets, const char* fileName) {
    const embers::Result<embers::Image> image = assets.loadImage(fileName);
    if (!image) {
        std::printf("%s: %s\n", fileName, image.error().message.c_str());
        return false;
    }
    if (image->components() != 3 && image->components() != 4) {
        std::printf("%s: only RGB and RGBA images read back as decoded\n", fileName);
        return false;
    }
    const embers::ByteView pixels = image->pixels();
    const bool same = uploadsAndReadsBack(
        [&] { return embers::uploadImage(*image, GL_TEXTURE_2D, false).ok(); },
        [&] { return readsBack(image->info().glFormat, pixels.data, pixels.size); });
    std::printf("%s: %u x %u, uploadImage %s\n", fileName, image->width(), image->height(),
                same ? "read back as decoded" : "read back changed");
    return same;
}

bool throughTheParts(const char* fileName) {
    std::unique_ptr<Texture> image(loadTextureImage(fileName));
    if (image == nullptr) {
        std::printf("%s: %s\n", fileName, getLastError());
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(image->getWidth()) * image->getHeight() *
                              image->getNumComponents();
    const bool same = uploadsAndReadsBack(
        [&] { return image->upload(GL_TEXTURE_2D, false); },
        [&] {
            return readsBack(static_cast<GLenum>(image->getFormat()), image->getData(), bytes);
        });
    std::printf("%s: %d x %d, Texture::upload %s\n", fileName, image->getWidth(),
                image->getHeight(), same ? "read back as decoded" : "read back changed");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: consumer-upload FOLDER NAME...\n");
        return 2;
    }
    glutInitDisplayMode(GLUT_RGBA);
    glutInitWindowSize(64, 64);
    glutCreateWindow("embers upload");
    loadGlEntryPoints();
    // The framework's math beside GL, as a program of the full framework uses both.
    const Vector3 up = cross(Vector3(1, 0, 0), Vector3(0, 1, 0));
    int status = up.z == 1 ? 0 : 1;
    embers::Assets assets;
    if (!assets.mount(argv[1]) || !addFolderSource(argv[1])) {
        std::printf("%s: cannot be mounted\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; i++) {
        if (!throughTheImageApi(assets, argv[i]) || !throughTheParts(argv[i])) {
            status = 1;
        }
    }
    return status;
}
