/*
 * Creates OpenGL textures from image files, from single files holding a whole cube map, and from
 * computed directions. For 1D, 2D and rectangle textures, makeBoundTexture generates and binds a
 * name and loadTextureIntoTarget then fills whatever is bound, so that order matters. Cube maps
 * bind once and fill six face targets, with wrapping and filters set on the cube as a whole. A
 * result of 0 means failure. The unpack alignment of 1 set along the way stays in force
 * afterwards.
 */
#include "textures/gl/TextureCreation.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gl/Extensions.h"
#include "math/Vector3.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Paths.h"
#include "resources/Resources.h"
#include "textures/DdsFormats.h"
#include "textures/DdsLoader.h"
#include "textures/KtxLoader.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/gl/TextureUpload.h"

namespace {

constexpr int cubeFaces = 6;

// Cube maps clamp all three coordinates so that lookups never blend across a face edge.
void clampCubeMapWithFloatForms() {
    glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void filterCubeMap(bool mipmap) {
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, minificationFilter(mipmap));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// GL refuses blocks of a format its driver lacks with no more than an error flag, leaving an empty
// texture; the creation call fails instead, and says which extension is missing.
bool driverTakes(const Texture& image, const char* fileName) {
    // Uncompressed images, and compressed formats the table does not list, get null here and are
    // let through.
    const DdsFormat* format = image.isCompressed()
                                  ? findCompressedGlFormat(static_cast<GLenum>(image.getFormat()))
                                  : nullptr;
    if (format == nullptr) {
        return true;
    }
    for (const char* extension : format->extensions) {
        if (extension != nullptr && !hasGlExtension(extension)) {
            setLastError(embers::ErrorCode::unsupported,
                         "%s: format 0x%04X needs GL_%s, which the driver lacks", fileName,
                         static_cast<unsigned>(format->glFormat), extension);
            return false;
        }
    }
    return true;
}

// The texture is bound before the load because loadTextureIntoTarget uploads into the current
// binding. That function sets the minification filter, which depends on mipmap; the magnification
// filter is left to this one.
GLuint createFromFile(GLenum target, GLint wrap, bool mipmap, GLint magFilter,
                      const char* fileName) {
    const GLuint name = makeBoundTexture(target, wrap);
    if (!loadTextureIntoTarget(target, mipmap, fileName)) {
        return 0;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    return name;
}

// The byte (int)(c * 127 + 128) of a unit component, worked in double precision.
uint8_t encodeDirection(float c) {
    return static_cast<uint8_t>(static_cast<int>(c * 127.0 + 128.0));
}

// Needs room for size * size * 3 bytes. Texels are stored row by row without padding, which relies
// on the unpack alignment of 1 at upload.
void fillCubeFace(int face, int size, uint8_t* pixels) {
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            Vector3 direction;
            getCubeVector(face, size, x, y, direction);
            uint8_t* texel =
                pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + x) * 3;
            for (int c = 0; c < 3; ++c) {
                texel[c] = encodeDirection(direction[c]);
            }
        }
    }
}

void uploadCubeFace(int face, int size, bool mipmap, const uint8_t* pixels) {
    const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    if (mipmap) {
        // Uploads the base level along with the smaller ones, so no glTexImage2D call is needed
        // beside it.
        gluBuild2DMipmaps(target, GL_RGB, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(target, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

// Binding comes before the parameters, since glTexParameteri changes the bound texture. The
// alignment is global state rather than part of the texture; with it, 3-byte texels upload
// correctly at any width. The texture stays bound for the caller to fill.
GLuint makeBoundTexture(GLenum target, GLint wrap) {
    installGlTextureUploader();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    return name;
}

// Expects the caller to have bound a texture that target belongs to. Loading and the driver check
// come before the upload, so on failure the bound texture is left as it was.
bool loadTextureIntoTarget(GLenum target, bool mipmap, const char* fileName) {
    installGlTextureUploader();
    const std::unique_ptr<Texture> image(loadTextureImage(fileName));
    if (image == nullptr || !driverTakes(*image, fileName)) {
        return false;
    }
    image->upload(target, mipmap);
    // A cube-map face refuses this with GL_INVALID_ENUM; createCubeMap filters the whole cube.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minificationFilter(mipmap));
    return true;
}

GLuint createTexture2D(bool mipmap, const char* fileName) {
    return createFromFile(GL_TEXTURE_2D, GL_REPEAT, mipmap, GL_LINEAR, fileName);
}

GLuint createTexture1D(bool mipmap, const char* fileName) {
    return createFromFile(GL_TEXTURE_1D, GL_REPEAT, mipmap, GL_LINEAR, fileName);
}

// Rectangle textures allow neither mipmaps nor GL_REPEAT, hence the fixed false and GL_CLAMP.
GLuint createRectTexture(const char* fileName) {
    return createFromFile(GL_TEXTURE_RECTANGLE_ARB, GL_CLAMP, false, GL_NEAREST, fileName);
}

// File i goes to face target GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, so the names must come in the
// order +X, -X, +Y, -Y, +Z, -Z. On success the cube map stays bound and cube mapping stays
// enabled.
GLuint createCubeMap(bool mipmap, const char* const fileNames[6]) {
    installGlTextureUploader();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    clampCubeMapWithFloatForms();
    for (int face = 0; face < cubeFaces; ++face) {
        if (!loadTextureIntoTarget(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, mipmap,
                                   fileNames[face])) {
            return 0;
        }
    }
    glEnable(GL_TEXTURE_CUBE_MAP);
    filterCubeMap(mipmap);
    return name;
}

GLuint createCubeMapFromDds(bool mipmap, const char* fileName) {
    installGlTextureUploader();
    // Starts as nulls because a reader may leave out faces; the later loops test for that. These
    // are plain pointers, so from a successful read until the upload loop each exit has to delete
    // them.
    Texture* faces[cubeFaces] = {};
    {
        // The enclosing block frees the file before any face is uploaded.
        const std::unique_ptr<FileData> file(loadResource(fileName));
        if (file == nullptr) {
            return 0;
        }
        if (!file->isOk()) {
            return 0;
        }
        // Bytes from an archive come without a name; the loader's reasons then name them as asked.
        if (file->fileName.empty()) {
            file->fileName = withSeparators(fileName, '\\');
        }
        // Taken after the file has been loaded, so only what the reader reports counts as new. The
        // general message below is then used when the reader gave no reason of its own, and does
        // not replace a more exact one.
        const ReasonCheckpoint beforeLoading;
        // The file's identifier says which reader takes it, whatever its extension says.
        const bool read = isKtxFile(*file) ? KtxLoader().loadCubemap(file.get(), faces)
                                           : DdsLoader().loadCubemap(file.get(), faces);
        if (!read) {
            if (!beforeLoading.hasNewReason()) {
                setLastError(embers::ErrorCode::notAnArchive, "%s: not a DDS or KTX cube map",
                             fileName);
            }
            return 0;
        }
    }
    for (Texture* face : faces) {
        if (face != nullptr && !driverTakes(*face, fileName)) {
            // One face the driver cannot take refuses the whole cube; deleting the null entries
            // does nothing. No texture name has been generated yet.
            for (Texture* owned : faces) {
                delete owned;
            }
            return 0;
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    clampCubeMapWithFloatForms();
    if (mipmap) {
        // Has to precede the uploads, as each base level sent to a face triggers the generation.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, 1);
    }
    for (int face = 0; face < cubeFaces; ++face) {
        // Takes over the face, so its pixels are freed at the end of each round instead of all six
        // staying until the end.
        const std::unique_ptr<Texture> image(faces[face]);
        // Stored levels are not uploaded: with mipmaps OpenGL generates them from the base.
        if (image != nullptr) {
            image->upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, false);
        }
    }
    glEnable(GL_TEXTURE_CUBE_MAP);
    filterCubeMap(mipmap);
    return name;
}

// Fills a cube map in which each texel holds the encoded unit vector pointing at it, so that a
// lookup with a vector of any length returns its direction. Unlike the other cube map functions,
// it leaves cube mapping disabled, whatever the state was before.
GLuint createNormalizationCubeMap(int size, bool mipmap) {
    installGlTextureUploader();
    if (size < 1) {
        setLastError(embers::ErrorCode::invalidArgument,
                     "normalization cube map: face size %d is below 1", size);
        return 0;
    }
    // The byte count is multiplied in size_t, as int would overflow from a side of 26755 on.
    const std::size_t side = static_cast<std::size_t>(size);
    const std::unique_ptr<uint8_t, FreeDeleter> pixels(
        static_cast<uint8_t*>(std::malloc(side * 3 * side)));
    if (pixels == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory,
                     "normalization cube map: no memory for faces of %d x %d texels", size, size);
        return 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    for (int face = 0; face < cubeFaces; ++face) {
        // One buffer serves all six faces, because OpenGL has copied the pixels by the time the
        // upload call returns.
        fillCubeFace(face, size, pixels.get());
        uploadCubeFace(face, size, mipmap, pixels.get());
    }
    filterCubeMap(mipmap);
    glDisable(GL_TEXTURE_CUBE_MAP);
    return name;
}

// Turns a texel into the direction through its centre, hence the added 0.5. With size 4, x = 0 and
// y = 1, s is 0.125 and t is 0.375, so sc is -0.75 and tc is -0.25; face 0 then gives (1, 0.25,
// 0.75), normalized to about (0.784, 0.196, 0.588).
void getCubeVector(int face, int size, int x, int y, Vector3& v) {
    const float s = static_cast<float>((x + 0.5) / size);
    const float t = static_cast<float>((y + 0.5) / size);
    const float sc = 2.0f * s - 1.0f;
    const float tc = 2.0f * t - 1.0f;
    // Faces are numbered in the order of the GL face targets. The signs follow OpenGL's layout of
    // each face; changing one would mirror that face against its neighbours.
    switch (face) {
        case 0:
            v = Vector3(1.0f, -tc, -sc);
            break;
        case 1:
            v = Vector3(-1.0f, -tc, sc);
            break;
        case 2:
            v = Vector3(sc, 1.0f, tc);
            break;
        case 3:
            v = Vector3(sc, -1.0f, -tc);
            break;
        case 4:
            v = Vector3(sc, -tc, 1.0f);
            break;
        case 5:
            v = Vector3(-sc, -tc, -1.0f);
            break;
        default:
            // For any other face number v keeps the caller's value and is merely normalized.
            break;
    }
    // On the six faces one component is 1 or -1, so the length is never zero.
    v.normalize();
}
