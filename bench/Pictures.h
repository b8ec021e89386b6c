#pragma once

#include <cstdint>
#include <vector>

// Test pictures that compress the way photographs do: smooth gradients under soft-edged shapes,
// with a little noise. The same seed gives the same bytes on every machine.
struct Picture {
    int width = 0;
    int height = 0;
    // RGBA, top row first.
    std::vector<uint8_t> rgba;
};

// noise is the largest change added to each channel (0 for none). Alpha is a smooth gradient.
Picture naturalPicture(int width, int height, uint32_t seed, int noise);

// A picture with a photograph's statistics: the shapes of naturalPicture under texture at several
// scales (as foliage, fabric or stone give) and sensor noise of a few levels in every channel of
// every pixel, alpha included. No two neighbours are alike, so run-length coding finds almost no
// runs and deflate little to take.
Picture photographicPicture(int width, int height, uint32_t seed);

// The picture reduced to 256 colours, 3 bits of red, 3 of green and 2 of blue per index, which
// leaves long runs of one index wherever the picture is smooth.
std::vector<uint8_t> rgb332Indices(const Picture& picture);
// The 256 RGB entries that rgb332Indices refers to.
std::vector<uint8_t> rgb332Palette();

// The next mip level: each side halved (not below 1), every pixel the rounded mean of the two by
// two it covers.
Picture halvedPicture(const Picture& level);
