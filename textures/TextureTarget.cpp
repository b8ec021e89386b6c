/*
 * Gives a decoder a texture to fill, or takes one it built from block data. claim allocates for
 * plain pixels and reports where the rows go; adoptBlocks replaces the texture held. The target
 * owns it until it is taken, so the row pointer lasts only as long as that texture.
 */
#include "textures/TextureTarget.h"

#include <GL/gl.h>

#include <cstddef>

namespace {

// A Texture whose GL format says what its pixels are, where the component count alone would say
// alpha for grey and nothing for grey and alpha.
class DescribedTexture : public Texture {
  public:
    DescribedTexture(const PlainLayout& layout, Pixels pixels)
        : Texture(layout.width, layout.height, layout.components, 1, pixels) {
        // Runs after the base constructor, replacing the format set there; glFormat 0 with 2
        // components gives GL_LUMINANCE_ALPHA.
        format = static_cast<int>(layout.glFormat != 0 ? layout.glFormat
                                                       : describedGlFormat(layout.components));
    }
};

}  // namespace

GLenum describedGlFormat(int components) {
    switch (components) {
        case 1:
            return GL_LUMINANCE;
        case 2:
            return GL_LUMINANCE_ALPHA;
        case 3:
            return GL_RGB;
        default:
            return GL_RGBA;
    }
}

TextureTarget::TextureTarget(int requestedComponents, Use decoder)
    : DecodeTarget(requestedComponents, decoder == Use::loader), use(decoder) {}

TextureTarget::~TextureTarget() = default;

bool TextureTarget::claim(const PlainLayout& layout, PixelRows* rows) {
    const Texture::Pixels pixels =
        layout.zeroed ? Texture::Pixels::zeroed : Texture::Pixels::unwritten;
    if (use == Use::imageApi) {
        texture = std::make_unique<DescribedTexture>(layout, pixels);
    } else {
        texture =
            std::make_unique<Texture>(layout.width, layout.height, layout.components, 1, pixels);
    }
    std::size_t bytes = 0;
    // Null data passes only when the checked size is zero, as for 0 x 5 pixels.
    const bool empty =
        checkedTextureSize(layout.width, layout.height, layout.components, 1, &bytes) && bytes == 0;
    rows->base = texture->getData();
    // Rows are packed: 5 pixels of 3 components give 15 bytes.
    rows->stride = static_cast<std::size_t>(layout.width) * layout.components;
    return rows->base != nullptr || empty;
}

bool TextureTarget::adoptBlocks(std::unique_ptr<Texture> blocks) {
    texture = std::move(blocks);
    return true;
}
