#include "textures/LentFileData.h"

#include <string>

#include "resources/Paths.h"

LentFileData::LentFileData(embers::ByteView bytes, std::string_view name)
    // FileData only reads the bytes it is given, so the caller's constant ones may be lent.
    : lent(const_cast<uint8_t*>(bytes.data), static_cast<int>(bytes.size)) {
    lent.fileName = withSeparators(std::string(name), '\\');
}

LentFileData::~LentFileData() {
    // The bytes are the caller's, not FileData's to free.
    lent.data = nullptr;
}
