#include "resources/RarFileSystem.h"

#include <algorithm>

#include "resources/FileData.h"
#include "resources/Resources.h"
#include "resources/rar/RarDecoder.h"

RarFileSystem::RarFileSystem(const std::string& archiveName) : fileName(archiveName), broken(true) {
    RarMemberRecord* list = nullptr;
    const int count = listRarArchive(fileName.c_str(), &list);
    if (list == nullptr) {
        return;
    }
    broken = false;
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    const RarMemberRecord* record = list;
    for (int i = 0; i < count && record != nullptr; ++i, record = record->next) {
        const uint32_t size =
            static_cast<uint32_t>(std::min<uint64_t>(record->unpackedSize, UINT32_MAX));
        entries.push_back({record->name, size});
    }
    freeRarList(list);
}

FileData* RarFileSystem::getFile(const std::string& name) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    if (extractRarMember(&buffer, &length, name.c_str(), fileName.c_str(), "") == 0) {
        return nullptr;
    }
    // The decoder never hands out more than a FileData can count.
    return new FileData(buffer, static_cast<int>(length));
}

bool addRarSource(const char* archiveName) {
    return addFileSystem(new RarFileSystem(archiveName != nullptr ? archiveName : ""));
}
