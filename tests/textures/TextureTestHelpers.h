#pragma once

// Shared by the texture, BMP, TGA, registry and screenshot tests: decoding in-memory fixtures,
// reading a texture's bytes, and Pillow's decode of the same file for comparison.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "textures/Texture.h"
#include "tools/common/LittleEndianWriter.h"

namespace imagetest {

// Decodes bytes with the loader, through a FileData over a malloc'ed copy of them.
std::unique_ptr<Texture> decode(TextureLoader& loader, const std::vector<uint8_t>& bytes);
// Decodes a file on disk with the loader.
std::unique_ptr<Texture> decodeFile(TextureLoader& loader, const std::string& path);

// width x height x components bytes as stored, row 0 first; empty when there is no pixel array.
std::vector<uint8_t> storedBytes(const Texture& texture);
// The first `channels` bytes of every pixel of `components` bytes.
std::vector<uint8_t> firstChannels(const std::vector<uint8_t>& pixels, int components,
                                   int channels);

// Pillow's decode converted to mode ("RGB" or "RGBA"), bottom row first as a Texture holds it.
struct PillowImage {
    bool ok = false;
    std::string message;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
PillowImage pillowDecode(const std::string& path, const std::string& mode);

// "" when equal, else where the first difference is and how many bytes differ.
std::string describeDifference(const std::vector<uint8_t>& actual,
                               const std::vector<uint8_t>& expected);

// Little-endian field writers for building fixtures.
using ::put16;
using ::put32;

}  // namespace imagetest
