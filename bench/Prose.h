#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text that deflates the way ordinary documents do: words drawn from a small vocabulary, in
// sentences and lines. The same seed gives the same text.
std::string prose(size_t bytes, uint32_t seed);
