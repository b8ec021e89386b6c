#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "embers/Image.h"

class DecodeTarget;
class FileData;

// One image format as both image APIs find it: the loader registry, which sends a file whose
// extension lies to the loader its first bytes name, and decodeImage, which reads any bytes with
// the format's reader directly.
struct ImageFormatEntry {
    embers::ImageFormat format;
    // The registry key of the framework's loader for the format.
    const char* loaderKey;
    // The first bytes of every such file; empty for a format known by its name alone (TGA).
    const uint8_t* signature;
    std::size_t signatureLength;
    // The format's readers (textures/FormatReaders.h).
    bool (*decode)(FileData& file, DecodeTarget& target);
    bool (*describe)(FileData& file, embers::ImageInfo* info);
    // The faces of a cube map, in the order +X, -X, +Y, -Y, +Z, -Z (null for a face the file
    // lacks); null for a format without cube maps. The target asks for the components and takes
    // the warnings.
    bool (*decodeCubeMap)(FileData& file, std::unique_ptr<Texture> faces[6], DecodeTarget& target);
};

// The format whose signature the bytes start with, or null.
const ImageFormatEntry* formatBySignature(const uint8_t* bytes, std::size_t size);

// The format without a signature that a name's extension names, matched without regard to ASCII
// case: TGA for a name ending in ".tga"; else null.
const ImageFormatEntry* formatByName(std::string_view name);
