/*
 * Ties each image format to its first bytes, its loader key and its readers in one table, and
 * searches that table two ways. A format with a signature is found by bytes alone, one without by
 * name alone. Both lookups return pointers into the constant table, which stay valid for the life
 * of the program.
 */
#include "textures/ImageFormats.h"

#include <cstring>
#include <string>

#include "resources/AsciiCase.h"
#include "resources/FileData.h"
#include "textures/FormatReaders.h"
#include "textures/KtxImage.h"

namespace {

constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t jpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t bmpSignature[] = {'B', 'M'};
constexpr uint8_t ddsSignature[] = {'D', 'D', 'S', ' '};

// The readers that leave the file's read position alone take it as const.
template <bool (*decode)(const FileData&, DecodeTarget&)>
bool decodeConst(FileData& file, DecodeTarget& target) {
    return decode(file, target);
}

// The reader is a template argument, so each use makes a plain function of the type the table
// needs; a pointer to a function taking const FileData& does not convert to one taking FileData&.
template <bool (*describe)(const FileData&, embers::ImageInfo*)>
bool describeConst(FileData& file, embers::ImageInfo* info) {
    return describe(file, info);
}

// As a parameter the array is a bare pointer, so the 6 is not enforced: callers must pass six.
template <bool (*decode)(const FileData&, std::unique_ptr<Texture>[6], DecodeTarget&)>
bool decodeCubeMapConst(FileData& file, std::unique_ptr<Texture> faces[6], DecodeTarget& target) {
    return decode(file, faces, target);
}

// Tried in this order; each format's first bytes differ from every other's.
constexpr ImageFormatEntry formats[] = {
    {embers::ImageFormat::png, "png", pngSignature, sizeof pngSignature, decodeConst<decodePng>,
     describeConst<describePng>, nullptr},
    {embers::ImageFormat::jpeg, "jpg", jpegSignature, sizeof jpegSignature, decodeConst<decodeJpeg>,
     describeConst<describeJpeg>, nullptr},
    {embers::ImageFormat::bmp, "bmp", bmpSignature, sizeof bmpSignature, decodeConst<decodeBmp>,
     describeConst<describeBmp>, nullptr},
    {embers::ImageFormat::dds, "dds", ddsSignature, sizeof ddsSignature, decodeDds, describeDds,
     decodeDdsCubeMap},
    // Both versions have one reader, which tells them apart by the same identifiers.
    {embers::ImageFormat::ktx, "ktx", ktx1Identifier, sizeof ktx1Identifier, decodeConst<decodeKtx>,
     describeConst<describeKtx>, decodeCubeMapConst<decodeKtxCubeMap>},
    {embers::ImageFormat::ktx2, "ktx2", ktx2Identifier, sizeof ktx2Identifier,
     decodeConst<decodeKtx>, describeConst<describeKtx>, decodeCubeMapConst<decodeKtxCubeMap>},
    // No signature: known by its name alone.
    {embers::ImageFormat::tga, "tga", nullptr, 0, decodeConst<decodeTga>,
     describeConst<describeTga>, nullptr},
};

}  // namespace

const ImageFormatEntry* formatBySignature(const uint8_t* bytes, std::size_t size) {
    for (const ImageFormatEntry& entry : formats) {
        // The length tests come before memcmp, so bytes may be null when size is 0. Without the
        // first, TGA's empty signature would match anything.
        if (entry.signatureLength != 0 && size >= entry.signatureLength &&
            std::memcmp(bytes, entry.signature, entry.signatureLength) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

const ImageFormatEntry* formatByName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return nullptr;
    }
    // "a.b.TGA" gives "tga"; a name ending in a dot gives an empty extension, which no key
    // matches.
    const std::string extension = asciiLowered(std::string(name.substr(dot + 1)));
    for (const ImageFormatEntry& entry : formats) {
        // A name ending in .png finds nothing here, so bytes without PNG's signature are not given
        // to its reader.
        if (entry.signatureLength == 0 && extension == entry.loaderKey) {
            return &entry;
        }
    }
    return nullptr;
}
