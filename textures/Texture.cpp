/*
 * Sizes, allocates, fills and frees the pixel array behind a decoded image. The constructor runs
 * the size check before it allocates; a refused size or failed allocation shows only as a null
 * data pointer, which putLine tests on each call.
 */
#include "textures/Texture.h"

#include <GL/gl.h>

#include <cstdlib>
#include <initializer_list>

bool checkedTextureSize(int width, int height, int numComponents, int depth, std::size_t* bytes) {
    if (width < 0 || height < 0 || numComponents < 0 || depth < 0) {
        return false;
    }
    // Each factor is below 2^31, so dividing the limit before every multiply keeps the product
    // exact.
    std::size_t size = 1;
    for (int factor : {width, height, numComponents, depth}) {
        if (factor == 0) {
            *bytes = 0;
            return true;
        }
        // At 8192 x 8192 x 4 the size before the last factor is 2^26, exactly the limit divided by
        // 4, so it passes; one more column is refused.
        if (size > maxTextureBytes / static_cast<std::size_t>(factor)) {
            return false;
        }
        size *= static_cast<std::size_t>(factor);
    }
    *bytes = size;
    return true;
}

static int formatForComponents(int numComponents) {
    switch (numComponents) {
        case 1:
            return GL_ALPHA;
        case 3:
            return GL_RGB;
        case 4:
            return GL_RGBA;
        // Other counts, 2 among them, get no format, and putLine stores nothing for them.
        default:
            return -1;
    }
}

Texture::Texture()
    : width(0),
      height(0),
      numComponents(0),
      depth(0),
      format(0),
      data(nullptr),
      numLevels(0),
      compressed(false) {}

Texture::Texture(int imageWidth, int imageHeight, int componentCount, int imageDepth, Pixels pixels)
    : width(imageWidth),
      height(imageHeight),
      numComponents(componentCount),
      depth(imageDepth),
      format(formatForComponents(componentCount)),
      data(nullptr),
      numLevels(1),
      compressed(false) {
    std::size_t bytes = 0;
    // An empty image keeps data null, since malloc and calloc may give a non-null pointer for 0
    // bytes.
    if (checkedTextureSize(width, height, numComponents, depth, &bytes) && bytes > 0) {
        data = static_cast<uint8_t*>(pixels == Pixels::zeroed ? calloc(bytes, 1) : malloc(bytes));
    }
}

Texture::~Texture() {
    if (data != nullptr) {
        free(data);
    }
}

void Texture::putLine(int y, const uint32_t* pixels) {
    if (y < 0 || y >= height || data == nullptr) {
        return;
    }
    if (numComponents != 1 && numComponents != 3 && numComponents != 4) {
        return;
    }
    // Rows lie without padding: at width 5 with 3 components, row 2 starts at byte 30.
    uint8_t* row = data + static_cast<std::size_t>(y) * width * numComponents;
    for (int x = 0; x < width; x++) {
        // Unpacked by shifts, not by memory order, so the R-in-low-byte packing holds on any host.
        for (int c = 0; c < numComponents; c++) {
            *row++ = static_cast<uint8_t>(pixels[x] >> (8 * c));
        }
    }
}
