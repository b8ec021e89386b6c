#pragma once

#include <cstddef>
#include <cstdint>

class FileData;

// GL's type of targets and formats, declared exactly as <GL/gl.h> does. This header includes no GL
// header, so it can come before or after gl/GlEntryPoints.h (which must precede <GL/gl.h>).
typedef unsigned int GLenum;

// No texture may hold more bytes than this (an 8192 x 8192 RGBA image). It keeps every offset
// inside a signed 32-bit int and stops a lying header from asking for gigabytes before a pixel is
// read.
constexpr std::size_t maxTextureBytes = std::size_t(1) << 28;

// The byte count of a width x height x components x depth pixel array, computed without overflow.
// Gives false for a negative factor or a product above maxTextureBytes; zero factors give a size
// of 0. The Texture constructor asks it before allocating, so sizes taken from a file header never
// drive an allocation unchecked.
bool checkedTextureSize(int width, int height, int numComponents, int depth, std::size_t* bytes);

// A decoded image: rows of width x numComponents bytes, row 0 the bottom of the picture.
class Texture {
  public:
    // How a new pixel array starts. A decoder that writes every byte before the texture leaves it
    // need not pay for clearing 16 MiB first (and for pushing it out of the cache).
    enum class Pixels { zeroed, unwritten };

    // Every field zero; only the first step of building a CompressedTexture.
    Texture();
    // The pixel array starts zeroed unless asked otherwise, so pixels a decoder never writes are
    // black. It is null when the size is refused by checkedTextureSize, is zero, or cannot be
    // allocated.
    Texture(int width, int height, int numComponents, int depth, Pixels pixels = Pixels::zeroed);
    virtual ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Hands the image to the texture object bound to target (or the cube-map face it names),
    // through the uploader of textures/TextureUploader.h: false, with a reason, before the GL
    // layer has handed its uploader over (loadGlEntryPoints does, and so do the creation
    // functions). It calls GL, so it runs on the thread that owns the context; a texture
    // decoded on another thread is handed to that one to upload.
    virtual bool upload(GLenum target, bool mipmap);

    // Stores row y from width pixels packed as by makeRgba (R in the low byte), keeping the first
    // numComponents bytes of each. Rows outside the image are ignored.
    void putLine(int y, const uint32_t* pixels);

    uint8_t* getData() const { return data; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getFormat() const { return format; }
    int getNumComponents() const { return numComponents; }
    int getNumLevels() const { return numLevels; }
    bool isCompressed() const { return compressed; }

  protected:
    int width;
    int height;
    int numComponents;
    int depth;
    int format;
    uint8_t* data;
    int numLevels;
    bool compressed;
};

// Block-compressed data (S3TC, RGTC, BPTC, and their sRGB forms) uploaded as stored, with an
// optional chain of stored mip levels.
class CompressedTexture : public Texture {
  public:
    // Allocates dataSize bytes (null when dataSize is not positive or the allocation fails) for the
    // caller to fill with the stored levels, largest first.
    CompressedTexture(int width, int height, int numComponents, GLenum format, int numLevels,
                      int dataSize);

    // Uploads numLevels stored levels when mipmap is set and levels are stored, else the base
    // level. Gives false, uploading nothing, when the driver has no compressed-texture entry point
    // or no GL uploader is installed.
    bool upload(GLenum target, bool mipmap) override;

    // Bytes of one w x h level in the given compressed format, whose block size the DDS format
    // table gives; 0 sizes count as 1 (a level is at least one block).
    static int64_t levelSize(int width, int height, GLenum format);
};

// An image-file decoder, one per format, chosen by extension (see TextureLoaderRegistry.h).
class TextureLoader {
  public:
    virtual ~TextureLoader() {}
    // A new texture the caller owns, or null when the data is not an image this loader decodes.
    // The FileData stays the caller's; its read position may be moved freely. Called on whichever
    // threads load, several at once on different files, so a loader keeps no state of its own
    // between calls (the framework's loaders keep none).
    virtual Texture* load(FileData* file) = 0;
};
