/*
 * Tells KTX 1.1 from KTX 2.0 by the first twelve bytes and hands the file to the header reader of
 * the version found. readKtxImage clears the image and names it before anything is checked, so
 * that a refusal at a later step can say which file it means.
 */
#include "textures/KtxImage.h"

#include <cstring>

#include "resources/FileData.h"
#include "textures/Ktx1Header.h"
#include "textures/Ktx2Header.h"
#include "textures/KtxChecks.h"

const uint8_t ktx1Identifier[ktxIdentifierBytes] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                                    '1',  0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t ktx2Identifier[ktxIdentifierBytes] = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                                    '0',  0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

int ktxVersion(const FileData& file) {
    // A file shorter than the identifier counts as not KTX, which keeps both comparisons within
    // its bytes.
    if (file.getLength() < ktxIdentifierBytes) {
        return 0;
    }
    const uint8_t* start = file.pointerAt(0);
    if (std::memcmp(start, ktx1Identifier, ktxIdentifierBytes) == 0) {
        return 1;
    }
    return std::memcmp(start, ktx2Identifier, ktxIdentifierBytes) == 0 ? 2 : 0;
}

bool readKtxImage(const FileData& file, KtxImage* image) {
    *image = KtxImage{};
    image->name = ktxFileName(file);
    switch (ktxVersion(file)) {
        case 1:
            return readKtx1Image(file, image);
        case 2:
            return readKtx2Image(file, image);
        default:
            return refuseKtx(*image, embers::ErrorCode::notAnArchive,
                             "the identifier is neither KTX 1.1's nor KTX 2.0's");
    }
}

std::string ktxFormatName(const KtxImage& image) {
    return std::string("VK_FORMAT_") + image.format->vkName;
}
