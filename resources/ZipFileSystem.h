#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "embers/Error.h"
#include "resources/FileSystem.h"
#include "resources/NameSlots.h"

class ByteSource;

// One member as listed in the central directory.
struct ZipEntry {
    // As stored, with A to Z lowered.
    std::string name;
    // The fixed part of the central directory header, as stored.
    uint8_t header[46];

    // Fields of the header, as stored: the CRC-32 of the member's bytes, and their count.
    uint32_t crc() const;
    uint32_t uncompressedSize() const;
};

// Serves the members of one ZIP archive, on disk or in memory. The central directory is read
// once, on construction, and the archive stays open (or held) for the life of the source, so a
// request costs a read or two; a member of an archive in memory is inflated straight from the
// archive's own bytes. Names match without regard to ASCII case, and "\" in a request stands for
// "/". Every failure leaves a reason naming the archive (and the member) for getLastError.
class ZipFileSystem : public FileSystem {
  public:
    // Opens the archive file. Prints "Added zip source: NAME" whenever the archive could be
    // opened.
    explicit ZipFileSystem(const std::string& archiveName);
    // Serves the archive the source holds (see memorySource), calling it name in fileName and in
    // messages. A null source is an archive that cannot be opened. Prints "Added zip source: NAME"
    // whenever the source is not null.
    ZipFileSystem(const std::string& name, std::unique_ptr<ByteSource> archive);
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
    // Reads the directory; with no archive, records why, of the kind given.
    void start(embers::ErrorCode unopened);
    void readDirectory();
    FileData* extract(const ZipEntry& entry, const std::string& request) const;

    // Null when the archive could not be opened.
    std::unique_ptr<ByteSource> archive;

    // The first entry of each lowered name, so a lookup needs no walk of the directory.
    NameSlots firstEntryByName;
};

// Creates a ZipFileSystem for the archive file and hands it to addFileSystem: true when accepted.
bool addZipSource(const char* archiveName);

// The same for an archive already in memory, such as one loadResource found inside another
// archive. Takes over the FileData, which the source keeps for its life and reads in place; it
// is deleted at once when the source is refused (a null or not-ok FileData is refused too). name
// is what the source is called: its fileName and the name in its messages and reasons.
bool addZipSource(const char* name, FileData* archive);
