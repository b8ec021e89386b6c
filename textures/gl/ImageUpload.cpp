/*
 * Checks that an image and a GL target fit together, then hands the pixels over face by face. The
 * checks come before the upload loop: the pairing of cube and target, then the presence of pixels,
 * then the driver's extensions, so a refusal by one of them leaves the texture untouched. No
 * texture is created or bound here; that is up to the caller.
 */
#include "embers/ImageUpload.h"

#include "gl/GlEntryPoints.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "gl/Extensions.h"
#include "textures/DdsFormats.h"
#include "textures/Texture.h"
#include "textures/gl/TextureUpload.h"

namespace embers {

namespace {

constexpr int cubeFaces = 6;

Error refusal(ErrorCode code, const std::string& why) {
    return Error{code, "image upload: " + why};
}

// GL takes blocks of a format its driver lacks with no more than an error flag, leaving an empty
// texture; the upload is refused instead, naming the extension missing.
Error missingExtension(const ImageInfo& info) {
    // An uncompressed image gets a null format and passes, as does a compressed format that the
    // table does not list.
    const DdsFormat* format = info.compressed ? findCompressedGlFormat(info.glFormat) : nullptr;
    if (format == nullptr) {
        return Error{};
    }
    // Null entries are skipped; one extension the driver lacks is enough to refuse.
    for (const char* extension : format->extensions) {
        if (extension != nullptr && !hasGlExtension(extension)) {
            char glFormat[16];
            std::snprintf(glFormat, sizeof glFormat, "0x%04X", info.glFormat);
            return refusal(ErrorCode::unsupported, std::string("format ") + glFormat +
                                                       " needs GL_" + extension +
                                                       ", which the driver lacks");
        }
    }
    return Error{};
}

}  // namespace

Result<void> uploadImage(const Image& image, unsigned int target, bool mipmap) {
    installGlTextureUploader();
    // Any face count other than six is handled as a single image, of which face 0 alone is
    // uploaded.
    const bool cube = image.info().faces == cubeFaces;
    if (cube && target != GL_TEXTURE_CUBE_MAP) {
        return refusal(ErrorCode::invalidArgument,
                       "a cube map goes to GL_TEXTURE_CUBE_MAP, which spreads its six faces");
    }
    if (!cube && target == GL_TEXTURE_CUBE_MAP) {
        return refusal(ErrorCode::invalidArgument,
                       "one face goes to a face target such as GL_TEXTURE_CUBE_MAP_POSITIVE_X");
    }
    // A cube skips this test because the loop below passes over its empty faces.
    if (image.texture().getData() == nullptr && !cube) {
        return refusal(ErrorCode::invalidArgument, "the image holds no pixels");
    }
    const Error lacking = missingExtension(image.info());
    if (lacking.code != ErrorCode::none) {
        return lacking;
    }
    for (int face = 0; face < (cube ? cubeFaces : 1); ++face) {
        const Texture& texture = image.texture(face);
        // A face the file lacks stays empty.
        if (texture.getData() == nullptr) {
            continue;
        }
        // The six face targets are consecutive GL constants, so face 5 gives
        // GL_TEXTURE_CUBE_MAP_NEGATIVE_Z.
        const GLenum faceTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        if (!uploadTextureThroughGl(texture, faceTarget, mipmap)) {
            return refusal(ErrorCode::unsupported,
                           "the driver has no compressed-texture entry point (load the GL entry "
                           "points first)");
        }
    }
    return {};
}

}  // namespace embers
