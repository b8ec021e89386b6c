#pragma once

// Hand-made RAR 5.0 archives for the tests: every header with its real CRC-32 unless told
// otherwise, members stored, so a test can state exactly which field of the format it is about.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Appends a variable-length integer: seven bits a byte, low bits first.
void putVint(std::vector<uint8_t>& out, uint64_t value);

// One extra-area record: its type and the bytes after the type.
struct Rar5Record {
    uint64_t type = 0;
    std::vector<uint8_t> body;
    // The size field; by default that of the type and the body.
    std::optional<uint64_t> size;
};

Rar5Record blake2spRecord(const std::array<uint8_t, 32>& digest);
// 1 Unix symbolic link, 2 Windows symbolic link, 3 junction, 4 hard link, 5 file copy.
Rar5Record redirectionRecord(uint64_t kind, const std::string& target);
Rar5Record encryptionRecord();

// The BLAKE2sp digest of the bytes, as libb2 computes it.
std::array<uint8_t, 32> blake2spOf(const std::vector<uint8_t>& bytes);

// One file (or service) header and its data area.
struct Rar5HeaderSpec {
    std::string name;
    std::vector<uint8_t> data;
    // The file flags: 0x1 directory, 0x2 Unix time, 0x4 CRC-32 (on by default), 0x8 size unknown.
    uint64_t fileFlags = 0x4;
    // The unpacked size declared; by default the data's size.
    std::optional<uint64_t> unpackedSize;
    // The CRC-32 declared; by default the data's.
    std::optional<uint32_t> crc;
    // The compression information: version, solid bit, method, dictionary; 0 is stored, 128 KiB.
    uint64_t compression = 0;
    std::vector<Rar5Record> records;
    // Flags the header itself adds to the extra and data area ones (0x8 and 0x10: split).
    uint64_t headerFlags = 0;
    bool wrongHeaderCrc = false;
};

Rar5HeaderSpec storedMember5(const std::string& name, const std::string& text);

// Builds an archive header by header.
class Rar5Fixture {
  public:
    // The marker and a main header with these archive flags.
    explicit Rar5Fixture(uint64_t archiveFlags = 0);
    // The marker alone.
    static Rar5Fixture markerOnly();

    Rar5Fixture& member(const Rar5HeaderSpec& member);
    // A service header (type 3) of the name, with its data.
    Rar5Fixture& service(const std::string& name, const std::vector<uint8_t>& data);
    // Any header: the fields after type and flags (extra and data sizes included when the flags
    // announce them), with the data area after it.
    Rar5Fixture& header(uint64_t type, uint64_t flags, const std::vector<uint8_t>& fields,
                        const std::vector<uint8_t>& data = {}, bool wrongCrc = false);
    Rar5Fixture& end();
    Rar5Fixture& raw(const std::vector<uint8_t>& bytes);

    std::vector<uint8_t>& bytes() { return archiveBytes; }

  private:
    std::vector<uint8_t> archiveBytes;
};
