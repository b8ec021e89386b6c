#pragma once

#include <cstddef>
#include <cstdint>

// The one conversion between pixel forms, for the decoders to run on each row as they decode it:
// 1 component is grey, 2 grey and alpha, 3 RGB, 4 RGBA. Colour becomes grey by the weights below,
// alpha is dropped or added as 255, grey widens to three equal channels.

// stb_image's weights, in 256ths. The PNG decoder hands the same ones to libpng's conversion.
constexpr int greyRedWeight = 77;
constexpr int greyGreenWeight = 150;
constexpr int greyBlueWeight = 29;

inline uint8_t greyOf(int red, int green, int blue) {
    return static_cast<uint8_t>(
        (red * greyRedWeight + green * greyGreenWeight + blue * greyBlueWeight) >> 8);
}

// Stores one pixel, given as red, green, blue and alpha, in the form of `components` bytes.
template <int components>
inline void putPixel(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    static_assert(components >= 1 && components <= 4, "a pixel has 1 to 4 components");
    if constexpr (components <= 2) {
        out[0] = greyOf(red, green, blue);
        if constexpr (components == 2) {
            out[1] = alpha;
        }
    } else {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        if constexpr (components == 4) {
            out[3] = alpha;
        }
    }
}

// count pixels of `from` components to `to` components, in and out apart.
void convertPixels(const uint8_t* in, int from, uint8_t* out, int to, std::size_t count);

// count pixels stored blue, green, red (as BMP and TGA store them) to red, green, blue and an
// opaque alpha: the RGBA decode of those files, as fast as their RGB one.
void bgrToRgba(const uint8_t* in, uint8_t* out, std::size_t count);
