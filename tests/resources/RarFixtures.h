#pragma once

// Hand-made RAR 2.x archives for the tests: every header with its real CRC, members stored (or
// packed by the test itself), so a test can state exactly which byte of the format it is about.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One file header and the bytes after it.
struct FixtureMember {
    // The name field as stored (a Unicode name carries its zero byte and compact form here).
    std::string storedName;
    std::vector<uint8_t> data;
    uint16_t flags = 0;
    uint8_t unpackVersion = 20;
    // Windows, whose attributes are the DOS ones (0x20: archive); 3 is Unix, with a file mode.
    uint8_t hostSystem = 2;
    uint32_t attributes = 0x20;
    uint8_t method = 0x30;
    // The unpacked size declared; by default the data's size. High sizes go in with flag 0x100.
    uint64_t unpackedSize = UINT64_MAX;
    // The CRC-32 declared; by default the data's, so a member of packed data gives its unpacked
    // bytes' here.
    std::optional<uint32_t> dataCrc;
    bool wrongDataCrc = false;
    bool wrongHeaderCrc = false;
    // Bytes the flags announce after the name (salt, extended times).
    std::vector<uint8_t> afterName;
};

FixtureMember storedMember(const std::string& name, const std::string& text);
// A member of the 2.9 method whose packed bytes unpack to unpacked.
FixtureMember member29(const std::string& name, std::vector<uint8_t> packed,
                       const std::vector<uint8_t>& unpacked, bool continuesStream = false);

// Builds an archive block by block.
class RarFixture {
  public:
    // The marker and a main header with these flags.
    explicit RarFixture(uint16_t mainFlags = 0);

    RarFixture& member(const FixtureMember& member);
    // Any other block, its body after the seven bytes every block starts with.
    RarFixture& block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body);
    RarFixture& end();

    std::vector<uint8_t>& bytes() { return archiveBytes; }

  private:
    std::vector<uint8_t> archiveBytes;
};

// The CRC-32 of the bytes, as ZIP and RAR keep it.
uint32_t crc32Of(const std::vector<uint8_t>& bytes);
