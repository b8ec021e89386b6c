// LZ streams of the 2.9 method written symbol by symbol, so that every kind of code the corpus
// may not reach is sent on purpose: far distances with their low-distance code and its repeat,
// the four old distances, the last match again, short matches, new tables inside a member, and a
// solid stream whose members end with and without new tables and with a match past the end.
// unar reads each archive first; only then is our decoder asked for the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RarFixtures.h"
#include "RarLz29Writer.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/rar/Unpack20Tables.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarBitWriter.h"

namespace {

using lz29::Lz29Writer;

void randomLiterals(Lz29Writer& writer, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) {
        writer.literal(static_cast<uint8_t>(random()));
    }
}

std::string writeArchive(const TempDir& dir, RarFixture& fixture) {
    std::string path = dir.file("v29.rar");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(fixture.bytes().data()),
               static_cast<std::streamsize>(fixture.bytes().size()));
    return path;
}

std::string asString(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// unar first (the archive is what we meant only if unar agrees), then our decoder.
void expectMembers(const std::string& archive, const std::vector<std::string>& names,
                   const std::vector<std::vector<uint8_t>>& contents) {
    system(("cp " + archive + " /tmp/v29/dbg.rar").c_str());
    for (size_t i = 0; i < names.size(); ++i) {
        std::ofstream("/tmp/v29/dbg." + names[i], std::ios::binary)
            .write((const char*)contents[i].data(), contents[i].size());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const CommandResult unar = runCommand("unar -q -o - " + shellQuoted(archive) + " " +
                                              shellQuoted(names[i]) + " 2>/dev/null");
        ASSERT_EQ(unar.status, 0);
        ASSERT_TRUE(unar.output == asString(contents[i])) << "unar reads another stream";
    }
    RarFileSystem rar(archive);
    ASSERT_TRUE(rar.isOk());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::unique_ptr<FileData> file(rar.getFile(names[i].c_str()));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(file->data),
                                static_cast<size_t>(file->getLength())) == asString(contents[i]));
    }
}

}  // namespace

TEST(RarUnpack29, EveryLzCodeReadsAsUnarReadsIt) {
    Lz29Writer writer;
    writer.tables(false);
    // Enough history for the farthest distance codes, none of it repeating by itself.
    randomLiterals(writer, 0x110000, 1);
    writer.match(3, 5);
    writer.match(40, 300);
    writer.match(17, 0x2000);  // one longer than its code says
    writer.match(18, 0x2001);
    writer.match(255, 0x12345);
    writer.match(100, 0x40000);  // two longer
    writer.match(6, 0x41234);
    // The low four bits of 0x41234 - 1 are 3: the repeat code stands for them 16 times.
    writer.match(9, 0x10004, true);
    for (uint32_t i = 1; i <= 15; ++i) {
        writer.match(5 + i, 0x10004 + 16 * i);
    }
    writer.match(12, 0x30009);  // the low code is read again
    writer.oldDistance(0, 4);
    writer.oldDistance(3, 30);
    writer.oldDistance(2, 2);
    writer.oldDistance(1, 200);
    writer.lastMatchAgain();
    writer.shortMatch(1);
    writer.shortMatch(7);
    writer.shortMatch(256);
    writer.lastMatchAgain();
    writer.newTables();
    writer.match(50, 0x100005);  // 18 extra bits
    writer.oldDistance(2, 9);
    randomLiterals(writer, 100, 2);
    writer.endMember(false);
    const std::vector<uint8_t> packed = writer.finish();

    TempDir dir;
    RarFixture fixture;
    fixture.member(member29("codes.bin", packed, writer.bytes, false)).end();
    expectMembers(writeArchive(dir, fixture), {"codes.bin"}, {writer.bytes});
}

TEST(RarUnpack29, SolidMembersGoOnFromEachOther) {
    Lz29Writer writer;
    writer.tables(false);
    randomLiterals(writer, 3000, 3);
    writer.match(20, 1000);
    // The last match runs 6 bytes past the first member's end: they are the second member's
    // first bytes.
    const size_t firstEnd = writer.bytes.size() + 30;
    writer.match(36, 2000);
    writer.endMember(false);
    const std::vector<uint8_t> packed1 = writer.finish();

    // The second member keeps the tables and distances, and copies across the boundary.
    writer.oldDistance(1, 10);
    writer.match(40, 3020);
    randomLiterals(writer, 50, 4);
    writer.endMember(true);
    const size_t secondEnd = writer.bytes.size();
    const std::vector<uint8_t> packed2 = writer.finish();

    // The third was announced to bring new tables.
    writer.tables(false);
    writer.match(64, 3100);
    writer.lastMatchAgain();
    writer.endMember(false);
    const std::vector<uint8_t> packed3 = writer.finish();

    const auto at = [&](size_t offset) { return writer.bytes.begin() + static_cast<long>(offset); };
    const std::vector<uint8_t> first(at(0), at(firstEnd));
    const std::vector<uint8_t> second(at(firstEnd), at(secondEnd));
    const std::vector<uint8_t> third(at(secondEnd), writer.bytes.end());
    TempDir dir;
    RarFixture fixture(0x08);
    fixture.member(member29("one.bin", packed1, first, false))
        .member(member29("two.bin", packed2, second, true))
        .member(member29("three.bin", packed3, third, true))
        .end();
    expectMembers(writeArchive(dir, fixture), {"one.bin", "two.bin", "three.bin"},
                  {first, second, third});
}
