#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/FileSystem.h"

// One member as the archive's listing reports it.
struct RarEntry {
    // As listed: UTF-8 where the archive stores a Unicode name.
    std::string name;
    // The unpacked size; a size beyond 32 bits reads as the largest 32-bit value.
    uint32_t size;
};

// Serves the members of one RAR archive on disk. The archive is listed once, on construction, to
// know whether it can be used; each request has the decoder open it again and extract the member.
// Names match without regard to ASCII case, with "/" and "\" alike. Nothing is printed.
class RarFileSystem : public FileSystem {
  public:
    explicit RarFileSystem(const std::string& archiveName);

    bool isOk() const override { return !broken; }
    // The member's bytes, or null when no member has the name or it cannot be extracted.
    FileData* getFile(const std::string& name) override;

    std::string fileName;
    std::vector<RarEntry> entries;
    bool broken;
};

// Creates a RarFileSystem for the archive and hands it to addFileSystem: true when accepted.
bool addRarSource(const char* archiveName);
