/*
 * Makes reproducible test pictures from a seed and derives palette indices and smaller levels from
 * them. naturalPicture lays shapes and optional even noise over a gradient; photographicPicture
 * starts from its result and adds layered ValueNoise and per-pixel grain. All randomness comes
 * from Random, whose draws are consumed in sequence, so adding, removing or reordering a draw
 * changes everything after it. rgb332Indices and rgb332Palette belong together: an index from the
 * first is looked up in the table from the second.
 */
#include "bench/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// A small generator of our own: the standard distributions may differ between libraries, and the
// inputs must not.
class Random {
  public:
    // The 1 gives seed 0 a nonzero state; from zero, the shifts and exclusive-ors in next would
    // yield zero forever.
    explicit Random(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // Keeps the upper half of the product, whose bits are better mixed than the lowest ones.
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // In [low, high).
    float between(float low, float high) {
        // A float holds 24 bits exactly, so the fraction runs from 0 to 16777215/16777216 and
        // stays below 1.
        return low + (high - low) * static_cast<float>(next() >> 8) / 16777216.0f;
    }

  private:
    uint64_t state;
};

// Positions and sizes are in pixels, colours in 0..255. A round shape uses halfWidth as its radius
// and ignores halfHeight.
struct Shape {
    bool round;
    float centreX, centreY, halfWidth, halfHeight;
    float colour[3];
    float opacity;
};

// How much of the shape covers the pixel: 1 inside, 0 outside, a two-pixel ramp at the edge.
float coverage(const Shape& shape, float x, float y) {
    const float dx = std::fabs(x - shape.centreX);
    const float dy = std::fabs(y - shape.centreY);
    float outside;
    if (shape.round) {
        outside = std::sqrt(dx * dx + dy * dy) - shape.halfWidth;
    } else {
        outside = std::max(dx - shape.halfWidth, dy - shape.halfHeight);
    }
    // outside is a signed distance, negative within the shape: -1 gives 1, 0 on the edge gives
    // 0.5, and 1 gives 0.
    return std::clamp(0.5f - outside * 0.5f, 0.0f, 1.0f);
}

// Takes nine draws whatever the kind of shape, halfHeight included for round ones, so the kind
// does not shift the draws of later shapes.
Shape randomShape(Random& random, int width, int height) {
    Shape shape;
    shape.round = (random.next() & 1) != 0;
    shape.centreX = random.between(0, static_cast<float>(width));
    shape.centreY = random.between(0, static_cast<float>(height));
    shape.halfWidth = random.between(0.02f, 0.15f) * static_cast<float>(width);
    shape.halfHeight = random.between(0.02f, 0.15f) * static_cast<float>(height);
    for (float& channel : shape.colour) {
        channel = random.between(0, 255);
    }
    shape.opacity = random.between(0.5f, 1.0f);
    return shape;
}

void drawShape(const Shape& shape, Picture& picture) {
    // The margin of 2 holds the one pixel of ramp beyond the edge and the truncation below. Centre
    // 10 and half width 5 give columns 3 to 17, before clipping to the picture.
    const float reachX = shape.halfWidth + 2;
    const float reachY = (shape.round ? shape.halfWidth : shape.halfHeight) + 2;
    const int left = std::max(0, static_cast<int>(shape.centreX - reachX));
    const int right = std::min(picture.width, static_cast<int>(shape.centreX + reachX) + 1);
    const int top = std::max(0, static_cast<int>(shape.centreY - reachY));
    const int bottom = std::min(picture.height, static_cast<int>(shape.centreY + reachY) + 1);
    for (int y = top; y < bottom; ++y) {
        uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + left) * 4];
        for (int x = left; x < right; ++x, pixel += 4) {
            const float weight = coverage(shape, x + 0.5f, y + 0.5f) * shape.opacity;
            for (int c = 0; c < 3; ++c) {
                // Moves the channel towards the shape's colour by weight: 100 towards 200 at 0.25
                // gives 125. Alpha keeps the gradient's value.
                pixel[c] = static_cast<uint8_t>(pixel[c] + (shape.colour[c] - pixel[c]) * weight);
            }
        }
    }
}

// Smooth noise in -1..1 with features about cell pixels across: random values on a lattice,
// blended with a smooth step between lattice points.
class ValueNoise {
  public:
    // The 2 extra columns and rows exist because at reads one lattice point beyond the cell it is
    // in. Width 100 with cell 64 gives 3 columns, and x = 99 reads columns 1 and 2.
    ValueNoise(Random& random, int width, int height, int cellSize)
        : cell(cellSize), columns(width / cellSize + 2), values(columns * (height / cellSize + 2)) {
        for (float& value : values) {
            value = random.between(-1, 1);
        }
    }
    // x and y must lie inside the size given to the constructor. With cell 12, x = 30 falls in
    // column 2 at fraction 0.5, halfway between lattice columns 2 and 3.
    float at(int x, int y) const {
        const int cx = x / cell;
        const int cy = y / cell;
        const float fx = smooth(static_cast<float>(x % cell) / cell);
        const float fy = smooth(static_cast<float>(y % cell) / cell);
        const float top = lerp(value(cx, cy), value(cx + 1, cy), fx);
        const float bottom = lerp(value(cx, cy + 1), value(cx + 1, cy + 1), fx);
        return lerp(top, bottom, fy);
    }

  private:
    // The slope is zero at 0 and 1, so neighbouring cells meet without a crease. A fraction of
    // 0.25 becomes 0.15625.
    static float smooth(float t) { return t * t * (3 - 2 * t); }
    static float lerp(float a, float b, float t) { return a + (b - a) * t; }
    float value(int cx, int cy) const { return values[static_cast<size_t>(cy) * columns + cx]; }

    int cell;
    // Must be declared before values, whose initialiser uses it to work out the lattice size.
    int columns;
    std::vector<float> values;
};

}  // namespace

Picture naturalPicture(int width, int height, uint32_t seed, int noise) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<uint8_t>(40 + 180 * u);
            pixel[1] = static_cast<uint8_t>(60 + 120 * v);
            pixel[2] = static_cast<uint8_t>(200 - 150 * (u + v) / 2);
            pixel[3] = static_cast<uint8_t>(255 - 160 * v);
        }
    }
    Random random(seed);
    // Later shapes blend over earlier ones, so their order is part of the result.
    for (int i = 0; i < 60; ++i) {
        drawShape(randomShape(random, width, height), picture);
    }
    if (noise > 0) {
        // With noise 3 the span is 7: the remainder 0..6 less 3 gives an offset of -3..3.
        const uint32_t span = static_cast<uint32_t>(2 * noise + 1);
        for (size_t i = 0; i < picture.rgba.size(); ++i) {
            // Alpha stays noiseless and uses up no draw.
            if (i % 4 == 3) {
                continue;
            }
            const int value = picture.rgba[i] + static_cast<int>(random.next() % span) - noise;
            picture.rgba[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return picture;
}

Picture photographicPicture(int width, int height, uint32_t seed) {
    Picture picture = naturalPicture(width, height, seed, 0);
    // A different seed keeps this stream from repeating the one that placed the shapes.
    Random random(seed ^ 0x5A17u);
    // Coarse octaves shade brightness; the finest one also shifts hue a little, as real
    // surfaces do from grain to grain.
    const ValueNoise coarse(random, width, height, 64);
    // Each field draws its whole lattice on construction, so the order of these declarations
    // matters as well.
    const ValueNoise middle(random, width, height, 12);
    const ValueNoise fine(random, width, height, 3);
    const ValueNoise tint(random, width, height, 3);
    for (int y = 0; y < height; ++y) {
        uint8_t* pixel = &picture.rgba[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, pixel += 4) {
            const float shade = 16 * coarse.at(x, y) + 6 * middle.at(x, y) + 3 * fine.at(x, y);
            const float hue = 2 * tint.at(x, y);
            // Hue raises red while it lowers blue. Alpha gets no texture, though the loop below
            // still squeezes it and adds grain.
            const float change[4] = {shade + hue, shade, shade - hue, 0};
            for (int c = 0; c < 4; ++c) {
                // Sensor noise: up to two levels either way, most often none or one, as the
                // sum of two draws from -1, 0, 1.
                const uint32_t draw = random.next();
                // Takes two base-3 digits from one draw: 5 gives 2 + 1 - 2 = 1.
                const int noise = static_cast<int>(draw % 3 + draw / 3 % 3) - 2;
                // The shapes' colours are first squeezed into 30..225, so that texture and noise
                // never clip: a clipped stretch would be flat.
                const float base = 30 + pixel[c] * (195.0f / 255);
                // The fields shift a channel by at most 16 + 6 + 3 + 2 = 27 and the grain by 2, so
                // a base of 30..225 stays within 1..254.
                const int value = static_cast<int>(std::lround(base + change[c])) + noise;
                pixel[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
    return picture;
}

// Packs the top three bits of red and green and the top two of blue into a byte, dropping alpha.
// The colour (200, 100, 50) becomes 192 + 12 + 0 = 204.
std::vector<uint8_t> rgb332Indices(const Picture& picture) {
    std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t* pixel = &picture.rgba[i * 4];
        indices[i] =
            static_cast<uint8_t>((pixel[0] & 0xE0) | ((pixel[1] >> 3) & 0x1C) | (pixel[2] >> 6));
    }
    return indices;
}

// Gives 256 RGB triples, 768 bytes, stretching each field so that its largest code reaches 255.
// Index 204 holds 6, 3 and 0, which become (218, 109, 0).
std::vector<uint8_t> rgb332Palette() {
    std::vector<uint8_t> palette;
    for (int index = 0; index < 256; ++index) {
        palette.push_back(static_cast<uint8_t>((index >> 5) * 255 / 7));
        palette.push_back(static_cast<uint8_t>(((index >> 2) & 7) * 255 / 7));
        palette.push_back(static_cast<uint8_t>((index & 3) * 255 / 3));
    }
    return palette;
}

// Averages 2 by 2 blocks, each channel on its own. An odd size above 1 loses its last row or
// column: width 5 becomes 2 and reads columns 0 to 3.
Picture halvedPicture(const Picture& level) {
    Picture smaller;
    smaller.width = std::max(1, level.width / 2);
    smaller.height = std::max(1, level.height / 2);
    smaller.rgba.resize(static_cast<size_t>(smaller.width) * smaller.height * 4);
    for (int y = 0; y < smaller.height; ++y) {
        for (int x = 0; x < smaller.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters when a side is 1 pixel long: the same pixel is then
                        // read twice, and the sum still has four terms.
                        const int sx = std::min(2 * x + dx, level.width - 1);
                        const int sy = std::min(2 * y + dy, level.height - 1);
                        sum += level.rgba[(static_cast<size_t>(sy) * level.width + sx) * 4 + c];
                    }
                }
                // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42 and give 11, where plain
                // division would give 10.
                smaller.rgba[(static_cast<size_t>(y) * smaller.width + x) * 4 + c] =
                    static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return smaller;
}
