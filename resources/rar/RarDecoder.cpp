/*
 * Lists and extracts RAR members through plain functions that hand malloc'ed memory to the caller.
 * Listing and extraction each parse the archive afresh into a local object that is gone on return,
 * so results are copied or released out of it first. Listing turns the parsed members into a
 * linked chain that freeRarList later takes apart. Extraction finds one member by name, decodes it
 * into an output buffer and passes that buffer's ownership on.
 */
#include "resources/rar/RarDecoder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileErrorCode.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/RarArchive.h"

namespace {

// Copies a parsed member into a record that outlives the archive. Null when either allocation
// fails, with nothing left allocated. calloc leaves next null, so a record ends its list until
// another is linked after it.
RarMemberRecord* newRecord(const rar::Member& member) {
    auto* record = static_cast<RarMemberRecord*>(std::calloc(1, sizeof(RarMemberRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    // One byte more than the name for the terminator: a 5-character name takes 6 bytes, while
    // nameLength stays 5.
    record->name = static_cast<char*>(std::malloc(member.name.size() + 1));
    if (record->name == nullptr) {
        std::free(record);
        return nullptr;
    }
    std::memcpy(record->name, member.name.c_str(), member.name.size() + 1);
    record->nameLength = static_cast<uint32_t>(member.name.size());
    record->packedSize = member.packedSize;
    // Directories hold no bytes, whatever their header says.
    record->unpackedSize = member.isDirectory() ? 0 : member.unpackedSize;
    record->hostSystem = member.hostSystem;
    record->crc = member.crc;
    record->fileTime = member.fileTime;
    record->unpackVersion = member.unpackVersion;
    record->method = member.method;
    record->attributes = member.attributes;
    return record;
}

// The archive a name gives, parsed; false with the reason set when it cannot be used.
bool openArchive(rar::Archive& archive, const char* archiveName) {
    std::unique_ptr<ByteSource> source = openFileSource(archiveName);
    // errno is read before anything else can change it.
    const embers::ErrorCode unopened =
        source == nullptr ? fileErrorCode(errno) : embers::ErrorCode::none;
    // A null source is handed on too, along with the code taken from errno, so the outcome is
    // decided in one place.
    return archive.open(std::move(source), archiveName, unopened);
}

}  // namespace

int listRarArchive(const char* archiveName, RarMemberRecord** list) {
    *list = nullptr;
    rar::Archive archive;
    if (archiveName == nullptr || !openArchive(archive, archiveName)) {
        return 0;
    }
    // link is the pointer the next record goes into: first the caller's *list, then the next field
    // of the record just added. Records thus keep archive order without a walk to the tail.
    RarMemberRecord** link = list;
    int count = 0;
    for (const rar::Member& member : archive.members()) {
        RarMemberRecord* record = newRecord(member);
        if (record == nullptr) {
            // The partial list is already null-terminated, so the usual release works on it, even
            // when the first record failed and *list is still null.
            freeRarList(*list);
            *list = nullptr;
            setLastError(embers::ErrorCode::outOfMemory, "%s: no memory for the listing",
                         archiveName);
            return 0;
        }
        *link = record;
        link = &record->next;
        ++count;
    }
    return count;
}

void freeRarList(RarMemberRecord* list) {
    while (list != nullptr) {
        // next must be read before the record holding it is freed.
        RarMemberRecord* next = list->next;
        std::free(list->name);
        std::free(list);
        list = next;
    }
}

int extractRarMember(uint8_t** buffer, uint32_t* length, const char* memberName,
                     const char* archiveName, const char* password) {
    *buffer = nullptr;
    *length = 0;
    rar::Archive archive;
    if (memberName == nullptr || archiveName == nullptr || !openArchive(archive, archiveName)) {
        return 0;
    }
    const int index = archive.find(memberName);
    if (index < 0) {
        setLastError(embers::ErrorCode::notFound, "%s: no member %s", archiveName, memberName);
        return 0;
    }
    const rar::Member& member = archive.members()[static_cast<size_t>(index)];
    rar::OutputBuffer out(member.unpackedSize);
    // One request, so nothing decoded on the way is worth keeping.
    rar::Extractor extractor(archive, 0);
    // The caller's outputs are filled only after this succeeds; on failure they keep the null and
    // 0 set on entry.
    if (!extractor.extract(static_cast<size_t>(index), out)) {
        return 0;
    }
    *length = static_cast<uint32_t>(out.size());
    *buffer = out.release();
    return *buffer != nullptr ? 1 : 0;
}
