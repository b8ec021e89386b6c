/*
 * Assembles RAR 5.0 archives byte by byte for the tests. member() and service() lay out their
 * fields in format order and hand them to header(), which puts type and flags in front, then their
 * size, then a CRC-32 over all of that, and appends the result and the data area to archiveBytes.
 * Calls chain and write in call order, so a test decides the sequence of headers; nothing here
 * checks that the sequence or the declared sizes make sense.
 */
#include "Rar5Fixtures.h"

#include <blake2.h>

#include <algorithm>

#include "RarFixtures.h"
#include "tools/common/LittleEndianWriter.h"

namespace {

const std::vector<uint8_t> marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

constexpr uint64_t fileHeaderType = 2;
constexpr uint64_t serviceHeaderType = 3;
constexpr uint64_t hasExtra = 0x1;
constexpr uint64_t hasData = 0x2;

std::vector<uint8_t> extraArea(const std::vector<Rar5Record>& records) {
    std::vector<uint8_t> area;
    for (const Rar5Record& record : records) {
        std::vector<uint8_t> typed;
        putVint(typed, record.type);
        typed.insert(typed.end(), record.body.begin(), record.body.end());
        // A declared size replaces the true one here alone: the record's own bytes still follow in
        // full, so a test can make the two disagree.
        putVint(area, record.size.value_or(typed.size()));
        area.insert(area.end(), typed.begin(), typed.end());
    }
    return area;
}

}  // namespace

void putVint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        // The cast keeps the low eight bits and the OR sets the top one, which says that more
        // follow: 300 gives 0xAC, then 300 >> 7 = 2 ends it with 0x02.
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

Rar5Record blake2spRecord(const std::array<uint8_t, 32>& digest) {
    // The hash kind, then the digest: sized once, as GCC 12 misreads a grown one-byte vector.
    Rar5Record record{0x02, std::vector<uint8_t>(1 + digest.size(), 0), {}};
    // Byte 0 stays zero, which is the kind of a BLAKE2sp hash.
    std::copy(digest.begin(), digest.end(), record.body.begin() + 1);
    return record;
}

Rar5Record redirectionRecord(uint64_t kind, const std::string& target) {
    Rar5Record record{0x05, {}, {}};
    putVint(record.body, kind);
    putVint(record.body, 0);
    putVint(record.body, target.size());
    record.body.insert(record.body.end(), target.begin(), target.end());
    return record;
}

Rar5Record encryptionRecord() {
    // Version 0, no flags, 2^15 rounds, then the salt and the initialisation vector.
    Rar5Record record{0x01, {0, 0, 15}, {}};
    record.body.resize(record.body.size() + 32, 0xA5);
    return record;
}

std::array<uint8_t, 32> blake2spOf(const std::vector<uint8_t>& bytes) {
    std::array<uint8_t, 32> digest{};
    // A null key of length 0 gives the plain, unkeyed hash.
    blake2sp(digest.data(), bytes.data(), nullptr, digest.size(), bytes.size(), 0);
    return digest;
}

Rar5HeaderSpec storedMember5(const std::string& name, const std::string& text) {
    Rar5HeaderSpec member;
    member.name = name;
    member.data.assign(text.begin(), text.end());
    return member;
}

Rar5Fixture::Rar5Fixture(uint64_t archiveFlags) : archiveBytes(marker) {
    std::vector<uint8_t> fields;
    putVint(fields, archiveFlags);
    header(1, 0, fields);
}

Rar5Fixture Rar5Fixture::markerOnly() {
    // The constructor adds a main header whatever its flags, so the bytes are set back to the
    // marker afterwards.
    Rar5Fixture fixture(0);
    fixture.archiveBytes = marker;
    return fixture;
}

Rar5Fixture& Rar5Fixture::header(uint64_t type, uint64_t flags, const std::vector<uint8_t>& fields,
                                 const std::vector<uint8_t>& data, bool wrongCrc) {
    std::vector<uint8_t> body;
    putVint(body, type);
    putVint(body, flags);
    body.insert(body.end(), fields.begin(), fields.end());
    std::vector<uint8_t> sized;
    putVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    // The CRC covers the size field, type, flags and fields, but not the data area. Flipping all
    // 32 bits gives a wrong value whatever the right one is.
    put32(archiveBytes, crc32Of(sized) ^ (wrongCrc ? 0xFFFFFFFF : 0));
    archiveBytes.insert(archiveBytes.end(), sized.begin(), sized.end());
    archiveBytes.insert(archiveBytes.end(), data.begin(), data.end());
    return *this;
}

Rar5Fixture& Rar5Fixture::member(const Rar5HeaderSpec& member) {
    const std::vector<uint8_t> extra = extraArea(member.records);
    std::vector<uint8_t> fields;
    // This field may be present only together with the hasExtra flag set below, and it comes
    // before the data size. The area itself goes last, after the name.
    if (!extra.empty()) {
        putVint(fields, extra.size());
    }
    putVint(fields, member.data.size());
    putVint(fields, member.fileFlags);
    putVint(fields, member.unpackedSize.value_or(member.data.size()));
    putVint(fields, 0x20);  // attributes
    if ((member.fileFlags & 0x2) != 0) {
        put32(fields, 0x5E000000);
    }
    if ((member.fileFlags & 0x4) != 0) {
        put32(fields, member.crc.value_or(crc32Of(member.data)));
    }
    putVint(fields, member.compression);
    putVint(fields, 1);  // Unix
    putVint(fields, member.name.size());
    fields.insert(fields.end(), member.name.begin(), member.name.end());
    fields.insert(fields.end(), extra.begin(), extra.end());
    // hasData is set even for empty data, because the data size field is written in either case.
    const uint64_t flags = (extra.empty() ? 0 : hasExtra) | hasData | member.headerFlags;
    return header(fileHeaderType, flags, fields, member.data, member.wrongHeaderCrc);
}

Rar5Fixture& Rar5Fixture::service(const std::string& name, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> fields;
    putVint(fields, data.size());
    putVint(fields, 0x4);
    putVint(fields, data.size());
    putVint(fields, 0);
    put32(fields, crc32Of(data));
    putVint(fields, 0);
    putVint(fields, 1);
    putVint(fields, name.size());
    fields.insert(fields.end(), name.begin(), name.end());
    return header(serviceHeaderType, hasData, fields, data);
}

Rar5Fixture& Rar5Fixture::end() {
    // The single field is the end header's own flags, none set.
    return header(5, 0, {0});
}

Rar5Fixture& Rar5Fixture::raw(const std::vector<uint8_t>& bytes) {
    archiveBytes.insert(archiveBytes.end(), bytes.begin(), bytes.end());
    return *this;
}
