/*
 * Turns pictures of heights or of normals into OpenGL textures of encoded normals. Height images
 * are reduced to one byte per texel, differenced against their neighbours and written as RGBA;
 * ready-made normals are uploaded as loaded, or widened to RGBA first when smaller levels must be
 * averaged from them. Those levels come from downsampleNormalMap, except in createNormalHeightMap,
 * where OpenGL makes them. The create functions finish loading and converting before they generate
 * a texture name, so a failure leaves no name behind. Filters apply to the texture bound to
 * GL_TEXTURE_2D and so must follow makeBoundTexture.
 */
#include "textures/gl/NormalMaps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "math/Vector3.h"
#include "resources/Errors.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"
#include "textures/gl/TextureCreation.h"
#include "textures/gl/TextureUpload.h"

namespace {

constexpr int rgba = 4;
// Both factors are single precision so that every platform rounds the same way.
constexpr float heightScale = 1.0f / 255.0f;
// Turns the range 0 to 254 into 0 to 2; averageBlock then subtracts 1 for each of its four
// normals.
constexpr float decodeScale = 1.0f / 127.0f;
// A length of four aligned unit normals, scaled by this, lands on 255.
constexpr float alphaScale = 255.0f / 4.0f;
// Below this length a sum of four normals has no usable direction, and dividing by it would blow
// up rounding noise.
constexpr float cancelledLength = 0.0001f;

// Maps -1 to 1, 0 to 128 and 1 to 255, dropping the fraction: 0.5 gives 191.5 and is stored as
// 191. The argument must lie in [-1, 1], or the result no longer fits a byte.
uint8_t encodeComponent(float v) {
    return static_cast<uint8_t>(static_cast<int>(v * 127 + 128));
}

// A texture that came without its pixel buffer is deleted here, so callers have a single null test
// for both kinds of failure. The caller owns the result.
Texture* makeRgbaTexture(int width, int height) {
    Texture* texture = new (std::nothrow) Texture(width, height, rgba, 1);
    if (texture != nullptr && texture->getData() == nullptr) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// Widens to size_t before multiplying, so a large image does not overflow int. With x = 0 and y =
// height it gives the number of texels in the image, which widenToRgba and heightsOf use as their
// count.
std::size_t texelIndex(int width, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

float heightAt(const unsigned char* heights, int width, int x, int y) {
    return heights[texelIndex(width, x, y)] * heightScale;
}

// The slopes are the differences to the next texel in x and in y, and the normal is (dy, -dx, 1)
// scaled to length 1. With scale 1, a texel of 255 beside a right neighbour of 0 and level in y
// has dx = 1 and dy = 0: the normal (0, -0.707, 0.707) is stored as 128, 38, 217.
Texture* heightsToNormals(const unsigned char* heights, int width, int height, float scale,
                          bool heightInAlpha) {
    Texture* map = makeRgbaTexture(width, height);
    if (map == nullptr) {
        return nullptr;
    }
    uint8_t* texel = map->getData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, texel += rgba) {
            const float c = heightAt(heights, width, x, y);
            // The modulo wraps the last column to the first, so the map tiles without a seam under
            // GL_REPEAT; the next line does the same for rows.
            const float dx = (c - heightAt(heights, width, (x + 1) % width, y)) * scale;
            const float dy = (c - heightAt(heights, width, x, (y + 1) % height)) * scale;
            // The constant 1 keeps the length at 1 or more, so flat ground divides by 1 and gives
            // (0, 0, 1).
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            texel[0] = encodeComponent(dy / length);
            texel[1] = encodeComponent(-dx / length);
            texel[2] = encodeComponent(1.0f / length);
            texel[3] = heightInAlpha ? static_cast<uint8_t>(static_cast<int>(c * 255)) : 255;
        }
    }
    return map;
}

// The alpha records how well the four normals agreed: 0 only where they nearly cancel.
uint8_t alphaFromLength(float length) {
    const float scaled = length * alphaScale;
    return scaled > 0.9999f ? 255 : static_cast<uint8_t>(static_cast<int>(scaled));
}

// Sums the four decoded normals of a block, renormalizes the sum and encodes it into texel.
void averageBlock(const Texture& source, int x, int y, uint8_t* texel) {
    const int width = source.getWidth();
    // Odd sizes pair the last row or column with the first; a size of 1 with itself.
    const int x1 = (x + 1) % width;
    const int y1 = (y + 1) % source.getHeight();
    const uint8_t* pixels = source.getData();
    const uint8_t* corners[] = {
        pixels + texelIndex(width, x, y) * rgba, pixels + texelIndex(width, x1, y) * rgba,
        pixels + texelIndex(width, x, y1) * rgba, pixels + texelIndex(width, x1, y1) * rgba};
    Vector3 sum;
    for (int c = 0; c < 3; ++c) {
        const int bytes = corners[0][c] + corners[1][c] + corners[2][c] + corners[3][c];
        // Decodes four bytes in one step, each as b / 127 - 1: four bytes of 255 give 1020 / 127 -
        // 4, about 4.03.
        sum[c] = bytes * decodeScale - 4.0f;
    }
    const float length = sum.length();
    if (length < cancelledLength) {
        // Opposed normals leave no direction, so the texel points straight out of the surface.
        sum = Vector3(0.0f, 0.0f, 1.0f);
    } else {
        sum /= length;
    }
    for (int c = 0; c < 3; ++c) {
        texel[c] = encodeComponent(sum[c]);
    }
    // Uses the length from before the renormalization; afterwards it would be 1 whatever the four
    // normals were.
    texel[3] = alphaFromLength(length);
}

// Needs an unpack alignment of 1, which makeBoundTexture sets: the rows of a 3-component image are
// not padded to multiples of 4 bytes.
void uploadLevel(GLenum target, int level, const Texture& image) {
    glTexImage2D(target, level, GL_RGBA8, image.getWidth(), image.getHeight(), 0, image.getFormat(),
                 GL_UNSIGNED_BYTE, image.getData());
}

bool isUsableImage(const Texture* image) {
    return image != nullptr && !image->isCompressed() && image->getData() != nullptr;
}

// Averaging reads 4 bytes per texel, so 1- and 3-component images get a full RGBA copy first.
// A single component is taken as grey, like the R, G and B of a 3-component pixel.
Texture* widenToRgba(const Texture& image) {
    const int components = image.getNumComponents();
    Texture* wide = makeRgbaTexture(image.getWidth(), image.getHeight());
    if (wide == nullptr) {
        return nullptr;
    }
    const std::size_t count = texelIndex(image.getWidth(), 0, image.getHeight());
    const uint8_t* from = image.getData();
    uint8_t* to = wide->getData();
    for (std::size_t i = 0; i < count; ++i, from += components, to += rgba) {
        for (int c = 0; c < 3; ++c) {
            to[c] = from[components == 1 ? 0 : c];
        }
        to[3] = 255;
    }
    return wide;
}

// Images of 4 components already have the layout that downsampleNormalMap demands.
bool needsWidening(const Texture& image) {
    return image.getNumComponents() == 1 || image.getNumComponents() == 3;
}

// Grey levels of an image of 1, 3 or 4 components (alpha ignored), or null when out of memory.
std::unique_ptr<unsigned char[]> heightsOf(const Texture& image) {
    const int components = image.getNumComponents();
    const std::size_t count = texelIndex(image.getWidth(), 0, image.getHeight());
    std::unique_ptr<unsigned char[]> heights(new (std::nothrow) unsigned char[count]);
    if (heights == nullptr) {
        return nullptr;
    }
    const uint8_t* pixel = image.getData();
    for (std::size_t i = 0; i < count; ++i, pixel += components) {
        // The sum is formed in int, so it cannot overflow a byte before the division: 200, 100 and
        // 30 give 330 / 3 = 110.
        heights[i] = components == 1 ? pixel[0] : (pixel[0] + pixel[1] + pixel[2]) / 3;
    }
    return heights;
}

// A loaded image that has no plain pixels to read normals or heights from; a null image has its
// reason from the load.
bool refuseUnusable(const Texture* image, const char* fileName) {
    if (image == nullptr) {
        return true;
    }
    if (!isUsableImage(image)) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: a compressed image has no pixels to make a normal map from", fileName);
        return true;
    }
    return false;
}

bool isHeightImage(const Texture* image, const char* fileName) {
    if (refuseUnusable(image, fileName)) {
        return false;
    }
    const int components = image->getNumComponents();
    // heightsOf reads three bytes of any pixel that does not have exactly one component, so a
    // 2-component image must be stopped here.
    if (components != 1 && components != 3 && components != 4) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: an image of %d components cannot be a height map", fileName, components);
        return false;
    }
    return true;
}

void setOutOfMemory(const char* fileName, const Texture& image) {
    setLastError(embers::ErrorCode::outOfMemory,
                 "%s: no memory for the normal map of %d x %d texels", fileName, image.getWidth(),
                 image.getHeight());
}

using NormalsFromHeights = Texture* (*)(const unsigned char*, int, int, float);

// The normal map of the height image in fileName, or null (nothing left allocated) on failure.
std::unique_ptr<Texture> loadHeightImageAsNormals(const char* fileName, float scale,
                                                  NormalsFromHeights makeNormals) {
    // The loaded image and the grey copy are both released on return, whichever way the function
    // ends; just the finished map is passed on.
    std::unique_ptr<Texture> image(loadTextureImage(fileName));
    if (!isHeightImage(image.get(), fileName)) {
        return nullptr;
    }
    const std::unique_ptr<unsigned char[]> heights = heightsOf(*image);
    if (heights == nullptr) {
        setOutOfMemory(fileName, *image);
        return nullptr;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    std::unique_ptr<Texture> normals(makeNormals(heights.get(), width, height, scale));
    if (normals == nullptr) {
        setOutOfMemory(fileName, *image);
    }
    return normals;
}

// Acts on the texture currently bound to GL_TEXTURE_2D.
void setNormalMapFilters(bool mipmap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minificationFilter(mipmap));
}

}  // namespace

// Has the signature of NormalsFromHeights, as does the function after it, so that
// loadHeightImageAsNormals can take either. The caller owns the texture returned.
Texture* heightMapToNormalMap(const unsigned char* heights, int width, int height, float scale) {
    return heightsToNormals(heights, width, height, scale, false);
}

Texture* heightMapToNormalHeightMap(const unsigned char* heights, int width, int height,
                                    float scale) {
    return heightsToNormals(heights, width, height, scale, true);
}

Texture* downsampleNormalMap(const Texture* source, int newWidth, int newHeight) {
    if (!isUsableImage(source) || source->getNumComponents() != rgba) {
        return nullptr;
    }
    Texture* level = makeRgbaTexture(newWidth, newHeight);
    if (level == nullptr) {
        return nullptr;
    }
    // Walks the source in blocks of two, while the caller chooses the target size. From 5 x 3 to 2
    // x 1 the blocks at x = 4 and at y = 2 would land on column 2 and row 1, outside the target,
    // and are skipped.
    for (int y = 0; y < source->getHeight(); y += 2) {
        for (int x = 0; x < source->getWidth(); x += 2) {
            // Odd sizes leave a last block that has no place in the smaller level.
            if (x / 2 < newWidth && y / 2 < newHeight) {
                averageBlock(*source, x, y,
                             level->getData() + texelIndex(newWidth, x / 2, y / 2) * rgba);
            }
        }
    }
    return level;
}

void uploadNormalMap(GLenum target, bool mipmap, const Texture* image) {
    installGlTextureUploader();
    uploadLevel(target, 0, *image);
    if (!mipmap) {
        return;
    }
    std::unique_ptr<Texture> madeLevel;
    const Texture* current = image;
    int width = image->getWidth();
    int height = image->getHeight();
    // Halves both sides, rounding down and stopping each at 1, until both are 1: an 8 x 2 image
    // gets levels of 4 x 1, 2 x 1 and 1 x 1.
    for (int level = 1; width > 1 || height > 1; ++level) {
        width = width / 2 < 1 ? 1 : width / 2;
        height = height / 2 < 1 ? 1 : height / 2;
        std::unique_ptr<Texture> next(downsampleNormalMap(current, width, height));
        if (next == nullptr) {
            return;
        }
        uploadLevel(target, level, *next);
        // The previous level is freed by this move, which is why it waits until next has been
        // computed from it; current must then be pointed at the new level.
        madeLevel = std::move(next);
        current = madeLevel.get();
    }
}

GLuint createNormalMap(bool mipmap, const char* fileName) {
    installGlTextureUploader();
    std::unique_ptr<Texture> image(loadTextureImage(fileName));
    if (refuseUnusable(image.get(), fileName)) {
        return 0;
    }
    // Without mipmaps nothing is averaged here, and glTexImage2D converts 1- and 3-component
    // pixels by itself.
    if (mipmap && needsWidening(*image)) {
        std::unique_ptr<Texture> wide(widenToRgba(*image));
        if (wide == nullptr) {
            setOutOfMemory(fileName, *image);
            return 0;
        }
        image = std::move(wide);
    }
    const GLuint name = makeBoundTexture(GL_TEXTURE_2D, GL_REPEAT);
    uploadNormalMap(GL_TEXTURE_2D, mipmap, image.get());
    setNormalMapFilters(mipmap);
    return name;
}

GLuint createNormalMapFromHeightMap(bool mipmap, const char* fileName, float scale) {
    installGlTextureUploader();
    const std::unique_ptr<Texture> normals =
        loadHeightImageAsNormals(fileName, scale, heightMapToNormalMap);
    if (normals == nullptr) {
        return 0;
    }
    const GLuint name = makeBoundTexture(GL_TEXTURE_2D, GL_REPEAT);
    uploadNormalMap(GL_TEXTURE_2D, mipmap, normals.get());
    setNormalMapFilters(mipmap);
    return name;
}

GLuint createNormalHeightMap(bool mipmap, const char* fileName, float scale) {
    installGlTextureUploader();
    const std::unique_ptr<Texture> normals =
        loadHeightImageAsNormals(fileName, scale, heightMapToNormalHeightMap);
    if (normals == nullptr) {
        return 0;
    }
    const GLuint name = makeBoundTexture(GL_TEXTURE_2D, GL_REPEAT);
    if (mipmap) {
        // Must be set before level 0 is uploaded, since it is the upload that makes OpenGL build
        // the smaller levels.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    }
    // Bypasses uploadNormalMap, whose averaged levels would carry the agreement of the normals in
    // alpha instead of the height.
    uploadLevel(GL_TEXTURE_2D, 0, *normals);
    setNormalMapFilters(mipmap);
    return name;
}
