#pragma once

#include <cstdint>

// The three calls may run on any number of threads at once: each works on its own state.

// One member of an archive as listRarArchive reports it.
struct RarMemberRecord {
    // Zero-terminated, malloc'ed; UTF-8 when the archive stores a Unicode name.
    char* name;
    uint32_t nameLength;
    uint64_t packedSize;
    uint64_t unpackedSize;
    uint8_t hostSystem;
    uint32_t crc;
    uint32_t fileTime;
    uint8_t unpackVersion;
    uint8_t method;
    uint32_t attributes;
    RarMemberRecord* next;
};

// Lists the archive's members up to the first header that cannot be read or is not supported. The
// count listed; *list is the first record, or null when nothing could be listed. Each call works
// on its own state, so calls may come in any order after any failure.
int listRarArchive(const char* archiveName, RarMemberRecord** list);

// Releases every record of a list and its names. Null is allowed.
void freeRarList(RarMemberRecord* list);

// Extracts the first member whose name matches (ASCII case aside, "/" and "\" alike). Non-zero on
// success, with *buffer malloc'ed holding exactly *length bytes whose CRC-32 matched the header's;
// zero on failure, with *buffer null and *length 0. Encrypted members always fail: no password is
// ever tried.
int extractRarMember(uint8_t** buffer, uint32_t* length, const char* memberName,
                     const char* archiveName, const char* password);
