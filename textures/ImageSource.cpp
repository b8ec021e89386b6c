/*
 * Checks what an image call is given and picks the format. The bytes are not read until their
 * count and pointer have been checked, and each refusal is an Error naming the data.
 */
#include "textures/ImageSource.h"

#include <climits>

#include "textures/ImageFormats.h"

std::string imageReasonName(std::string_view nameHint) {
    return nameHint.empty() ? std::string("image data") : std::string(nameHint);
}

embers::Result<const ImageFormatEntry*> findImageFormat(embers::ByteView bytes,
                                                        std::string_view nameHint, int components) {
    const std::string name = imageReasonName(nameHint);
    if (components < 0 || components > 4) {
        return embers::Error{
            embers::ErrorCode::invalidArgument,
            name + ": " + std::to_string(components) + " components asked for; 0 to 4 are"};
    }
    // Exactly INT_MAX bytes still pass.
    if (bytes.size > static_cast<size_t>(INT_MAX)) {
        return embers::Error{
            embers::ErrorCode::limit,
            name + ": " + std::to_string(bytes.size) + " bytes are more than an image may have"};
    }
    // Null with a size of 0 goes on: no signature matches it, so only a .tga name finds a format.
    if (bytes.data == nullptr && bytes.size > 0) {
        return embers::Error{embers::ErrorCode::invalidArgument, name + ": no bytes given"};
    }
    // The bytes decide before the name: PNG data called "x.tga" goes to the PNG reader.
    if (const ImageFormatEntry* format = formatBySignature(bytes.data, bytes.size)) {
        return format;
    }
    if (const ImageFormatEntry* format = formatByName(nameHint)) {
        return format;
    }
    return embers::Error{embers::ErrorCode::notAnArchive,
                         name +
                             ": not an image this framework reads: its first bytes are no PNG, "
                             "JPEG, BMP, DDS or KTX signature, and TGA, which has none, is read "
                             "only under a name ending in .tga"};
}
