#pragma once

// Shared by the DDS, JPEG and PNG loader tests: in-memory files, the texture's rows in picture
// order, and reference decodes by Pillow and djpeg.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/FileData.h"
#include "textures/Texture.h"

// A FileData over a malloc'ed copy of the bytes, as an archive source hands one out.
std::unique_ptr<FileData> fileDataFrom(const std::vector<uint8_t>& bytes);

// A decoded picture: width x height pixels of components bytes, rows top first.
struct ReferenceImage {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

// Pillow's decode of a file; form is "png" (the samples the PNG loader keeps for the file's colour
// type, reduced to 8 bits), a Pillow mode such as "RGB" or "RGBA", or "size" (the declared size
// only, no pixels).
ReferenceImage pillowDecode(const std::string& path, const std::string& form);

// Runs a Python program with the interpreter that has Pillow; false when there is none or the
// program fails.
bool runPillowProgram(const std::string& code);

// djpeg's PPM/PGM output for a JPEG file, grey widened to RGB.
ReferenceImage djpegDecode(const std::string& path);

// The pixel bytes of an uncompressed texture, rows reordered so that the first is row
// height - 1 (the top of the picture for loaders that store the picture bottom first).
std::vector<uint8_t> rowsTopFirst(const Texture& texture);
// The pixel bytes as stored, row 0 first.
std::vector<uint8_t> rowsAsStored(const Texture& texture);
