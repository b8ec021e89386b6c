// The PPMd decoder on its own, below the 2.9 method that calls it: the sizes and orders it must
// refuse, real PPM blocks from the corpus decoded against the bytes EXPECTED gives, a model carried
// on into the next member of a solid archive, and hostile streams that must end in -1 without
// touching memory outside the model (run under the sanitizer build too).
#include "resources/rar/PpmdDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/ByteSource.h"
#include "resources/rar/BitReader.h"
#include "resources/rar/RarArchive.h"
#include "support/RarCorpus.h"

namespace {

using rar::BitReader;
using rar::PpmdDecoder;

constexpr size_t megabyte = static_cast<size_t>(1) << 20;

// One member's PPM block as the 2.9 method frames it: a header byte (bit 7 set for PPM; the low
// five bits the order less one, orders above 16 growing by three; 0x20 a memory byte follows, in
// megabytes less one, and the model restarts; 0x40 an escape byte follows), then the range coded
// symbols. After the escape symbol, 2 ends the member, 4 and 5 are matches, any other value but
// 0 and 3 (a switch to LZ, a filter, which these members do not use) is the escape byte itself.
struct PpmMember {
    std::vector<uint8_t> bytes;
    bool complete = false;
};

PpmMember decodePpmMember(const std::vector<uint8_t>& packed, uint64_t size, PpmdDecoder& decoder) {
    PpmMember result;
    BitReader in(packed.data(), packed.size());
    const uint32_t flags = in.get(8);
    if (!(flags & 0x80)) {
        return result;
    }
    int order = static_cast<int>(flags & 0x1F) + 1;
    if (order > 16) {
        order = 16 + (order - 16) * 3;
    }
    const bool restart = (flags & 0x20) != 0;
    const size_t memory = restart ? (in.get(8) + 1) * megabyte : 0;
    const int escape = (flags & 0x40) ? static_cast<int>(in.get(8)) : 2;
    if (!decoder.start(in, order, memory, restart)) {
        return result;
    }
    std::vector<uint8_t>& out = result.bytes;
    while (out.size() <= size) {
        const int symbol = decoder.decodeByte(in);
        if (symbol < 0) {
            return result;
        }
        if (symbol != escape) {
            out.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        const int code = decoder.decodeByte(in);
        if (code == 2) {
            result.complete = out.size() == size && !in.overrun();
            return result;
        }
        size_t distance = 1;
        size_t length = 1;
        if (code == 4) {
            distance = 0;
            for (int i = 0; i < 3; ++i) {
                distance = (distance << 8) | static_cast<size_t>(decoder.decodeByte(in));
            }
            distance += 2;
            length = static_cast<size_t>(decoder.decodeByte(in)) + 32;
        } else if (code == 5) {
            length = static_cast<size_t>(decoder.decodeByte(in)) + 4;
        } else if (code < 0 || code == 0 || code == 3) {
            return result;
        } else {
            out.push_back(static_cast<uint8_t>(escape));
            continue;
        }
        if (distance > out.size()) {
            return result;
        }
        for (size_t i = 0; i < length; ++i) {
            out.push_back(out[out.size() - distance]);
        }
    }
    return result;
}

// The member's packed bytes and its EXPECTED line, or false when the corpus does not have it.
bool readCorpusMember(const std::string& archiveName, const std::string& memberName,
                      std::vector<uint8_t>& packed, RarExpectation& expected) {
    const std::string folder = rarCorpusDir("v29");
    if (folder.empty()) {
        return false;
    }
    for (const RarExpectation& line : readRarExpectations(folder)) {
        if (line.archive == archiveName && line.member == memberName) {
            expected = line;
        }
    }
    rar::Archive archive;
    const std::string path = folder + "/" + archiveName;
    if (expected.archive.empty() || !archive.open(openFileSource(path.c_str()), path)) {
        return false;
    }
    const int index = archive.find(memberName.c_str());
    return index >= 0 && archive.readPacked(archive.members()[index], packed);
}

TEST(PpmdDecoder, RefusesOrdersAndSizesOutsideTheFormat) {
    const std::vector<uint8_t> start(4, 0);
    struct Case {
        int order;
        size_t memory;
    };
    const Case refused[] = {
        {1, megabyte},  {0, megabyte}, {65, megabyte}, {2, PpmdDecoder::maxMemoryBytes + 1},
        {64, SIZE_MAX}, {8, 0},
    };
    for (const Case& c : refused) {
        PpmdDecoder decoder;
        BitReader in(start.data(), start.size());
        ASSERT_TRUE(decoder.start(in, 4, megabyte, true));
        BitReader again(start.data(), start.size());
        EXPECT_FALSE(decoder.start(again, c.order, c.memory, true))
            << "order " << c.order << ", " << c.memory << " bytes";
        // A refused restart must not leave the old model to be continued.
        EXPECT_FALSE(decoder.hasModel());
        EXPECT_EQ(decoder.decodeByte(again), -1);
    }
}

TEST(PpmdDecoder, TakesTheLargestSizeTheFormatCanAskFor) {
    const std::vector<uint8_t> start(4, 0);
    PpmdDecoder decoder;
    BitReader in(start.data(), start.size());
    EXPECT_TRUE(decoder.start(in, 64, PpmdDecoder::maxMemoryBytes, true));
    EXPECT_TRUE(decoder.hasModel());
}

TEST(PpmdDecoder, CannotContinueWithoutAModel) {
    const std::vector<uint8_t> start(4, 0);
    PpmdDecoder decoder;
    BitReader in(start.data(), start.size());
    EXPECT_FALSE(decoder.start(in, 4, megabyte, false));
    EXPECT_EQ(decoder.decodeByte(in), -1);
}

// Members that are one PPM block each, with matches through the escape symbol, a one-megabyte
// model, and orders from 4 to 61.
TEST(PpmdDecoder, DecodesCorpusMembersExactly) {
    const std::pair<const char*, const char*> members[] = {
        {"legit-maxmb63.rar", "final_payload.txt"},
        {"preserved-maxmb0.rar", "small_payload.txt"},
        {"BoatModernEnglish-audio-text-unpack30.rar", "LICENSE.txt"},
    };
    for (const auto& member : members) {
        std::vector<uint8_t> packed;
        RarExpectation expected;
        ASSERT_TRUE(readCorpusMember(member.first, member.second, packed, expected))
            << member.first;
        PpmdDecoder decoder;
        const PpmMember decoded = decodePpmMember(packed, expected.size, decoder);
        EXPECT_TRUE(decoded.complete) << member.first;
        EXPECT_EQ(decoded.bytes.size(), expected.size) << member.first;
        EXPECT_EQ(sha256Of(decoded.bytes.data(), decoded.bytes.size()), expected.sha256)
            << member.first;
    }
}

// The second member of this solid archive starts a PPM block without a restart: it decodes only
// with the model exactly as the first member left it.
TEST(PpmdDecoder, ContinuesTheModelIntoTheNextSolidMember) {
    const char* archive = "unicode.rar";
    const char* names[] = {"уииоотивл.txt", "𝐀𝐁𝐁𝐂.txt"};
    PpmdDecoder decoder;
    for (const char* name : names) {
        std::vector<uint8_t> packed;
        RarExpectation expected;
        ASSERT_TRUE(readCorpusMember(archive, name, packed, expected)) << name;
        const PpmMember decoded = decodePpmMember(packed, expected.size, decoder);
        EXPECT_TRUE(decoded.complete) << name;
        EXPECT_EQ(sha256Of(decoded.bytes.data(), decoded.bytes.size()), expected.sha256) << name;
    }
}

TEST(PpmdDecoder, HostileCorpusStreamEndsInCorruption) {
    std::vector<uint8_t> packed;
    RarExpectation expected;
    ASSERT_TRUE(
        readCorpusMember("hostile-ppm-decodechar.rar", "final_payload.txt", packed, expected));
    PpmdDecoder decoder;
    const PpmMember decoded = decodePpmMember(packed, 1 << 20, decoder);
    EXPECT_FALSE(decoded.complete);
    EXPECT_FALSE(decoder.hasModel());
}

// Noise decodes to whatever symbols the model makes of it until the code falls outside every
// interval. In a model of 64 KiB the contexts it builds on the way run out of memory many times
// over, so the restarts and the merging of free blocks run too; each stream is restarted after
// its corruption to keep going. Every symbol must be a byte, and the sanitizer build checks that
// no access leaves the model's block.
TEST(PpmdDecoder, NoiseStaysInsideTheModel) {
    std::vector<uint8_t> noise(1 << 18);
    uint32_t seed = 12345;
    for (uint8_t& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    for (int order : {2, 6, 16, 64}) {
        BitReader in(noise.data(), noise.size());
        PpmdDecoder decoder;
        int corruptions = 0;
        uint64_t symbols = 0;
        while (!in.overrun() && in.bitsConsumed() + 64 < noise.size() * 8) {
            if (!decoder.hasModel()) {
                ASSERT_TRUE(decoder.start(in, order, 64 << 10, true));
            }
            const int symbol = decoder.decodeByte(in);
            ASSERT_GE(symbol, -1);
            ASSERT_LE(symbol, 255);
            if (symbol < 0) {
                ++corruptions;
            } else {
                ++symbols;
            }
        }
        // Noise is no PPM stream: it must be found corrupt, again and again.
        EXPECT_GT(corruptions, 10) << "order " << order;
        EXPECT_GT(symbols, 10000u) << "order " << order;
    }
}

}  // namespace
