#include "textures/gl/TextureUpload.h"

#include "gl/GlEntryPoints.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

#include "textures/MipLevels.h"
#include "textures/Texture.h"
#include "textures/TextureUploader.h"

namespace {

bool uploadPlain(const Texture& texture, GLenum target, bool mipmap) {
    const int components = texture.getNumComponents();
    const GLenum format = static_cast<GLenum>(texture.getFormat());
    const uint8_t* data = texture.getData();
    if (target == GL_TEXTURE_1D) {
        if (mipmap) {
            gluBuild1DMipmaps(target, components, texture.getWidth(), format, GL_UNSIGNED_BYTE,
                              data);
        } else {
            glTexImage1D(target, 0, components, texture.getWidth(), 0, format, GL_UNSIGNED_BYTE,
                         data);
        }
    } else if (mipmap) {
        gluBuild2DMipmaps(target, components, texture.getWidth(), texture.getHeight(), format,
                          GL_UNSIGNED_BYTE, data);
    } else {
        glTexImage2D(target, 0, components, texture.getWidth(), texture.getHeight(), 0, format,
                     GL_UNSIGNED_BYTE, data);
    }
    return true;
}

bool uploadCompressed(const CompressedTexture& texture, GLenum target, bool mipmap) {
    // Without the entry point, or without stored blocks, there is nothing that could be uploaded.
    if (glCompressedTexImage2DARB == nullptr || texture.getData() == nullptr) {
        return false;
    }
    const int numLevels = texture.getNumLevels();
    const GLenum format = static_cast<GLenum>(texture.getFormat());
    const bool storedLevels = mipmap && numLevels >= 1;
    const int levels = storedLevels ? numLevels : 1;
    if (mipmap && numLevels < 1) {
        // Nothing stored beyond the base level: let the driver build the chain from it.
        glTexParameteri(target, GL_GENERATE_MIPMAP, 1);
    }
    int level = 0;
    int64_t offset = 0;
    walkMipLevels(texture.getWidth(), texture.getHeight(), levels, [&](const MipLevelRun& run) {
        const int64_t size = CompressedTexture::levelSize(run.width, run.height, format);
        for (int64_t i = 0; i < run.count; i++, level++) {
            glCompressedTexImage2DARB(target, level, format, run.width, run.height, 0,
                                      static_cast<GLsizei>(size), texture.getData() + offset);
            offset += size;
        }
        return true;
    });
    return true;
}

constexpr TextureUploader glUploader = {uploadPlain, uploadCompressed};

}  // namespace

void installGlTextureUploader() {
    installTextureUploader(&glUploader);
}

bool uploadTextureThroughGl(const Texture& texture, GLenum target, bool mipmap) {
    // Only CompressedTexture's constructor makes a compressed texture.
    return texture.isCompressed()
               ? uploadCompressed(static_cast<const CompressedTexture&>(texture), target, mipmap)
               : uploadPlain(texture, target, mipmap);
}
