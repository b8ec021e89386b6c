// The 2.0 packing method on streams written bit by bit here, where every expected byte follows
// from the symbols sent: each kind of symbol, table changes, audio channels, solid members, and
// the corrupt streams that must fail. unar, given the streams as archives, confirms the
// expected bytes. Real archives are read by the archive tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RarFixtures.h"
#include "resources/rar/BitReader.h"
#include "resources/rar/Unpack20.h"
#include "resources/rar/Unpack20Tables.h"
#include "resources/rar/Window.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarBitWriter.h"

namespace v20 = rar::v20;

namespace {

// The codes of the "flat" tables: every symbol of an alphabet has one length, so its code is its
// own number in that many bits.
constexpr int mainBits = 9;
constexpr int distanceBits = 6;
constexpr int lengthCodeBits = 5;
constexpr int audioBits = 9;
// The bit-length code sent with every table gives all 19 of its symbols 5 bits.
constexpr int bitLengthCodeBits = 5;

// Writes a 2.0 stream and, beside it, the bytes it must decode to.
class Stream20 {
  public:
    // A table read of the given lengths (main, distance and length alphabets, or 257 per audio
    // channel). With keep, each length is sent as its change from the last table's.
    void tables(const std::vector<uint8_t>& lengths, bool keep, int audioChannels = 0) {
        bits.put(audioChannels != 0, 1);
        bits.put(keep, 1);
        if (audioChannels != 0) {
            bits.put(static_cast<uint32_t>(audioChannels - 1), 2);
        }
        if (!keep) {
            old.assign(old.size(), 0);
        }
        for (int i = 0; i < v20::bitLengthSymbols; ++i) {
            bits.put(bitLengthCodeBits, 4);
        }
        for (size_t i = 0; i < lengths.size(); ++i) {
            bits.put((lengths[i] - old[i]) & 0xF, bitLengthCodeBits);
            old[i] = lengths[i];
        }
    }
    void flatTables(bool keep = false) { tables(flatLengths(), keep); }
    static std::vector<uint8_t> flatLengths() {
        std::vector<uint8_t> lengths(v20::mainSymbols, mainBits);
        lengths.resize(v20::mainSymbols + v20::distanceSymbols, distanceBits);
        lengths.resize(v20::tableSize, lengthCodeBits);
        return lengths;
    }

    // The symbols of the flat LZ tables.
    void literal(uint8_t byte) {
        bits.put(byte, mainBits);
        expected += static_cast<char>(byte);
    }
    void literals(const std::string& text) {
        for (char c : text) {
            literal(static_cast<uint8_t>(c));
        }
    }
    // A match of symbols 270-297: codedLength is what the length code says (3 or more), before
    // the distance adds to it; length is what it must copy.
    void longMatch(uint32_t codedLength, uint32_t distance, uint32_t length) {
        const int code = lengthCode(codedLength - 3);
        bits.put(static_cast<uint32_t>(v20::firstLengthSymbol + code), mainBits);
        putExtra(codedLength - 3 - v20::lengthBase[code], v20::lengthExtraBits[code]);
        int d = 0;
        while (d + 1 < v20::distanceSymbols && v20::distanceBase[d + 1] <= distance - 1) {
            ++d;
        }
        bits.put(static_cast<uint32_t>(d), distanceBits);
        putExtra(distance - 1 - v20::distanceBase[d], v20::distanceExtraBits[d]);
        copy(distance, length);
    }
    // Symbols 257-260: back is 1 for the latest distance up to 4 for the oldest.
    void repeatDistance(int back, uint32_t codedLength, uint32_t distance, uint32_t length) {
        bits.put(static_cast<uint32_t>(v20::oldDistanceSymbol + back - 1), mainBits);
        const int code = lengthCode(codedLength - 2);
        bits.put(static_cast<uint32_t>(code), lengthCodeBits);
        putExtra(codedLength - 2 - v20::lengthBase[code], v20::lengthExtraBits[code]);
        copy(distance, length);
    }
    // Symbols 261-268: two bytes from at most 256 back.
    void shortMatch(uint32_t distance) {
        int code = 0;
        while (code + 1 < 8 && v20::shortDistanceBase[code + 1] <= distance - 1) {
            ++code;
        }
        bits.put(static_cast<uint32_t>(v20::shortMatchSymbol + code), mainBits);
        putExtra(distance - 1 - v20::shortDistanceBase[code], v20::shortDistanceExtraBits[code]);
        copy(distance, 2);
    }
    void repeatLast(uint32_t distance, uint32_t length) {
        bits.put(v20::repeatLastSymbol, mainBits);
        copy(distance, length);
    }
    void newTables() { bits.put(v20::newTablesSymbol, mainBits); }

    void copy(uint32_t distance, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) {
            expected += expected[expected.size() - distance];
        }
    }

    // The stream so far, its last byte padded with zero bits; more symbols may follow.
    std::vector<uint8_t> bytes() const {
        RarBitWriter copy = bits;
        return copy.finish();
    }

    RarBitWriter bits;
    std::string expected;

  private:
    static int lengthCode(uint32_t value) {
        int code = 0;
        while (code + 1 < v20::lengthSymbols && v20::lengthBase[code + 1] <= value) {
            ++code;
        }
        return code;
    }
    void putExtra(uint32_t value, int count) {
        if (count != 0) {
            bits.put(value, count);
        }
    }

    std::vector<uint8_t> old = std::vector<uint8_t>(v20::audioTableSize, 0);
};

struct Result {
    bool ok;
    std::string bytes;
};

// One member's decode, as the archive layer runs it.
class Decoder {
  public:
    Result member(const std::vector<uint8_t>& packed, uint64_t size, bool solid) {
        if (!solid) {
            window->reset();
        }
        rar::OutputBuffer out(size);
        window->beginMember(size, &out);
        rar::BitReader in(packed.data(), packed.size());
        bool ok = unpack.decode(in, *window, solid);
        ok = window->endMember() && ok;
        return {ok, std::string(reinterpret_cast<const char*>(out.data()), out.size())};
    }
    Result member(const Stream20& stream, bool solid = false) {
        return member(stream.bytes(), stream.expected.size(), solid);
    }

  private:
    std::unique_ptr<rar::Window> window = std::make_unique<rar::Window>();
    rar::Unpack20 unpack;
};

struct PackedMember {
    std::vector<uint8_t> packed;
    std::string bytes;
};

// An archive of members "m0", "m1"... packed with the 2.0 method; in a solid one each member
// after the first goes on from the one before.
std::vector<uint8_t> archiveOf(const std::vector<PackedMember>& members, bool solid) {
    RarFixture archive(solid ? 0x08 : 0);
    for (size_t i = 0; i < members.size(); ++i) {
        FixtureMember member;
        member.storedName = {'m', static_cast<char>('0' + i)};
        member.data = members[i].packed;
        member.unpackedSize = members[i].bytes.size();
        member.dataCrc = crc32Of({members[i].bytes.begin(), members[i].bytes.end()});
        member.method = 0x33;  // normal
        member.flags = solid && i > 0 ? 0x10 : 0;
        archive.member(member);
    }
    return archive.end().bytes();
}

// unar must give the bytes of every member in turn.
void expectUnarGives(const std::vector<uint8_t>& archive, const std::string& expected) {
    static const bool haveUnar = runCommand("command -v unar").status == 0;
    if (!haveUnar) {
        GTEST_SKIP() << "unar is not installed to confirm the expected bytes";
    }
    TempDir dir;
    writeFileBytes(dir.file("m.rar"), archive);
    const CommandResult unar = runCommand("unar -q -o - '" + dir.file("m.rar") + "' 2>/dev/null");
    // unar's exit status says nothing of a failed member; its bytes do.
    EXPECT_TRUE(unar.output == expected)
        << "unar gives " << unar.output.size() << " bytes, not these";
}

void expectDecodes(const Stream20& stream) {
    Decoder decoder;
    const Result result = decoder.member(stream);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, stream.expected);
    expectUnarGives(archiveOf({{stream.bytes(), stream.expected}}, false), stream.expected);
}

// Literals, then matches at the four distances 6, 3, 5, 1, which the repeat symbols reach.
Stream20 withFourDistances() {
    Stream20 s;
    s.flatTables();
    s.literals("abcdefgh");
    s.longMatch(4, 6, 4);
    s.shortMatch(3);
    s.longMatch(3, 5, 3);
    s.shortMatch(1);
    return s;
}

}  // namespace

TEST(RarUnpack20, LiteralsAndMatches) {
    Stream20 s = withFourDistances();
    s.literals("xyz");
    s.longMatch(227, 1, 227);
    expectDecodes(s);
}

TEST(RarUnpack20, RepeatSymbolsReachTheLastFourDistances) {
    const uint32_t distances[] = {1, 5, 3, 6};
    for (int back = 1; back <= 4; ++back) {
        Stream20 s = withFourDistances();
        s.repeatDistance(back, 3, distances[back - 1], 3);
        // The repeated distance becomes the latest.
        s.repeatDistance(1, 2, distances[back - 1], 2);
        expectDecodes(s);
    }
}

// Each repeat counts as a match of its own: after two of them the last four distances are
// 1, 7, 7, 7.
TEST(RarUnpack20, RepeatLastCopiesTheLastMatchAgain) {
    Stream20 s = withFourDistances();
    s.longMatch(5, 7, 5);
    s.repeatLast(7, 5);
    s.repeatLast(7, 5);
    s.literal('!');
    s.repeatDistance(4, 4, 1, 4);
    expectDecodes(s);
}

// Far matches are longer than their length code says: long matches from 0x2000 and 0x40000
// back, repeated distances also from 0x101 back.
TEST(RarUnpack20, DistantMatchesAreLonger) {
    Stream20 s;
    s.flatTables();
    std::mt19937 random(7);
    for (int i = 0; i < 0x40010; ++i) {
        s.literal(static_cast<uint8_t>(random()));
    }
    struct Case {
        uint32_t distance;
        uint32_t longBonus;
        uint32_t repeatBonus;
    };
    const Case cases[] = {{0x100, 0, 0},   {0x101, 0, 1},   {0x1FFF, 0, 1},
                          {0x2000, 1, 2},  {0x3FFFF, 1, 2}, {0x40000, 2, 3},
                          {0x40005, 2, 3}, {0x2001, 1, 2},  {0x102, 0, 1}};
    for (const Case& c : cases) {
        s.longMatch(5, c.distance, 5 + c.longBonus);
        s.repeatDistance(1, 2, c.distance, 2 + c.repeatBonus);
        s.literal('.');
    }
    expectDecodes(s);
}

// New tables mid-member, sent as changes to the last ones and with runs: 'x', 'y' and the
// table-change symbol get 2 bits each, everything else none.
TEST(RarUnpack20, TablesChangeInsideAMember) {
    Stream20 s;
    s.flatTables();
    s.literals("one");
    s.newTables();
    std::vector<uint8_t> lengths(v20::tableSize, 0);
    lengths['x'] = lengths['y'] = lengths[v20::newTablesSymbol] = 2;
    s.tables(lengths, true);
    s.bits.put(0, 2);  // x
    s.bits.put(1, 2);  // y
    s.bits.put(0, 2);  // x
    s.expected += "xyx";
    s.bits.put(2, 2);  // new tables: the flat ones again, from nothing
    s.flatTables();
    s.literals("two");
    s.longMatch(4, 7, 4);
    expectDecodes(s);
}

// Lengths sent with the run symbols: 16 repeats the previous length 3-6 times, 17 and 18 send
// 3-10 and 11-138 zeros, and a run past the last length ends the table.
TEST(RarUnpack20, LengthRunsBuildTheTables) {
    Stream20 s;
    s.bits.put(0, 2);
    for (int i = 0; i < v20::bitLengthSymbols; ++i) {
        s.bits.put(bitLengthCodeBits, 4);
    }
    auto length = [&](int value) { s.bits.put(static_cast<uint32_t>(value), bitLengthCodeBits); };
    // The main symbols at 9 bits: one length, 59 runs of five repeats, two more lengths.
    length(mainBits);
    for (int i = 0; i < 59; ++i) {
        length(16);
        s.bits.put(2, 2);
    }
    length(mainBits);
    length(mainBits);
    // Distance codes 0-39 at 6 bits, then 3 and 5 zeros.
    length(distanceBits);
    for (int i = 0; i < 6; ++i) {
        length(16);
        s.bits.put(3, 2);
    }
    length(16);
    s.bits.put(0, 2);
    length(17);
    s.bits.put(0, 3);
    length(17);
    s.bits.put(2, 3);
    // No length codes: 138 zeros, more than are left.
    length(18);
    s.bits.put(127, 7);

    s.literals("runs, runs");
    s.longMatch(6, 5, 6);
    expectDecodes(s);
}

// Each channel has its own code and predictor, and takes every channel-count-th byte. With the
// predictors' weights still at zero (they first move after 32 bytes) each byte is the last byte
// of its channel less the symbol.
TEST(RarUnpack20, AudioChannelsInterleave) {
    Stream20 s;
    // Channel 0 flat at 9 bits; channel 1 with symbols 0-254 at 8 bits, 255 and 256 at 9.
    std::vector<uint8_t> lengths(2 * v20::audioSymbols, audioBits);
    for (int i = 0; i < 255; ++i) {
        lengths[v20::audioSymbols + i] = 8;
    }
    s.tables(lengths, false, 2);
    uint8_t last[2] = {0, 0};
    const int symbols[] = {10, 200, 3, 0, 255, 7, 128, 1, 2, 250};
    for (int i = 0; i < 10; ++i) {
        const int channel = i % 2;
        s.bits.put(static_cast<uint32_t>(symbols[i]), channel == 0 ? audioBits : 8);
        last[channel] = static_cast<uint8_t>(last[channel] - symbols[i]);
        s.expected += static_cast<char>(last[channel]);
    }
    expectDecodes(s);
}

// Symbol 256 of an audio code reads new tables, LZ ones here; later audio tables go on with the
// channel whose turn it was and with its predictor where it stood. Fewer channels than that
// channel start again at the first.
TEST(RarUnpack20, AudioAndLzBlocksAlternate) {
    Stream20 s;
    const std::vector<uint8_t> twoChannels(2 * v20::audioSymbols, audioBits);
    s.tables(twoChannels, false, 2);
    s.bits.put(5, audioBits);  // channel 0: 0 - 5
    s.bits.put(9, audioBits);  // channel 1: 0 - 9
    s.bits.put(1, audioBits);  // channel 0: 251 - 1
    s.expected += "\xFB\xF7\xFA";
    s.bits.put(256, audioBits);  // in channel 1's code
    s.flatTables();
    s.literals("lz");
    s.shortMatch(2);
    s.newTables();
    s.tables(twoChannels, true, 2);
    s.bits.put(1, audioBits);  // channel 1: 247 - 1
    s.bits.put(2, audioBits);  // channel 0: 250 - 2
    s.expected += "\xF6\xF8";
    s.bits.put(256, audioBits);  // in channel 1's code
    s.tables(std::vector<uint8_t>(v20::audioSymbols, audioBits), false, 1);
    s.bits.put(4, audioBits);  // channel 0: 248 - 4
    s.expected += "\xF4";
    expectDecodes(s);
}

namespace {

// Two members of a solid stream: the first ends with matches at distances 4 and 9.
Stream20 solidFirstMember() {
    Stream20 s;
    s.flatTables();
    s.literals("solid stream");
    s.longMatch(3, 4, 3);
    s.longMatch(5, 9, 5);
    return s;
}

}  // namespace

// The second member reads no tables and goes on with the distances and bytes of the first.
TEST(RarUnpack20, SolidMembersShareTablesDistancesAndBytes) {
    const Stream20 first = solidFirstMember();
    Stream20 second;
    second.expected = first.expected;
    second.repeatDistance(2, 4, 4, 4);
    second.repeatLast(4, 4);
    second.longMatch(6, 20, 6);
    second.literal('#');

    Decoder decoder;
    EXPECT_TRUE(decoder.member(first).ok);
    const Result result =
        decoder.member(second.bytes(), second.expected.size() - first.expected.size(), true);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(first.expected + result.bytes, second.expected);
    const std::string secondBytes = second.expected.substr(first.expected.size());
    expectUnarGives(
        archiveOf({{first.bytes(), first.expected}, {second.bytes(), secondBytes}}, true),
        second.expected);
}

// Tables sent after a member's last byte are the next member's. (unar reads nothing past a
// member's last symbol, so it fails the second member of this stream.)
TEST(RarUnpack20, TablesAtAMembersEndServeTheNext) {
    Stream20 first = solidFirstMember();
    first.newTables();
    std::vector<uint8_t> lengths(v20::tableSize, 0);
    lengths['p'] = lengths['q'] = 1;
    first.tables(lengths, false);
    RarBitWriter second;
    second.put(0b0110, 4);

    Decoder decoder;
    EXPECT_EQ(decoder.member(first.bytes(), first.expected.size(), false).bytes, first.expected);
    const Result result = decoder.member(second.finish(), 4, true);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, "pqqp");
}

// Such tables are no part of the member that carries them: when they are bad, its bytes stand.
TEST(RarUnpack20, BadTablesAtAMembersEndLeaveItWhole) {
    Stream20 first = solidFirstMember();
    first.newTables();
    std::vector<uint8_t> lengths(v20::tableSize, 1);
    first.tables(lengths, false);

    Decoder decoder;
    const Result result = decoder.member(first.bytes(), first.expected.size(), false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, first.expected);
}

// A member that does not continue a solid stream forgets the tables and distances: without its
// own tables it reads the bits as tables, and a repeated distance finds none.
TEST(RarUnpack20, NonSolidMembersStartAfresh) {
    Decoder decoder;
    ASSERT_TRUE(decoder.member(solidFirstMember()).ok);
    Stream20 tablesOnly;
    tablesOnly.flatTables();
    tablesOnly.repeatDistance(1, 3, 1, 0);
    EXPECT_FALSE(decoder.member(tablesOnly.bytes(), 3, false).ok);

    ASSERT_TRUE(decoder.member(solidFirstMember()).ok);
    RarBitWriter noTables;
    noTables.put('a', mainBits);
    EXPECT_FALSE(decoder.member(noTables.finish(), 1, false).ok);
}

// An audio predictor of a solid stream goes on in the next member; a fresh stream starts it at
// zero again.
TEST(RarUnpack20, AudioStateFollowsSolidity) {
    Stream20 first;
    first.tables(std::vector<uint8_t>(v20::audioSymbols, audioBits), false, 1);
    first.bits.put(40, audioBits);
    RarBitWriter next;
    next.put(2, audioBits);
    const std::vector<uint8_t> nextBytes = next.finish();

    Decoder decoder;
    ASSERT_EQ(decoder.member(first.bytes(), 1, false).bytes, "\xD8");
    EXPECT_EQ(decoder.member(nextBytes, 1, true).bytes, "\xD6");
    Stream20 fresh;
    fresh.tables(std::vector<uint8_t>(v20::audioSymbols, audioBits), false, 1);
    fresh.bits.put(2, audioBits);
    EXPECT_EQ(decoder.member(fresh.bytes(), 1, false).bytes, "\xFE");
    expectUnarGives(archiveOf({{first.bytes(), "\xD8"}, {nextBytes, "\xD6"}}, true), "\xD8\xD6");
}

// Nothing to produce reads nothing, so it leaves the solid stream as it stood.
TEST(RarUnpack20, EmptyMemberReadsNothing) {
    Decoder decoder;
    ASSERT_TRUE(decoder.member(solidFirstMember()).ok);
    EXPECT_TRUE(decoder.member({}, 0, true).ok);
    RarBitWriter next;
    next.put('z', mainBits);
    EXPECT_EQ(decoder.member(next.finish(), 1, true).bytes, "z");
}

namespace {

struct CorruptCase {
    const char* what;
    Stream20 stream;
    uint64_t size;
};

std::vector<CorruptCase> corruptCases() {
    std::vector<CorruptCase> cases;
    auto add = [&](const char* what, uint64_t size, auto write) {
        Stream20 s;
        write(s);
        cases.push_back({what, s, size});
    };
    add("distance before the first byte", 10, [](Stream20& s) {
        s.flatTables();
        s.literals("ab");
        s.longMatch(3, 3, 0);
    });
    add("match past the member's end", 4, [](Stream20& s) {
        s.flatTables();
        s.literals("ab");
        s.longMatch(3, 2, 0);
    });
    add("repeated distance before any match", 10, [](Stream20& s) {
        s.flatTables();
        s.literals("ab");
        s.repeatDistance(1, 2, 1, 0);
    });
    add("repeat of the last match before any", 10, [](Stream20& s) {
        s.flatTables();
        s.literals("ab");
        s.bits.put(v20::repeatLastSymbol, mainBits);
    });
    add("length repeat before any length", 10, [](Stream20& s) {
        s.bits.put(0, 2);
        for (int i = 0; i < v20::bitLengthSymbols; ++i) {
            s.bits.put(bitLengthCodeBits, 4);
        }
        s.bits.put(16, bitLengthCodeBits);
        s.bits.put(0, 2);
    });
    add("bit-length code over-subscribed", 10, [](Stream20& s) {
        s.bits.put(0, 2);
        for (int i = 0; i < v20::bitLengthSymbols; ++i) {
            s.bits.put(1, 4);
        }
        // 32 zero bits, in two puts: the writer takes at most 24 at a time.
        s.bits.put(0, 16);
        s.bits.put(0, 16);
    });
    add("main code over-subscribed", 10, [](Stream20& s) {
        std::vector<uint8_t> lengths = Stream20::flatLengths();
        lengths[0] = lengths[1] = lengths[2] = 1;
        s.tables(lengths, false);
        s.literal(0);
    });
    add("audio code over-subscribed", 10, [](Stream20& s) {
        s.tables(std::vector<uint8_t>(v20::audioSymbols, 8), false, 1);
        s.bits.put(0, 8);
    });
    add("bits no literal owns", 10, [](Stream20& s) {
        std::vector<uint8_t> lengths(v20::tableSize, 0);
        lengths['a'] = 1;
        s.tables(lengths, false);
        s.bits.put(0b0001, 4);
    });
    add("match with an empty distance code", 10, [](Stream20& s) {
        std::vector<uint8_t> lengths(v20::tableSize, 0);
        lengths['a'] = lengths[v20::firstLengthSymbol] = 1;
        s.tables(lengths, false);
        s.bits.put(0b01, 2);
    });
    add("stream cut in the tables", 10, [](Stream20& s) {
        s.bits.put(0, 2);
        for (int i = 0; i < v20::bitLengthSymbols; ++i) {
            s.bits.put(bitLengthCodeBits, 4);
        }
        s.bits.put(mainBits, bitLengthCodeBits);
    });
    // Zero bits past the end would decode as literal 0 forever.
    add("stream cut in an LZ block", uint64_t{1} << 31, [](Stream20& s) {
        s.flatTables();
        s.literals("cut");
    });
    add("stream cut in an audio block", uint64_t{1} << 31, [](Stream20& s) {
        s.tables(std::vector<uint8_t>(v20::audioSymbols, audioBits), false, 1);
        s.bits.put(3, audioBits);
    });
    add("no data at all", 10, [](Stream20&) {});
    return cases;
}

}  // namespace

TEST(RarUnpack20, CorruptStreamsFail) {
    for (const CorruptCase& c : corruptCases()) {
        Decoder decoder;
        EXPECT_FALSE(decoder.member(c.stream.bytes(), c.size, false).ok) << c.what;
    }
}
