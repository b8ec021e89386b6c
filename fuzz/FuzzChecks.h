#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"

class Texture;
class TextureLoader;

// What the image fuzz targets check of the textures their loaders return.

// Checks what a loader promises of a texture it returns and reads every byte that an upload would
// read, so that a pixel array shorter than its header says shows up under AddressSanitizer.
void checkTexture(const Texture& texture);

// A DDS input of the extended header or of a BC4/BC5 FourCC, whose sizes the loader checks against
// the data: a texture read from it holds no more than the input backs (its blocks, or plain pixels
// widened to at most 3 bytes from 1).
bool isCheckedDdsInput(const uint8_t* data, size_t size);
void checkBackedByInput(const Texture& texture, size_t inputSize);

// Loads the input as one image file and checks whatever texture comes back.
void fuzzLoader(TextureLoader& loader, const uint8_t* data, size_t size);
