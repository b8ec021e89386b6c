#pragma once

#include <memory>

#include "textures/DecodeTarget.h"

// Decodes into a new Texture: plain pixels in one the target makes, rows packed, or block data the
// decoder made itself.
class TextureTarget : public DecodeTarget {
  public:
    // Who decodes: a framework's loader, whose texture takes its GL format from the component
    // count as Texture's constructor sets it (GL_ALPHA for one) and whose libraries' warnings are
    // logged as they always were; or the embers:: image API, whose texture's GL format is what
    // the decoder says the pixels are (GL_LUMINANCE for grey, GL_LUMINANCE_ALPHA for two) and whose
    // warnings are only in its result.
    enum class Use { loader, imageApi };

    TextureTarget(int requestedComponents, Use use);
    ~TextureTarget() override;

    bool claim(const PlainLayout& layout, PixelRows* rows) override;
    bool adoptBlocks(std::unique_ptr<Texture> blocks) override;

    // The texture decoded, null before a claim or an adoption.
    std::unique_ptr<Texture> take() { return std::move(texture); }

  private:
    Use use;
    std::unique_ptr<Texture> texture;
};

// The GL pixel format of plain pixels of 1 to 4 components as the new API describes them:
// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA.
GLenum describedGlFormat(int components);
