#pragma once

// Plain pixels of a DDS or KTX file rearranged into a Texture: each texture component taken from
// the file byte its format row names.

#include <cstdint>
#include <memory>

#include "textures/DdsFormats.h"
#include "textures/Texture.h"

// A new texture of width x height from rows rowPitch bytes apart, each pixel format.blockBytes
// bytes; null when the texture cannot be allocated. The caller has checked that the rows exist.
std::unique_ptr<Texture> makePlainTexture(const DdsFormat& format, int components, int width,
                                          int height, const uint8_t* rows, int64_t rowPitch);
