/*
 * Reads a DDS file's magic, its fixed header and, where the FourCC is DX10, the extended header
 * behind it into a DdsHeader. The reads run in file order from a seek to the start, each going on
 * where the last one stopped. dataOffset grows with them, so on success it tells where the texture
 * data begins. A short read or a wrong magic sets the last error and returns false.
 */
#include "textures/DdsHeader.h"

#include <cstring>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"

namespace {

// Offsets below are from the start of the file; the header block starts after the magic.
uint32_t fieldAt(const uint8_t* block, int fileOffset) {
    // The block does not include the magic, so the width, at file offset 16, is read from byte 12
    // of the block.
    return readLe32(block + fileOffset - ddsMagicBytes);
}

// The file's own name without its folders: the stored name separates them with "\".
std::string baseName(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("\\/");
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // An empty name, or one that ends in a separator, would leave the error messages without a
    // subject.
    return base.empty() ? "DDS file" : base;
}

void readFields(const uint8_t* block, DdsHeader* header) {
    header->flags = fieldAt(block, 8);
    header->height = fieldAt(block, 12);
    header->width = fieldAt(block, 16);
    header->linearSize = fieldAt(block, 20);
    header->depth = fieldAt(block, 24);
    header->mipMapCount = fieldAt(block, 28);
    header->pixelFlags = fieldAt(block, 80);
    // The four characters are copied without a terminating zero, so they have to be compared by
    // length, as memcmp does.
    std::memcpy(header->fourCC, block + 84 - ddsMagicBytes, 4);
    header->bitCount = fieldAt(block, 88);
    header->redMask = fieldAt(block, 92);
    header->greenMask = fieldAt(block, 96);
    header->blueMask = fieldAt(block, 100);
    header->alphaMask = fieldAt(block, 104);
    header->caps = fieldAt(block, 108);
    header->caps2 = fieldAt(block, 112);
}

bool readExtendedHeader(FileData* file, DdsHeader* header) {
    uint8_t block[ddsExtendedHeaderBytes];
    if (file->read(block, ddsExtendedHeaderBytes) != ddsExtendedHeaderBytes) {
        setLastError(embers::ErrorCode::truncated, "%s: truncated in the DX10 header",
                     header->name.c_str());
        return false;
    }
    header->extended = true;
    header->dxgiFormat = readLe32(block);
    header->resourceDimension = readLe32(block + 4);
    header->miscFlag = readLe32(block + 8);
    header->arraySize = readLe32(block + 12);
    header->miscFlags2 = readLe32(block + 16);
    // The texture data follows the extended header, so its start moves from byte 128 to byte 148.
    header->dataOffset += ddsExtendedHeaderBytes;
    return true;
}

}  // namespace

bool readDdsHeader(FileData* file, DdsHeader* header) {
    *header = DdsHeader{};
    // Set after the reset, which would clear it, and before the first read, since each error
    // message here starts with it.
    header->name = baseName(file->fileName);
    file->seek(0);
    uint8_t magic[ddsMagicBytes];
    if (file->read(magic, ddsMagicBytes) != ddsMagicBytes || std::memcmp(magic, "DDS ", 4) != 0) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a DDS file", header->name.c_str());
        return false;
    }
    uint8_t block[ddsHeaderBytes];
    if (file->read(block, ddsHeaderBytes) != ddsHeaderBytes) {
        setLastError(embers::ErrorCode::truncated, "%s: truncated in the header",
                     header->name.c_str());
        return false;
    }
    readFields(block, header);
    header->dataOffset = ddsMagicBytes + ddsHeaderBytes;
    if (hasFourCC(*header) && std::memcmp(header->fourCC, "DX10", 4) == 0) {
        return readExtendedHeader(file, header);
    }
    return true;
}
