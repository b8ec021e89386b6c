/*
 * Supplies image bytes and reference results for tests to compare against. Both decodes through
 * stb_image return rows bottom first, although the library delivers them top first, and both
 * answer a refused input with an empty vector. The component conversion uses plain integer
 * arithmetic and calls no decoder.
 */
#include "tests/textures/ImageApiHelpers.h"

#include <stb_image.h>

#include <cstdlib>
#include <memory>

#include "support/TestFiles.h"

namespace imageapi {

std::vector<uint8_t> corpusImage(const std::string& relative) {
    return readFileBytes(corpusDir() + "/images/" + relative);
}

std::vector<uint8_t> bytesOf(embers::ByteView view) {
    return std::vector<uint8_t>(view.data, view.data + view.size);
}

std::vector<uint8_t> converted(const std::vector<uint8_t>& pixels, int from, int to) {
    std::vector<uint8_t> out;
    // Stops before a trailing partial pixel, so leftover bytes are dropped; from must be positive
    // for the loop to advance.
    for (std::size_t i = 0; i + from <= pixels.size(); i += from) {
        const uint8_t* p = &pixels[i];
        const int red = p[0];
        const int green = from >= 3 ? p[1] : p[0];
        const int blue = from >= 3 ? p[2] : p[0];
        const int alpha = from == 2 ? p[1] : from == 4 ? p[3] : 255;
        // The weights add up to 256, so white stays 255 after the shift; pure red gives 255 * 77
        // >> 8 = 76.
        const int grey = from <= 2 ? p[0] : (red * 77 + green * 150 + blue * 29) >> 8;
        const int all[4][4] = {
            {grey}, {grey, alpha}, {red, green, blue}, {red, green, blue, alpha}};
        for (int c = 0; c < to; ++c) {
            out.push_back(static_cast<uint8_t>(all[to - 1][c]));
        }
    }
    return out;
}

std::vector<uint8_t> rowsReversed(const std::vector<uint8_t>& pixels, std::size_t rowBytes) {
    std::vector<uint8_t> out;
    // Walks back from the end, so a partial row is lost at the front: 7 bytes in rows of 3 give
    // bytes 4 to 6, then 1 to 3. The zero check prevents an endless loop.
    for (std::size_t end = pixels.size(); end >= rowBytes && rowBytes > 0; end -= rowBytes) {
        out.insert(out.end(), pixels.begin() + (end - rowBytes), pixels.begin() + end);
    }
    return out;
}

std::vector<uint8_t> stbDecode(const std::vector<uint8_t>& bytes, int components) {
    int width = 0;
    int height = 0;
    int stored = 0;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                              &stored, components),
        &stbi_image_free);
    if (pixels == nullptr) {
        return {};
    }
    // The buffer holds the requested component count, not the stored one, so components must be 1
    // to 4; 0 would yield an empty result.
    const std::vector<uint8_t> topFirst(
        pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * components);
    return rowsReversed(topFirst, static_cast<std::size_t>(width) * components);
}

std::vector<uint16_t> stbDecode16(const std::vector<uint8_t>& bytes, int* components) {
    int width = 0;
    int height = 0;
    const std::unique_ptr<stbi_us, decltype(&stbi_image_free)> samples(
        stbi_load_16_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                 components, 0),
        &stbi_image_free);
    if (samples == nullptr) {
        return {};
    }
    // Counted in samples, not bytes, because the pointer arithmetic below steps over 16-bit
    // values.
    const std::size_t rowSamples = static_cast<std::size_t>(width) * *components;
    std::vector<uint16_t> rows;
    for (int y = height - 1; y >= 0; --y) {
        rows.insert(rows.end(), samples.get() + y * rowSamples,
                    samples.get() + (y + 1) * rowSamples);
    }
    return rows;
}

}  // namespace imageapi
