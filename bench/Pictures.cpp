#include "bench/Pictures.h"

#include <algorithm>
#include <cmath>

namespace {

// A small generator of our own: the standard distributions may differ between libraries, and the
// inputs must not.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // In [low, high).
    float between(float low, float high) {
        return low + (high - low) * static_cast<float>(next() >> 8) / 16777216.0f;
    }

  private:
    uint64_t state_;
};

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
    return std::clamp(0.5f - outside * 0.5f, 0.0f, 1.0f);
}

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
                pixel[c] = static_cast<uint8_t>(pixel[c] + (shape.colour[c] - pixel[c]) * weight);
            }
        }
    }
}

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
    for (int i = 0; i < 60; ++i) {
        drawShape(randomShape(random, width, height), picture);
    }
    if (noise > 0) {
        const uint32_t span = static_cast<uint32_t>(2 * noise + 1);
        for (size_t i = 0; i < picture.rgba.size(); ++i) {
            if (i % 4 == 3) {
                continue;
            }
            const int value = picture.rgba[i] + static_cast<int>(random.next() % span) - noise;
            picture.rgba[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return picture;
}

std::vector<uint8_t> rgb332Indices(const Picture& picture) {
    std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t* pixel = &picture.rgba[i * 4];
        indices[i] =
            static_cast<uint8_t>((pixel[0] & 0xE0) | ((pixel[1] >> 3) & 0x1C) | (pixel[2] >> 6));
    }
    return indices;
}

std::vector<uint8_t> rgb332Palette() {
    std::vector<uint8_t> palette;
    for (int index = 0; index < 256; ++index) {
        palette.push_back(static_cast<uint8_t>((index >> 5) * 255 / 7));
        palette.push_back(static_cast<uint8_t>(((index >> 2) & 7) * 255 / 7));
        palette.push_back(static_cast<uint8_t>((index & 3) * 255 / 3));
    }
    return palette;
}
