#include "textures/PixelConversion.h"

#include <cstring>

namespace {

template <int from>
void readPixel(const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    if constexpr (from <= 2) {
        *red = *green = *blue = in[0];
        *alpha = from == 2 ? in[1] : 255;
    } else {
        *red = in[0];
        *green = in[1];
        *blue = in[2];
        *alpha = from == 4 ? in[3] : 255;
    }
}

template <int from, int to>
void convert(const uint8_t* in, uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, in += from, out += to) {
        uint8_t red;
        uint8_t green;
        uint8_t blue;
        uint8_t alpha;
        readPixel<from>(in, &red, &green, &blue, &alpha);
        putPixel<to>(out, red, green, blue, alpha);
    }
}

using Converter = void (*)(const uint8_t* in, uint8_t* out, std::size_t count);

template <int from>
constexpr Converter convertersFrom[4] = {convert<from, 1>, convert<from, 2>, convert<from, 3>,
                                         convert<from, 4>};

constexpr const Converter* converters[4] = {convertersFrom<1>, convertersFrom<2>, convertersFrom<3>,
                                            convertersFrom<4>};

}  // namespace

void bgrToRgba(const uint8_t* in, uint8_t* out, std::size_t count) {
    std::size_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // A pixel and the next one's first byte read as one word, B G R b: turned round it is b R G B,
    // which shifted down and given its alpha is R G B A in memory. The last pixel goes byte by
    // byte, as its word would reach past the data.
    for (; x + 1 < count; ++x, in += 3, out += 4) {
        uint32_t word;
        std::memcpy(&word, in, 4);
        word = (__builtin_bswap32(word) >> 8) | 0xFF000000u;
        std::memcpy(out, &word, 4);
    }
#endif
    for (; x < count; ++x, in += 3, out += 4) {
        putPixel<4>(out, in[2], in[1], in[0], 255);
    }
}

void convertPixels(const uint8_t* in, int from, uint8_t* out, int to, std::size_t count) {
    if (from == to) {
        std::memcpy(out, in, count * static_cast<std::size_t>(from));
        return;
    }
    converters[from - 1][to - 1](in, out, count);
}
