// The 1.5 method decoder on its own: the members of real archives packed with it, and streams cut
// short, damaged or made up, which must fail cleanly (the sanitizer build checks they stay in
// bounds).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "resources/rar/BitReader.h"
#include "resources/rar/Unpack15.h"
#include "resources/rar/Window.h"
#include "support/TestFiles.h"

namespace {

uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xffffffff;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc >> 1 ^ (crc & 1 ? 0xedb88320 : 0);
        }
    }
    return ~crc;
}

// One member of a RAR 2.x archive as its file header describes it.
struct PackedMember {
    std::string name;
    std::vector<uint8_t> packed;
    uint32_t size = 0;
    uint32_t crc = 0;
    int unpackVersion = 0;
};

// The file headers of an archive in order, found by walking its blocks; just enough to reach the
// packed bytes of well-formed corpus archives.
std::vector<PackedMember> membersOf(const std::string& path) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    std::vector<PackedMember> members;
    size_t at = 7;
    while (at + 7 <= bytes.size()) {
        const uint32_t type = bytes[at + 2];
        const uint32_t flags = le16(bytes, at + 3);
        const uint32_t headerSize = le16(bytes, at + 5);
        if (type == 0x7b || headerSize < 7) {
            break;
        }
        uint64_t dataSize = 0;
        if (type == 0x74 && at + 32 <= bytes.size()) {
            PackedMember member;
            dataSize = le32(bytes, at + 7);
            member.size = le32(bytes, at + 11);
            member.crc = le32(bytes, at + 16);
            member.unpackVersion = bytes[at + 24];
            const uint32_t nameSize = le16(bytes, at + 26);
            if (at + 32 + nameSize > bytes.size() || at + headerSize + dataSize > bytes.size()) {
                break;
            }
            member.name.assign(bytes.begin() + at + 32, bytes.begin() + at + 32 + nameSize);
            member.packed.assign(bytes.begin() + at + headerSize,
                                 bytes.begin() + at + headerSize + dataSize);
            members.push_back(member);
        } else if (flags & 0x8000) {
            dataSize = le32(bytes, at + 7);
        }
        at += headerSize + dataSize;
    }
    return members;
}

struct Decoded {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

// Decodes packed into a member of the given size, as the first member of a stream.
Decoded decodeMember(rar::Unpack15& decoder, rar::Window& window,
                     const std::vector<uint8_t>& packed, uint32_t size) {
    window.reset();
    rar::OutputBuffer out(size);
    window.beginMember(size, &out);
    rar::BitReader in(packed.data(), packed.size());
    Decoded result;
    result.ok = decoder.decode(in, window, false);
    const bool handedOver = window.endMember();
    result.ok = result.ok && handedOver;
    result.bytes.assign(out.data(), out.data() + out.size());
    return result;
}

class RarUnpack15Test : public testing::Test {
  protected:
    void SetUp() override {
        members = membersOf(corpusDir() + "/rar/BoatModernEnglish-regular-unpack15-dos.rar");
        ASSERT_EQ(members.size(), 2u);
        ASSERT_EQ(members[0].name, "BOATMO~1.WAV");
        ASSERT_EQ(members[0].unpackVersion, 15);
        ASSERT_TRUE(window.isOk());
    }

    const PackedMember& sound() const { return members[0]; }
    const PackedMember& licence() const { return members[1]; }

    void expectDecodes(const PackedMember& member) {
        const Decoded decoded = decodeMember(decoder, window, member.packed, member.size);
        EXPECT_TRUE(decoded.ok) << member.name;
        EXPECT_EQ(decoded.bytes.size(), member.size) << member.name;
        EXPECT_EQ(crc32Of(decoded.bytes), member.crc) << member.name;
    }

    std::vector<PackedMember> members;
    rar::Window window;
    rar::Unpack15 decoder;
};

TEST_F(RarUnpack15Test, RealMembersDecodeToTheirChecksums) {
    expectDecodes(sound());
    expectDecodes(licence());

    // A 7-byte member of another archive, packed with the method's normal (not best) setting.
    const std::vector<PackedMember> other = membersOf(corpusDir() + "/rar/rar15-comment.rar");
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(other[0].unpackVersion, 15);
    expectDecodes(other[0]);
}

// Without solid every member starts from the method's initial state, whatever the decoder did
// before, a failure included.
TEST_F(RarUnpack15Test, EachMemberStartsAfresh) {
    expectDecodes(licence());
    expectDecodes(sound());
    expectDecodes(licence());

    std::vector<uint8_t> cut(sound().packed.begin(), sound().packed.begin() + 5000);
    EXPECT_FALSE(decodeMember(decoder, window, cut, sound().size).ok);
    expectDecodes(licence());
    expectDecodes(sound());
}

// Past its end the bit reader gives zero bits, which decode to something: only the overrun check
// stops a cut stream from passing for a whole one, even when only its last bits are missing.
TEST_F(RarUnpack15Test, CutStreamsFail) {
    const std::vector<uint8_t>& packed = sound().packed;
    for (size_t keep : {size_t{0}, size_t{1}, size_t{64}, packed.size() / 2, packed.size() - 1}) {
        const std::vector<uint8_t> cut(packed.begin(), packed.begin() + keep);
        const Decoded decoded = decodeMember(decoder, window, cut, sound().size);
        EXPECT_FALSE(decoded.ok) << "kept " << keep << " bytes";
    }
}

// Streams made by hand from the method's initial state.
TEST_F(RarUnpack15Test, HandMadeStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packed;
        uint32_t size;
        bool ok;
    };
    const Case cases[] = {
        // Nothing to produce reads nothing.
        {"an empty member", {}, 0, true},
        // Flag bits 00 make a short match; its shortest codes give length 2 at distance 1,
        // before the first byte of the stream.
        {"a match before the stream's start", std::vector<uint8_t>(64, 0x00), 10, false},
        // The flag byte's rank code has a 257th code, all ones, that stands for no flag byte.
        {"a flag byte rank past the set", std::vector<uint8_t>(64, 0xff), 10, false},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decodeMember(decoder, window, c.packed, c.size);
        EXPECT_EQ(decoded.ok, c.ok) << c.what;
        EXPECT_EQ(decoded.bytes.size(), c.ok ? c.size : 0u) << c.what;
    }
}

// Damaged real streams reach deep into the adaptive tables and the code choices; random ones, as
// the solid continuation of a real member so that their matches have history to reach, into every
// rare branch. Each ends, and a success means exactly the declared bytes.
TEST_F(RarUnpack15Test, DamagedAndRandomStreamsEndCleanly) {
    std::mt19937 random(1515);
    auto expectClean = [](const Decoded& decoded, uint32_t size, const std::string& what) {
        if (decoded.ok) {
            EXPECT_EQ(decoded.bytes.size(), size) << what;
        } else {
            EXPECT_LE(decoded.bytes.size(), size) << what;
        }
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> damaged = sound().packed;
        for (int flips = 1 + round % 8; flips > 0; --flips) {
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        expectClean(decodeMember(decoder, window, damaged, sound().size), sound().size,
                    "damaged, round " + std::to_string(round));
    }
    for (int round = 0; round < 100; ++round) {
        expectDecodes(sound());
        std::vector<uint8_t> noise(1 + random() % 4000);
        for (uint8_t& byte : noise) {
            byte = static_cast<uint8_t>(random());
        }
        const uint32_t size = 1 + random() % 20000;
        rar::OutputBuffer out(size);
        window.beginMember(size, &out);
        rar::BitReader in(noise.data(), noise.size());
        Decoded decoded;
        decoded.ok = decoder.decode(in, window, true);
        decoded.ok = window.endMember() && decoded.ok;
        decoded.bytes.assign(out.data(), out.data() + out.size());
        expectClean(decoded, size, "random, round " + std::to_string(round));
    }
}

}  // namespace
