#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embers/Bytes.h"
#include "embers/Error.h"

class Texture;

namespace embers {

// The file formats read, as told by their signature (or, for TGA, by the name).
enum class ImageFormat : uint8_t { bmp, tga, dds, jpeg, png, ktx, ktx2 };

// "bmp", "tga", ...
const char* imageFormatName(ImageFormat format);

// What a file holds, read from its headers without decoding.
struct ImageInfo {
    ImageFormat format = ImageFormat::png;
    uint32_t width = 0;
    uint32_t height = 0;
    // Of the decoded pixels (1 to 4); for block data, of the format the blocks decode to.
    int components = 0;
    // GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB or GL_RGBA by the component count (GL_ALPHA for a
    // DDS of alpha alone); for block data its compressed internal format.
    unsigned int glFormat = 0;
    bool compressed = false;
    // Stored mip levels (1 for a plain image, whose decode gives the top level only).
    int levels = 1;
    // 6 for a cube map, else 1.
    int faces = 1;
};

// A decoded image, owning its memory: either plain pixels of the top level, rows of width x
// components bytes with row 0 the bottom of the picture, or block data with its GL format and
// every stored level of every face. A DDS file keeps its own row order (its first stored row is
// row 0), as GL takes its blocks. textures/gl's uploadImage hands it to GL.
class Image {
  public:
    Image();
    ~Image();
    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const ImageInfo& info() const { return imageInfo; }
    uint32_t width() const { return imageInfo.width; }
    uint32_t height() const { return imageInfo.height; }
    int components() const { return imageInfo.components; }
    bool isCompressed() const { return imageInfo.compressed; }

    // A plain image's pixels (components bytes a pixel, rows packed, bottom row first), or the
    // face's stored levels one after another for block data. Empty for a face the file lacks.
    ByteView pixels(int face = 0) const;
    // One stored level of one face of block data, laid out as the upload walks them: each level
    // the blocks of a side half the one above, never below one block; a plain image has level 0
    // only. Empty outside the levels and faces stored.
    ByteView level(int face, int level) const;

    // Set when the decode completed but not cleanly, such as a JPEG whose data ends early: every
    // row is there, and this says what was made up. Empty otherwise.
    const std::string& warning() const { return warningText; }

    // The face as the framework's Texture, for the GL side and Texture::upload: its GL format is
    // the info's. A face the file lacks, or one past the faces, is a Texture without pixels.
    const Texture& texture(int face = 0) const;
    Texture& texture(int face = 0);

    // Takes the decoded faces over (one, or six for a cube map).
    Image(ImageInfo info, std::vector<std::unique_ptr<Texture>> faces, std::string warning);

  private:
    ImageInfo imageInfo;
    std::vector<std::unique_ptr<Texture>> faceTextures;
    std::string warningText;
};

// Decodes an image from memory, on any thread. The format is told by its first bytes (PNG, JPEG,
// BMP, DDS, KTX 1.1 and 2.0), whatever nameHint says; TGA has no signature and is decoded only when
// nameHint ends in
// ".tga" (any case). nameHint also names the image in reasons and warnings ("image data" when
// empty).
//
// components 0 keeps the image's own: grey 1, grey and alpha 2, RGB 3 (a palette's colours too;
// PNG transparency chunks are not applied), RGBA 4, as the file stores them. 1 to 4 converts
// plain pixels to that many (grey, grey and alpha, RGB, RGBA) as the rows are decoded: colour
// becomes grey by stb_image's weights (77, 150 and 29 in 256ths, over 16-bit PNG samples before
// they are cut to 8 bits; for a colour JPEG, its luma),
// grey widens to three equal channels, alpha is dropped or added as 255. It is refused for block
// data and for the faces of a cube map. A cube map gives six faces.
Result<Image> decodeImage(ByteView bytes, std::string_view nameHint = {}, int components = 0);

// The same image's size and kind from its headers alone, without decoding its pixels.
Result<ImageInfo> imageInfo(ByteView bytes, std::string_view nameHint = {});

// What decodeImageInto wrote.
struct DecodedInto {
    ImageInfo info;
    // As Image::warning.
    std::string warning;
};

// Decodes a plain image straight into the caller's memory, such as a mapped pixel-buffer object:
// rows bottom first, rowStride bytes apart, components bytes a pixel (0 keeps the image's own, as
// for decodeImage). The bytes between a row's end and the next row are left alone. Refused, with
// nothing written, when rowStride is less than a row or the rows do not fit destinationBytes
// (invalidArgument), and for block data and cube maps (unsupported).
Result<DecodedInto> decodeImageInto(ByteView bytes, void* destination, size_t destinationBytes,
                                    size_t rowStride, int components = 0,
                                    std::string_view nameHint = {});

}  // namespace embers
