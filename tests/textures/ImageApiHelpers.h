#pragma once

// Shared by the tests of the embers:: image API: corpus bytes, an image's bytes, the component
// conversion worked out independently of the decoders, and stb_image's decode of the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "embers/Image.h"

namespace imageapi {

// The bytes of tests/data/corpus/images/RELATIVE.
std::vector<uint8_t> corpusImage(const std::string& relative);

std::vector<uint8_t> bytesOf(embers::ByteView view);

// pixels of `from` components as `to` components: grey (r * 77 + g * 150 + b * 29) >> 8, grey
// widened to r = g = b, alpha dropped or added as 255.
std::vector<uint8_t> converted(const std::vector<uint8_t>& pixels, int from, int to);

// stb_image's decode with req_comp = components, rows turned bottom first as ours are; empty when
// stb_image refuses the bytes.
std::vector<uint8_t> stbDecode(const std::vector<uint8_t>& bytes, int components);

// stb_image's 16-bit decode, samples as stored (components as the file holds them), rows bottom
// first; empty when stb_image refuses the bytes.
std::vector<uint16_t> stbDecode16(const std::vector<uint8_t>& bytes, int* components);

// rows of rowBytes each, in reverse order.
std::vector<uint8_t> rowsReversed(const std::vector<uint8_t>& pixels, std::size_t rowBytes);

}  // namespace imageapi
