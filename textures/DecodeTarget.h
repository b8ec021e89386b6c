#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "textures/Texture.h"

// What the decoders share with their callers: which component count a decode gives, where its
// plain pixels go, and what it says of a decode that completed but not cleanly. The framework's
// loaders decode into a new Texture (textures/TextureTarget.h); decodeImageInto into the caller's
// memory.

// Asks for the component count that the framework's loader of the format gives: the loaders'
// TextureLoader::load results. 0 asks for the file's own count, 1 to 4 for grey, grey and alpha,
// RGB or RGBA.
constexpr int loaderComponents = -1;

// Row y of a plain image, 0 the first row the decoder stores (the bottom of the picture, save for
// DDS, which keeps its file's order), at base + y * stride.
struct PixelRows {
    uint8_t* base = nullptr;
    std::size_t stride = 0;

    uint8_t* row(int y) const { return base + static_cast<std::size_t>(y) * stride; }
};

// The plain image a decoder is about to write, once its header is checked.
struct PlainLayout {
    int width = 0;
    int height = 0;
    int components = 0;
    // What the pixels are in GL's terms (GL_ALPHA for a DDS of alpha alone), 0 for what the
    // component count says: grey, grey and alpha, RGB, RGBA.
    GLenum glFormat = 0;
    // The decoder may leave pixels unwritten, which must then read as black.
    bool zeroed = false;
};

class DecodeTarget {
  public:
    // logsWarnings: the libraries' warnings also go to the log sink, as the framework's loaders
    // have always printed them.
    DecodeTarget(int requestedComponents, bool logsWarnings);
    virtual ~DecodeTarget();
    DecodeTarget(const DecodeTarget&) = delete;
    DecodeTarget& operator=(const DecodeTarget&) = delete;

    // The count of components to decode to, given the file's own (own) and what the framework's
    // loader gives for the file (loader).
    int componentsFor(int own, int loader) const;
    // Whether the request leaves the decoder's choice alone, as block data needs.
    bool takesAnyComponents() const;
    bool logsWarnings() const { return logs; }

    // Rows of layout.width x layout.components bytes for every row, which the decoder fills
    // before it succeeds. False when there is no room; the decoder then says why.
    virtual bool claim(const PlainLayout& layout, PixelRows* rows) = 0;
    // Takes block data decoded whole, as a CompressedTexture; false when the target holds only
    // plain pixels.
    virtual bool adoptBlocks(std::unique_ptr<Texture> blocks) = 0;

    // Records that the decode completed with something made up or left out: "NAME: what".
    void warn(const std::string& text);
    // Every warning, "; " between them; empty for a clean decode.
    const std::string& warnings() const { return warningText; }

  private:
    int requested;
    bool logs;
    std::string warningText;
};
