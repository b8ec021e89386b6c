#pragma once

// Plain pixels of a DDS or KTX file rearranged into rows: each component taken from the file byte
// its format row names.

#include <cstdint>
#include <memory>

#include "textures/DdsFormats.h"
#include "textures/Texture.h"

class DecodeTarget;

// width x height pixels of the format's own components, from rows rowPitch bytes apart in the
// file, each pixel format.blockBytes bytes, into the target's rows in the component count it asks
// for, each row converted as it is read. False when the target has no room. The caller has checked
// that the rows exist.
bool decodePlainPixels(const DdsFormat& format, int components, int width, int height,
                       const uint8_t* rows, int64_t rowPitch, DecodeTarget& target);

// The same into a new texture of the format's own components, as the framework's loaders give it;
// null when the texture cannot be allocated.
std::unique_ptr<Texture> makePlainTexture(const DdsFormat& format, int components, int width,
                                          int height, const uint8_t* rows, int64_t rowPitch);
