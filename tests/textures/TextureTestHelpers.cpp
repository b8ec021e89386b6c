/*
 * Gives the texture tests two independent views of the same image: one decoded by the loader under
 * test, the other by Pillow in a separate Python process. Both end up as plain byte vectors, which
 * firstChannels can reduce to fewer channels and describeDifference turns into a short message
 * instead of a dump of every pixel.
 */
#include "tests/textures/TextureTestHelpers.h"

#include <cstdlib>
#include <cstring>

#include "resources/FileData.h"
#include "support/TestFiles.h"

namespace imagetest {

std::unique_ptr<Texture> decode(TextureLoader& loader, const std::vector<uint8_t>& bytes) {
    // Exactly the bytes given (one only for an empty file), so a read one past the end is caught
    // by the address sanitizer.
    auto* buffer = static_cast<uint8_t*>(malloc(bytes.empty() ? 1 : bytes.size()));
    // The data pointer of an empty vector may be null, which memcpy does not allow even for 0
    // bytes.
    if (!bytes.empty()) {
        memcpy(buffer, bytes.data(), bytes.size());
    }
    FileData file(buffer, static_cast<int>(bytes.size()));
    // A null from the loader becomes an empty pointer, so callers can test the result for a failed
    // decode.
    return std::unique_ptr<Texture>(loader.load(&file));
}

std::unique_ptr<Texture> decodeFile(TextureLoader& loader, const std::string& path) {
    FileData file(path.c_str());
    return std::unique_ptr<Texture>(loader.load(&file));
}

std::vector<uint8_t> storedBytes(const Texture& texture) {
    if (texture.getData() == nullptr) {
        return {};
    }
    // The first factor is widened so that the whole product is computed in size_t. This count fits
    // plain textures only; compressed ones hold blocks, not width x height x components bytes.
    const std::size_t size = static_cast<std::size_t>(texture.getWidth()) * texture.getHeight() *
                             texture.getNumComponents();
    return std::vector<uint8_t>(texture.getData(), texture.getData() + size);
}

std::vector<uint8_t> firstChannels(const std::vector<uint8_t>& pixels, int components,
                                   int channels) {
    std::vector<uint8_t> kept;
    for (std::size_t i = 0; i < pixels.size(); i++) {
        // The remainder is the byte's place within its pixel: with 4 components and 3 channels,
        // bytes 3, 7, 11 and so on are dropped. components must not be 0.
        if (static_cast<int>(i % components) < channels) {
            kept.push_back(pixels[i]);
        }
    }
    return kept;
}

PillowImage pillowDecode(const std::string& path, const std::string& mode) {
    PillowImage image;
    const std::string script = sourceDir() + "/tests/textures/texture_pillow_reference.py";
    const CommandResult result =
        runCommand("/usr/bin/python3 '" + script + "' '" + path + "' " + mode + " 2>/dev/null");
    // The script's output is a text line with width and height, then the raw pixels. Only the
    // first newline separates them, since a pixel byte may also have the value 10.
    const std::size_t newline = result.output.find('\n');
    if (result.status != 0 || newline == std::string::npos) {
        image.message = "Pillow could not decode " + path;
        return image;
    }
    image.ok = sscanf(result.output.c_str(), "%d %d", &image.width, &image.height) == 2;
    image.pixels.assign(result.output.begin() + newline + 1, result.output.end());
    return image;
}

// Only the common length is compared byte by byte. {1, 2, 3} against {1, 5, 3, 4} gives sizes 3
// and 4, 1 byte differing, first at 1. If one is just a longer copy of the other, the count is 0
// and only the sizes tell them apart.
std::string describeDifference(const std::vector<uint8_t>& actual,
                               const std::vector<uint8_t>& expected) {
    if (actual == expected) {
        return "";
    }
    std::size_t first = std::string::npos;
    std::size_t count = 0;
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); i++) {
        if (actual[i] != expected[i]) {
            first = first == std::string::npos ? i : first;
            count++;
        }
    }
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", " + std::to_string(count) + " bytes differ, first at " +
           (first == std::string::npos ? std::string("none") : std::to_string(first));
}

}  // namespace imagetest
