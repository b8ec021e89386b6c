#pragma once

#include <string>
#include <string_view>

#include "embers/Bytes.h"
#include "embers/Error.h"

struct ImageFormatEntry;

// What decodeImage, imageInfo and decodeImageInto check before a reader runs.

// What reasons call bytes given with this name: the name, or "image data" without one.
std::string imageReasonName(std::string_view nameHint);

// The format that reads the bytes: the one their signature names, whatever the name says, else a
// format without a signature that the name's extension names (TGA). An Error when there is none,
// when the bytes are too many for a reader (INT_MAX), or when components is not 0 to 4.
embers::Result<const ImageFormatEntry*> findImageFormat(embers::ByteView bytes,
                                                        std::string_view nameHint, int components);
