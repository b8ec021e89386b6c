// Archives that ask the decoder for much work and little output, members that are no files, and a
// stream that starts over between members of another method. Each hostile archive gives null with
// the reason naming the bound it passed; the same archive within the bound still reads, as unar
// reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RarFilterRecords.h"
#include "RarFixtures.h"
#include "RarLz29Writer.h"
#include "RarPpmStream.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/Filters.h"
#include "resources/rar/RarArchive.h"
#include "resources/rar/RarDecoder.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarPack20.h"

namespace {

using filter_records::Record;
using lz29::Lz29Writer;

constexpr const char* stackedReason = "stacks too many filters on one block";
constexpr const char* workReason = "makes its filters work on many times its size";
constexpr const char* emptyReason = "sends too many filter records for empty blocks";

// The 2.9 method's escape byte in PPM blocks, and the codes after it used here.
constexpr uint8_t ppmEscape = 2;
constexpr uint8_t ppmFilter = 3;
constexpr uint8_t ppmRun = 5;

struct Extraction {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string reason;
    embers::ErrorCode code = embers::ErrorCode::none;
};

// extractRarMember on the archive written to a file, with the reason it leaves.
Extraction extract(const std::string& path, const std::string& member) {
    setLastError("%s", "");
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    Extraction result;
    result.ok = extractRarMember(&buffer, &length, member.c_str(), path.c_str(), "") != 0;
    if (result.ok) {
        result.bytes.assign(buffer, buffer + length);
    }
    std::free(buffer);
    result.reason = getLastError();
    result.code = getLastErrorCode();
    if (std::getenv("EMBERS_SAVE_HOSTILE") != nullptr) {
        runCommand("cp " + shellQuoted(path) + " " +
                   shellQuoted(std::getenv("EMBERS_SAVE_HOSTILE")) + "/$(cksum < " +
                   shellQuoted(path) + " | cut -d' ' -f1).rar");
    }
    return result;
}

std::string writeArchive(const TempDir& dir, RarFixture& fixture) {
    std::string path = dir.file("hostile.rar");
    writeFileBytes(path, fixture.bytes());
    return path;
}

// What unar gives for the member, or nothing when it fails.
std::string unarBytes(const std::string& path, const std::string& member) {
    const CommandResult unar = runCommand("unar -q -o - " + shellQuoted(path) + " " +
                                          shellQuoted(member) + " 2>/dev/null");
    return unar.status == 0 ? unar.output : "";
}

std::string asString(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The bound passed, after the member's name; every such refusal is of kind limit.
bool hasReason(const Extraction& e, const std::string& member, const char* reason) {
    return e.code == embers::ErrorCode::limit &&
           e.reason.find(member + " " + reason) != std::string::npos;
}

// count bytes of one value: one literal, then matches one byte back.
void runOf(Lz29Writer& writer, uint8_t value, size_t count) {
    if (count == 0) {
        return;
    }
    writer.literal(value);
    for (size_t left = count - 1; left > 0;) {
        const size_t length = std::min<size_t>(left, 255);
        if (length < 3) {
            writer.literal(value);
            --left;
            continue;
        }
        writer.match(static_cast<uint32_t>(length), 1);
        left -= length;
    }
}

void putRecord(Lz29Writer& writer, const Record& record) {
    writer.filter(record.flags(), record.body());
}

struct StackCase {
    const char* what;
    int stacked;
    uint32_t blockLength;
    int blocks;
    const char* reason;  // null: the member reads
};

TEST(RarHostile, FiltersStackedOnABlockAreBounded) {
    const StackCase cases[] = {
        {"one filter on each block", 1, 0x10000, 16, nullptr},
        {"two on each block: twice the output", 2, 0x10000, 16, nullptr},
        {"the most on one small block", rar::Filters::maxStacked, 4096, 1, nullptr},
        {"one more than that", rar::Filters::maxStacked + 1, 4096, 1, stackedReason},
        {"a hundred on each block", 100, 0x10000, 4, stackedReason},
        {"three on each block: more work than the output allows", 3, 0x10000, 16, workReason},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Audio filters over zeros: each leaves the block as it was.
        Lz29Writer writer;
        writer.tables(false);
        for (int b = 0; b < c.blocks; ++b) {
            putRecord(writer, {b == 0 ? 1u : 0u, 0, c.blockLength, 1,
                               b == 0 ? filter_records::audioProgram() : std::vector<uint8_t>{}});
            for (int s = 1; s < c.stacked; ++s) {
                putRecord(writer, {0, 0, 0, 1, {}});
            }
            runOf(writer, 0, c.blockLength);
        }
        writer.endMember(false);
        TempDir dir;
        RarFixture fixture;
        fixture.member(member29("data.bin", writer.finish(), writer.bytes)).end();
        const std::string path = writeArchive(dir, fixture);
        const Extraction e = extract(path, "data.bin");
        if (c.reason == nullptr) {
            // unar takes one filter on a block, and refuses a block filtered twice.
            if (c.stacked == 1) {
                ASSERT_EQ(unarBytes(path, "data.bin"), asString(writer.bytes)) << "unar differs";
            }
            EXPECT_TRUE(e.ok);
            EXPECT_TRUE(e.bytes == writer.bytes);
        } else {
            EXPECT_FALSE(e.ok);
            EXPECT_TRUE(hasReason(e, "data.bin", c.reason)) << e.reason;
        }
    }
}

TEST(RarHostile, EmptyFilterBlocksAreBoundedByTheOutput) {
    struct Case {
        const char* what;
        size_t size;
        uint64_t records;
        bool refused;
    };
    const uint64_t small =
        rar::Filters::emptyRecordAllowance + 4096 / rar::Filters::bytesPerEmptyRecord;
    const uint64_t large =
        rar::Filters::emptyRecordAllowance + (1u << 20) / rar::Filters::bytesPerEmptyRecord;
    const Case cases[] = {
        {"the allowance of a 4 KiB member", 4096, small, false},
        {"one more", 4096, small + 1, true},
        {"the allowance of a 1 MiB member", 1u << 20, large, false},
        {"ten thousand for 1 MiB", 1u << 20, 10000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new filter without a length works on an empty block, and so does each record after
        // it that leaves the length out; each runs as soon as the next byte is out.
        Lz29Writer writer;
        writer.tables(false);
        // A literal after each, so that no two records are for the same place and stack.
        putRecord(writer, {1, 0, 0, 0, filter_records::x86Program()});
        writer.literal('A');
        for (uint64_t r = 1; r < c.records; ++r) {
            putRecord(writer, {0, 0, 0, 0, {}});
            writer.literal('A');
        }
        runOf(writer, 'A', c.size - c.records);
        writer.endMember(false);
        TempDir dir;
        RarFixture fixture;
        fixture.member(member29("empty.bin", writer.finish(), writer.bytes)).end();
        const Extraction e = extract(writeArchive(dir, fixture), "empty.bin");
        EXPECT_EQ(e.ok, !c.refused);
        if (c.refused) {
            EXPECT_TRUE(hasReason(e, "empty.bin", emptyReason)) << e.reason;
        } else {
            EXPECT_TRUE(e.bytes == writer.bytes);
        }
    }
}

// The escape, the filter code, then the record: its flags with the size in their low bits, as
// in LZ blocks.
void appendPpmRecord(std::vector<uint8_t>& text, const Record& record) {
    const std::vector<uint8_t> body = record.body();
    const size_t size = body.size();
    const uint32_t sizeCode = size <= 6 ? static_cast<uint32_t>(size) - 1 : size <= 262 ? 6 : 7;
    text.push_back(ppmEscape);
    text.push_back(ppmFilter);
    text.push_back(static_cast<uint8_t>((record.flags() & ~7u) | sizeCode));
    if (sizeCode == 6) {
        text.push_back(static_cast<uint8_t>(size - 7));
    } else if (sizeCode == 7) {
        text.push_back(static_cast<uint8_t>(size >> 8));
        text.push_back(static_cast<uint8_t>(size));
    }
    text.insert(text.end(), body.begin(), body.end());
}

// A wave with a little noise, no byte of it the escape.
std::vector<uint8_t> samples(size_t count) {
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(128 + (i * 7) % 90 + random() % 4);
    }
    return bytes;
}

TEST(RarHostile, PpmBlocksFloodingFiltersAreRefused) {
    if (!ppm_stream::haveSevenZip()) {
        GTEST_SKIP() << "7zz is not installed";
    }
    struct Case {
        const char* what;
        int stacked;
        const char* reason;
    };
    const Case cases[] = {
        {"one audio filter on each block", 1, nullptr},
        {"a hundred on each block", 100, stackedReason},
    };
    const uint32_t blockLength = 0x8000;
    const std::vector<uint8_t> data = samples(4 * blockLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> text;
        for (uint32_t at = 0; at < data.size(); at += blockLength) {
            appendPpmRecord(text,
                            {at == 0 ? 1u : 0u, 0, blockLength, 1,
                             at == 0 ? filter_records::audioProgram() : std::vector<uint8_t>{}});
            for (int s = 1; s < c.stacked; ++s) {
                appendPpmRecord(text, {0, 0, 0, 1, {}});
            }
            text.insert(text.end(), data.begin() + at, data.begin() + at + blockLength);
        }
        TempDir dir;
        const std::string path = dir.file("hostile.rar");
        std::vector<uint8_t> block = ppm_stream::rarPpmBlock(text, 6, 1);
        ASSERT_FALSE(block.empty());
        block.resize(block.size() + 8, 0);
        // The CRC declared at first is the filtered bytes'; the member unar makes of it declares
        // its own in the archive read.
        RarFixture probe;
        probe.member(member29("audio.raw", block, data)).end();
        writeFileBytes(path, probe.bytes());
        if (c.reason == nullptr) {
            const std::string unar =
                runCommand("unar -q -o - " + shellQuoted(path) + " audio.raw 2>/dev/null").output;
            ASSERT_EQ(unar.size(), data.size()) << "unar reads another stream";
            RarFixture fixture;
            fixture
                .member(
                    member29("audio.raw", block, std::vector<uint8_t>(unar.begin(), unar.end())))
                .end();
            const std::string checked = writeArchive(dir, fixture);
            ASSERT_EQ(unarBytes(checked, "audio.raw"), unar) << "unar checks its CRC";
            const Extraction e = extract(checked, "audio.raw");
            EXPECT_TRUE(e.ok);
            EXPECT_EQ(asString(e.bytes), unar);
        } else {
            const Extraction e = extract(path, "audio.raw");
            EXPECT_FALSE(e.ok);
            EXPECT_TRUE(hasReason(e, "audio.raw", c.reason)) << e.reason;
        }
    }

    // Ten thousand empty blocks, each run at once, for a member of one byte.
    std::vector<uint8_t> text;
    appendPpmRecord(text, {1, 0, 0, 0, filter_records::x86Program()});
    for (int r = 1; r < 10000; ++r) {
        appendPpmRecord(text, {0, 0, 0, 0, {}});
    }
    text.push_back('A');
    std::vector<uint8_t> block = ppm_stream::rarPpmBlock(text, 6, 1);
    ASSERT_FALSE(block.empty());
    block.resize(block.size() + 8, 0);
    TempDir dir;
    RarFixture fixture;
    fixture.member(member29("one.txt", block, {'A'})).end();
    const Extraction e = extract(writeArchive(dir, fixture), "one.txt");
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(hasReason(e, "one.txt", emptyReason)) << e.reason;
}

TEST(RarHostile, AHundredMegabytesFromAFewHundredBytesStillRead) {
    if (!ppm_stream::haveSevenZip()) {
        GTEST_SKIP() << "7zz is not installed";
    }
    // One byte, then runs of 259 copies of the byte before: the escape, the run code and 255.
    const size_t runs = 404856;
    std::vector<uint8_t> text = {'A'};
    for (size_t r = 0; r < runs; ++r) {
        text.insert(text.end(), {ppmEscape, ppmRun, 255});
    }
    std::vector<uint8_t> block = ppm_stream::rarPpmBlock(text, 4, 1);
    ASSERT_FALSE(block.empty());
    block.resize(block.size() + 8, 0);
    const std::vector<uint8_t> member(1 + runs * 259, 'A');
    TempDir dir;
    RarFixture fixture;
    fixture.member(member29("runs.txt", block, member)).end();
    const std::string path = writeArchive(dir, fixture);
    EXPECT_LT(fixture.bytes().size(), 1024u);
    const CommandResult unar =
        runCommand("unar -q -o - " + shellQuoted(path) + " runs.txt 2>/dev/null | tr -d A | wc -c");
    ASSERT_EQ(unar.status, 0);
    ASSERT_EQ(std::stoul(unar.output), 0u) << "unar reads only the byte";
    const Extraction e = extract(path, "runs.txt");
    ASSERT_TRUE(e.ok) << e.reason;
    EXPECT_TRUE(e.bytes == member);
}

TEST(RarHostile, SymbolicLinksGiveNullAndStillList) {
    FixtureMember link = storedMember("testlink", "LibarchiveAddingTest.html");
    link.hostSystem = 3;
    link.attributes = 0xA1FF;
    FixtureMember file = storedMember("LibarchiveAddingTest.html", "<html></html>\n");
    file.hostSystem = 3;
    file.attributes = 0x81A4;
    // On other hosts the attributes are DOS ones, and these bits mean nothing of the kind.
    FixtureMember dosFile = storedMember("dos.txt", "text");
    dosFile.attributes = 0xA020;
    TempDir dir;
    RarFixture fixture;
    fixture.member(link).member(file).member(dosFile).end();
    const std::string path = writeArchive(dir, fixture);
    ASSERT_NE(runCommand("lsar -L " + shellQuoted(path) + " | grep -i 'link'").output, "")
        << "lsar takes it for a link";

    const Extraction e = extract(path, "testlink");
    EXPECT_FALSE(e.ok);
    EXPECT_NE(e.reason.find("hostile.rar: testlink is a symbolic link"), std::string::npos)
        << e.reason;
    EXPECT_EQ(asString(extract(path, "LibarchiveAddingTest.html").bytes), "<html></html>\n");
    EXPECT_EQ(asString(extract(path, "dos.txt").bytes), "text");

    RarFileSystem rar(path);
    ASSERT_TRUE(rar.isOk());
    ASSERT_EQ(rar.entries.size(), 3u);
    EXPECT_EQ(rar.entries[0].name, "testlink");
    EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile("testlink")), nullptr);
    const CommandResult list = runCommand(binDir() + "/embers-inspect list " + shellQuoted(path));
    EXPECT_NE(list.output.find("25 testlink\n"), std::string::npos) << list.output;
}

TEST(RarHostile, ALinkInASolidStreamStillCarriesItsPart) {
    // The link's bytes are history for the file after it, which matches back into them.
    Lz29Writer writer;
    writer.tables(false);
    for (char c : std::string("LibarchiveAddingTest.html")) {
        writer.literal(static_cast<uint8_t>(c));
    }
    writer.endMember(false);
    const std::vector<uint8_t> linkBytes = writer.bytes;
    const std::vector<uint8_t> linkPacked = writer.finish();
    writer.match(25, 25);
    writer.endMember(false);
    const std::vector<uint8_t> fileBytes(writer.bytes.begin() + 25, writer.bytes.end());
    FixtureMember link = member29("testlink", linkPacked, linkBytes);
    link.hostSystem = 3;
    link.attributes = 0xA1FF;
    FixtureMember file = member29("copy.txt", writer.finish(), fileBytes, true);
    file.hostSystem = 3;
    file.attributes = 0x81A4;
    TempDir dir;
    RarFixture fixture(0x08);
    fixture.member(link).member(file).end();
    const std::string path = writeArchive(dir, fixture);
    ASSERT_EQ(unarBytes(path, "copy.txt"), asString(fileBytes)) << "unar reads another stream";
    EXPECT_FALSE(extract(path, "testlink").ok);
    const Extraction e = extract(path, "copy.txt");
    EXPECT_TRUE(e.ok) << e.reason;
    EXPECT_EQ(asString(e.bytes), asString(fileBytes));
}

TEST(RarHostile, ANewStreamForgetsTheFiltersOfTheOneBefore) {
    std::mt19937 random(8);
    auto literals = [&](Lz29Writer& writer, int count) {
        for (int i = 0; i < count; ++i) {
            writer.literal(static_cast<uint8_t>(random()));
        }
    };
    // The first member leaves a delta filter waiting for a block past its end.
    Lz29Writer first;
    first.tables(false);
    putRecord(first, {1, 150, 50, 1, filter_records::deltaProgram()});
    literals(first, 100);
    first.endMember(false);
    const std::vector<uint8_t> firstPacked = first.finish();
    // The second is of the 2.0 method and does not go on from the first: a new stream.
    const std::vector<uint8_t> second = {'n', 'e', 'w', ' ', 's', 't', 'r', 'e', 'a', 'm'};
    RarPack20Encoder encoder(1u << 20);
    RarPackStats stats;
    FixtureMember secondMember;
    secondMember.storedName = "second.txt";
    secondMember.data = encoder.pack(second, false, {}, stats);
    secondMember.unpackedSize = second.size();
    secondMember.dataCrc = crc32Of(second);
    secondMember.method = 0x33;
    secondMember.flags = 0x80;
    // The third goes on from the second with tables of its own; the old filter is no part of it.
    Lz29Writer third;
    third.tables(false);
    literals(third, 300);
    third.endMember(false);
    const std::vector<uint8_t> thirdPacked = third.finish();

    TempDir dir;
    RarFixture fixture(0x08);
    fixture.member(member29("first.bin", firstPacked, first.bytes))
        .member(secondMember)
        .member(member29("third.bin", thirdPacked, third.bytes, true))
        .end();
    const std::string path = writeArchive(dir, fixture);
    // One unpacker for both, as a reader that keeps its stream between requests has: the third
    // member's stream starts at the second, whatever the first left behind.
    rar::Archive archive;
    ASSERT_TRUE(archive.open(openFileSource(path.c_str()), path));
    rar::Extractor extractor(archive, 0);
    rar::OutputBuffer firstOut(first.bytes.size());
    ASSERT_TRUE(extractor.extract(0, firstOut));
    rar::OutputBuffer thirdOut(third.bytes.size());
    ASSERT_TRUE(extractor.extract(2, thirdOut));
    EXPECT_TRUE(std::vector<uint8_t>(thirdOut.data(), thirdOut.data() + thirdOut.size()) ==
                third.bytes);
}

}  // namespace
