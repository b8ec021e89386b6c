// A program outside the framework's tree that links the full framework: in a GLUT window's
// context it loads the GL entry points, as every GL program of the framework starts, decodes each
// image named on the command line, uploads it with Texture::upload alone (no creation function sets
// anything up) and reads the level back, which must hold the decoded bytes.
#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gl/Extensions.h"
#include "math/Vector3.h"
#include "resources/Errors.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// True when the texture bound to GL_TEXTURE_2D holds exactly the image's pixels.
bool readsBack(const Texture& image) {
    const std::size_t bytes =
        static_cast<std::size_t>(image.getWidth()) * image.getHeight() * image.getNumComponents();
    std::vector<unsigned char> back(bytes + 1, 0xA5);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, static_cast<GLenum>(image.getFormat()), GL_UNSIGNED_BYTE,
                  back.data());
    return glGetError() == GL_NO_ERROR && std::memcmp(back.data(), image.getData(), bytes) == 0 &&
           back[bytes] == 0xA5;
}

bool uploadAndCompare(const char* fileName) {
    std::unique_ptr<Texture> image(loadTextureImage(fileName));
    if (image == nullptr) {
        std::printf("%s: %s\n", fileName, getLastError());
        return false;
    }
    if (image->getNumComponents() != 3 && image->getNumComponents() != 4) {
        std::printf("%s: only RGB and RGBA images read back as decoded\n", fileName);
        return false;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool uploaded = image->upload(GL_TEXTURE_2D, false);
    const bool same = uploaded && readsBack(*image);
    glDeleteTextures(1, &name);
    const char* outcome = same ? "read back as decoded" : "read back changed";
    std::printf("%s: %d x %d, %s\n", fileName, image->getWidth(), image->getHeight(),
                uploaded ? outcome : getLastError());
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA);
    glutInitWindowSize(64, 64);
    glutCreateWindow("embers upload");
    loadGlEntryPoints();
    // The framework's math beside GL, as a program of the full framework uses both.
    const Vector3 up = cross(Vector3(1, 0, 0), Vector3(0, 1, 0));
    int status = argc > 1 && up.z == 1 ? 0 : 1;
    for (int i = 1; i < argc; i++) {
        if (!uploadAndCompare(argv[i])) {
            status = 1;
        }
    }
    return status;
}
