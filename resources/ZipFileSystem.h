#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/FileSystem.h"

// One member as listed in the central directory.
struct ZipEntry {
    // As stored, with A to Z lowered.
    std::string name;
    // The fixed part of the central directory header, as stored.
    uint8_t header[46];
};

// Serves the members of one ZIP archive on disk. The central directory is read once, on
// construction, and the archive stays open for the life of the source, so a request costs a seek
// and a read or two. Names match without regard to ASCII case, and "\" in a request stands for "/".
class ZipFileSystem : public FileSystem {
  public:
    // Prints "Added zip source: NAME" whenever the archive could be opened.
    explicit ZipFileSystem(const std::string& archiveName);
    ~ZipFileSystem() override;

    ZipFileSystem(const ZipFileSystem&) = delete;
    ZipFileSystem& operator=(const ZipFileSystem&) = delete;

    bool isOk() const override { return !broken; }
    // The member's bytes (followed by one zero byte not counted in the length), or null when no
    // member has the name, it cannot be extracted, or its bytes differ from the CRC-32 its
    // directory entry records.
    FileData* getFile(const std::string& name) override;

    std::string fileName;
    std::vector<ZipEntry> entries;
    bool broken;

  private:
    void readDirectory();
    FileData* extract(const ZipEntry& entry) const;

    // -1 when the archive could not be opened.
    int archiveHandle;
    // As found when the directory was read; bounds every offset and size taken from it.
    int64_t archiveSize;

    // Lowered name to the first entry of that name, so a lookup needs no walk of the directory.
    std::unordered_map<std::string, size_t> firstEntryByName;
};

// Creates a ZipFileSystem for the archive and hands it to addFileSystem: true when accepted.
bool addZipSource(const char* archiveName);
