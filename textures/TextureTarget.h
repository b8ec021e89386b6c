#pragma once

#include <memory>

#include "textures/DecodeTarget.h"

// Decodes into a new Texture: plain pixels in one the target makes, rows packed, or block data the
// decoder made itself.
class TextureTarget : public DecodeTarget {
  public:
    // How the texture's GL format is set for plain pixels: as Texture's constructor sets it from
    // the component count (GL_ALPHA for one), as the framework's loaders give it, or as the
    // decoder describes the pixels (GL_LUMINANCE for grey, GL_LUMINANCE_ALPHA for two).
    enum class Formats { texture, described };

    TextureTarget(int requestedComponents, Formats formats);
    ~TextureTarget() override;

    bool claim(const PlainLayout& layout, PixelRows* rows) override;
    bool adoptBlocks(std::unique_ptr<Texture> blocks) override;

    // The texture decoded, null before a claim or an adoption.
    std::unique_ptr<Texture> take() { return std::move(texture); }

  private:
    Formats formats;
    std::unique_ptr<Texture> texture;
};

// The GL pixel format of plain pixels of 1 to 4 components as the new API describes them:
// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA.
GLenum describedGlFormat(int components);
