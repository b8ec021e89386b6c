// Extraction that keeps its state between requests: solid streams that go on from where they
// stand, the byte-bounded cache of members passed on the way, damaged members in a stream, the
// hashed name lookup, and archives read from memory. The archives come from the test writer, with
// the 2.0 method, and are checked by unar where their bytes matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RarFixtures.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/MemberCache.h"
#include "resources/rar/RarArchive.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarWriter.h"

namespace {

// Text that differs member by member but shares words, so later members match into earlier ones.
std::vector<uint8_t> memberBytes(int index, size_t size) {
    static const char* const words[] = {"stream", "window", "member ", "solid", "cache\n", "the "};
    std::mt19937 random(static_cast<uint32_t>(index) * 7919u + 1);
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        const std::string word = words[random() % 6];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(static_cast<uint8_t>('0' + random() % 10));
    }
    bytes.resize(size);
    return bytes;
}

struct TestArchive {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> members;
    std::vector<std::string> names;
};

// count members of size bytes each, packed with the 2.0 method.
TestArchive writeArchive(bool solid, int count, size_t size) {
    TestArchive made;
    std::vector<RarMemberSpec> specs;
    for (int i = 0; i < count; ++i) {
        RarMemberSpec spec;
        spec.name = "dir\\member" + std::to_string(i) + ".txt";
        spec.bytes = memberBytes(i, size);
        made.names.push_back(spec.name);
        made.members.push_back(spec.bytes);
        specs.push_back(spec);
    }
    RarArchiveSpec archive;
    archive.solid = solid;
    made.bytes = writeRarArchive(archive, specs).bytes;
    return made;
}

std::unique_ptr<rar::Archive> openArchive(const std::vector<uint8_t>& bytes) {
    auto archive = std::make_unique<rar::Archive>();
    EXPECT_TRUE(archive->open(memorySource(bytes), "test.rar")) << getLastError();
    return archive;
}

// The member's bytes as the extractor gives them, or "(null)".
std::string extract(rar::Extractor& extractor, const rar::Archive& archive, size_t index) {
    rar::OutputBuffer out(archive.members()[index].unpackedSize);
    if (!extractor.extract(index, out)) {
        return "(null)";
    }
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string bytesOf(const FileData* file) {
    return file == nullptr ? "(null)"
                           : std::string(reinterpret_cast<const char*>(file->data),
                                         static_cast<size_t>(file->length));
}

constexpr int memberCount = 12;
constexpr size_t memberSize = 3000;

class RarStream : public testing::Test {
  protected:
    void SetUp() override {
        made = writeArchive(true, memberCount, memberSize);
        ASSERT_FALSE(made.bytes.empty());
        archive = openArchive(made.bytes);
        ASSERT_TRUE(archive->isSolid());
        ASSERT_EQ(archive->members().size(), static_cast<size_t>(memberCount));
    }

    void expectMember(rar::Extractor& extractor, size_t index) {
        SCOPED_TRACE(made.names[index]);
        EXPECT_EQ(extract(extractor, *archive, index), text(made.members[index]));
    }

    TestArchive made;
    std::unique_ptr<rar::Archive> archive;
};

}  // namespace

TEST_F(RarStream, TheWriterMadeWhatUnarReads) {
    TempDir dir;
    writeFileBytes(dir.file("solid.rar"), made.bytes);
    ASSERT_EQ(runCommand("lsar -t " + dir.file("solid.rar") + " >/dev/null 2>&1").status, 0);
}

TEST_F(RarStream, InArchiveOrderEachMemberDecodesOnce) {
    rar::Extractor extractor(*archive);
    for (size_t i = 0; i < memberCount; ++i) {
        expectMember(extractor, i);
    }
    EXPECT_EQ(extractor.counts().decoded, static_cast<uint64_t>(memberCount));
    EXPECT_EQ(extractor.counts().restarts, 0u);
    EXPECT_EQ(extractor.counts().cacheHits, 0u);
}

TEST_F(RarStream, InAnyOrderOnePassWhenTheMembersFitTheCache) {
    std::vector<size_t> order(memberCount);
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    rar::Extractor extractor(*archive);
    for (size_t index : order) {
        expectMember(extractor, index);
    }
    EXPECT_EQ(extractor.counts().decoded, static_cast<uint64_t>(memberCount));
    EXPECT_EQ(extractor.counts().restarts, 0u);
    EXPECT_GT(extractor.counts().cacheHits, 0u);
}

// Without a cache, a spill file or checkpoints (which the cache's bound holds), nothing is kept.
TEST_F(RarStream, WithoutACacheABackwardRequestDecodesTheStreamAgain) {
    rar::Extractor extractor(*archive, 0, 0);
    expectMember(extractor, 5);
    EXPECT_EQ(extractor.counts().decoded, 6u);
    expectMember(extractor, 2);
    EXPECT_EQ(extractor.counts().restarts, 1u);
    EXPECT_EQ(extractor.counts().decoded, 9u);
    // Ahead again: the stream goes on from member 3.
    expectMember(extractor, 4);
    EXPECT_EQ(extractor.counts().decoded, 11u);
    EXPECT_EQ(extractor.counts().restarts, 1u);
    // The same member twice is behind the second time.
    expectMember(extractor, 4);
    EXPECT_EQ(extractor.counts().restarts, 2u);
    EXPECT_EQ(extractor.counts().cacheHits, 0u);
}

// With room for two members, the two passed last before the target are the ones kept; the members
// are too short for checkpoints, and no spill file takes what the cache lets go.
TEST_F(RarStream, TheCacheKeepsWhatItsBoundAllows) {
    rar::Extractor extractor(*archive, 2 * memberSize + memberSize / 2, 0);
    expectMember(extractor, 9);
    EXPECT_EQ(extractor.counts().decoded, 10u);
    expectMember(extractor, 8);
    expectMember(extractor, 7);
    EXPECT_EQ(extractor.counts().cacheHits, 2u);
    EXPECT_EQ(extractor.counts().restarts, 0u);
    expectMember(extractor, 6);
    EXPECT_EQ(extractor.counts().restarts, 1u);
    EXPECT_EQ(extractor.counts().decoded, 17u);
    // Lowering the bound to nothing lets go of every member held.
    extractor.setCacheLimit(0);
    expectMember(extractor, 5);
    EXPECT_EQ(extractor.counts().restarts, 2u);
    EXPECT_EQ(extractor.counts().cacheHits, 2u);
}

// A pass that goes by a member already handed out keeps the members not yet asked for instead.
TEST_F(RarStream, MembersHandedOutAreNotKeptAgainOnTheWay) {
    rar::Extractor extractor(*archive, 2 * memberSize + memberSize / 2, 0);
    expectMember(extractor, 8);
    expectMember(extractor, 3);
    EXPECT_EQ(extractor.counts().restarts, 1u);
    // From 4 on to 9: 4 to 7 are kept as they pass, the last two of them staying; 8 is not.
    expectMember(extractor, 9);
    const rar::ExtractCounts before = extractor.counts();
    expectMember(extractor, 7);
    expectMember(extractor, 6);
    EXPECT_EQ(extractor.counts().cacheHits, before.cacheHits + 2);
    expectMember(extractor, 8);
    EXPECT_EQ(extractor.counts().restarts, before.restarts + 1);
}

// size bytes of value, as a member kept in the cache.
rar::OutputBuffer filled(size_t size, uint8_t value) {
    rar::OutputBuffer bytes(size);
    const std::vector<uint8_t> source(size, value);
    EXPECT_TRUE(bytes.append(source.data(), size));
    return bytes;
}

// The oldest members go first, by bytes; a member taken leaves the cache, its bytes handed over.
TEST(RarMemberCache, EvictsTheOldestByBytes) {
    rar::MemberCache cache(100);
    EXPECT_TRUE(cache.put(1, filled(40, 1)).empty());
    EXPECT_TRUE(cache.put(2, filled(40, 2)).empty());
    // 1 is the oldest, so it makes room for 3, and goes back to the owner.
    std::vector<rar::MemberCache::Evicted> evicted = cache.put(3, filled(40, 3));
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].index, 1u);
    EXPECT_EQ(evicted[0].bytes.size(), 40u);
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(2));
    EXPECT_TRUE(cache.contains(3));
    EXPECT_EQ(cache.heldBytes(), 80u);
    // More than the whole bound is not kept, and evicts nothing.
    EXPECT_TRUE(cache.put(4, filled(101, 4)).empty());
    EXPECT_FALSE(cache.contains(4));
    EXPECT_EQ(cache.heldBytes(), 80u);
    // Taking 2 hands over its bytes and frees its room.
    std::optional<rar::OutputBuffer> taken = cache.take(2);
    ASSERT_TRUE(taken.has_value());
    ASSERT_EQ(taken->size(), 40u);
    EXPECT_EQ(taken->data()[39], 2);
    EXPECT_FALSE(cache.take(2).has_value());
    EXPECT_EQ(cache.heldBytes(), 40u);
    // Exactly the bound pushes everything else out.
    evicted = cache.put(5, filled(100, 5));
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].index, 3u);
    EXPECT_EQ(cache.heldBytes(), 100u);
    evicted = cache.setLimit(99);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(cache.heldBytes(), 0u);
    EXPECT_FALSE(cache.take(5).has_value());
}

// The packed bytes of one member replaced by noise: it fails, every later member of the stream
// fails because it needs it, and every earlier one still comes out, before or after the failure
// and in any order.
TEST_F(RarStream, ADamagedMemberFailsItselfAndWhatFollowsNeverWhatCameBefore) {
    constexpr size_t damaged = 6;
    const rar::Member& member = archive->members()[damaged];
    std::vector<uint8_t> bytes = made.bytes;
    std::mt19937 random(3);
    for (uint64_t i = 0; i < member.packedSize; ++i) {
        bytes[static_cast<size_t>(member.dataOffset + static_cast<int64_t>(i))] =
            static_cast<uint8_t>(random());
    }
    const std::unique_ptr<rar::Archive> opened = openArchive(bytes);
    struct Case {
        size_t cache;
        uint64_t spill;
    };
    for (const Case c : {Case{0, 0}, Case{0, rar::Extractor::defaultSpillLimit},
                         Case{rar::Extractor::defaultCacheLimit, 0}}) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cache << ", spill " << c.spill);
        rar::Extractor extractor(*opened, c.cache, c.spill);
        EXPECT_EQ(extract(extractor, *opened, memberCount - 1), "(null)");
        EXPECT_EQ(std::string(getLastError()), "test.rar: " + made.names[memberCount - 1] +
                                                   " needs " + made.names[damaged] +
                                                   ", which is damaged");
        EXPECT_EQ(getLastErrorCode(), embers::ErrorCode::damaged);
        const uint64_t decodedAfterFailure = extractor.counts().decoded;
        for (size_t i = memberCount; i-- > 0;) {
            SCOPED_TRACE(made.names[i]);
            EXPECT_EQ(extract(extractor, *opened, i),
                      i < damaged ? text(made.members[i]) : "(null)");
        }
        // What failed once is not decoded again. The earlier members come from the cache or the
        // spill, or without either each from the stream's start, backwards.
        const uint64_t again = c.cache == 0 && c.spill == 0 ? damaged * (damaged + 1) / 2 : 0;
        EXPECT_EQ(extractor.counts().decoded, decodedAfterFailure + again);
    }
}

TEST(RarStreamSources, AMemorySourceGivesWhatTheFileGives) {
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "plain");
        const TestArchive made = writeArchive(solid, 5, 2000);
        TempDir dir;
        const std::string path = dir.file(solid ? "solid.rar" : "plain.rar");
        writeFileBytes(path, made.bytes);
        RarFileSystem fromFile(path);
        auto* file = new FileData(path.c_str());
        ASSERT_TRUE(file->isOk());
        RarFileSystem fromMemory("in-memory.rar", memorySource(file));
        ASSERT_TRUE(fromMemory.isOk());
        EXPECT_EQ(fromMemory.fileName, "in-memory.rar");
        ASSERT_EQ(fromMemory.entries.size(), fromFile.entries.size());
        for (size_t i = made.names.size(); i-- > 0;) {
            SCOPED_TRACE(made.names[i]);
            EXPECT_EQ(fromMemory.entries[i].name, fromFile.entries[i].name);
            std::unique_ptr<FileData> a(fromFile.getFile(made.names[i]));
            std::unique_ptr<FileData> b(fromMemory.getFile(made.names[i]));
            EXPECT_EQ(bytesOf(b.get()), bytesOf(a.get()));
            EXPECT_EQ(bytesOf(b.get()), text(made.members[i]));
        }
    }
}

// Through the lookup as a program uses it: the source takes the FileData over, found or not.
TEST(RarStreamSources, AddRarSourceFromMemory) {
    const TestArchive made = writeArchive(true, 3, 500);
    std::vector<uint8_t> copy = made.bytes;
    auto* held = static_cast<uint8_t*>(std::malloc(copy.size()));
    std::copy(copy.begin(), copy.end(), held);
    ASSERT_TRUE(addRarSource("held.rar", new FileData(held, static_cast<int>(copy.size()))));
    std::unique_ptr<FileData> file(loadResource("DIR/MEMBER2.TXT"));
    EXPECT_EQ(bytesOf(file.get()), text(made.members[2]));

    EXPECT_FALSE(addRarSource("null.rar", nullptr));
    EXPECT_EQ(std::string(getLastError()), "null.rar: cannot be opened");
    auto* notRar = static_cast<uint8_t*>(std::malloc(8));
    std::fill(notRar, notRar + 8, 'x');
    EXPECT_FALSE(addRarSource("x.rar", new FileData(notRar, 8)));
    EXPECT_EQ(std::string(getLastError()), "x.rar: not a RAR archive");
}

// Every name is found through the hash, with either separator and in any ASCII case, and a name
// given twice stands for its first member.
TEST(RarStreamSources, EveryNameIsFoundAndTheFirstOfANameWins) {
    RarFixture fixture;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        fixture.member(storedMember("Folder\\Name" + std::to_string(i), std::to_string(i)));
    }
    fixture.member(storedMember("folder/name17", "second of its name"));
    fixture.member(storedMember("FOLDER\\NAME17", "third of its name"));
    fixture.end();
    const std::unique_ptr<rar::Archive> archive = openArchive(fixture.bytes());
    for (int i = 0; i < count; ++i) {
        const std::string name = "folder/NAME" + std::to_string(i);
        ASSERT_EQ(archive->find(name), i) << name;
        ASSERT_EQ(archive->find("FOLDER\\name" + std::to_string(i)), i);
    }
    EXPECT_EQ(archive->find("folder/name" + std::to_string(count)), -1);
    EXPECT_EQ(archive->find("folder/name1 "), -1);
    EXPECT_EQ(archive->find(""), -1);
}

// What the reason says for each kind of failure, the archive's name first.
TEST(RarStreamSources, FailuresSayWhy) {
    TempDir dir;
    FixtureMember encrypted = storedMember("SECRET.TXT", "ciphertext");
    encrypted.flags = 0x04;
    FixtureMember wrongCrc = storedMember("crc.txt", "bytes whose CRC was not stored");
    wrongCrc.wrongDataCrc = true;
    FixtureMember directory = storedMember("Textures", "");
    directory.flags = 0xE0;
    RarFixture members;
    members.member(encrypted).member(wrongCrc).member(directory).end();
    const std::string path = dir.file("a.rar");
    writeFileBytes(path, members.bytes());
    RarFileSystem rar(path);
    ASSERT_TRUE(rar.isOk());
    struct Request {
        const char* name;
        std::string reason;
    };
    const Request requests[] = {
        {"secret.txt", "SECRET.TXT is encrypted"},
        {"crc.txt", "crc.txt fails its CRC check"},
        {"textures", "Textures is a directory"},
        {"absent.txt", "no member absent.txt"},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::unique_ptr<FileData>(rar.getFile(r.name)), nullptr);
        EXPECT_EQ(std::string(getLastError()), path + ": " + r.reason);
    }

    RarFixture comment(0x02);
    comment.member(storedMember("m.txt", "member")).end();
    RarFixture badMainCrc;
    badMainCrc.member(storedMember("m.txt", "member")).end();
    badMainCrc.bytes()[7] ^= 1;
    RarFixture newer;
    newer.member(storedMember("m.txt", "member")).end();
    newer.bytes()[6] = 0x01;
    newer.bytes().insert(newer.bytes().begin() + 7, 0x00);
    RarFixture volume(0x01);
    volume.member(storedMember("m.txt", "member")).end();
    RarFixture empty;
    empty.end();
    struct Refused {
        const char* file;
        RarFixture fixture;
        const char* reason;
    };
    const Refused refused[] = {
        {"comment.rar", comment, "archive comments are not read"},
        {"crc.rar", badMainCrc, "bad header CRC"},
        // The 5.0 marker before a 2.x main header: read as a 5.0 archive whose first header
        // is not one.
        {"newer.rar", newer, "damaged main header"},
        {"volume.rar", volume, "volumes are not read"},
        {"empty.rar", empty, "no members"},
    };
    for (Refused r : refused) {
        SCOPED_TRACE(r.file);
        const std::string refusedPath = dir.file(r.file);
        writeFileBytes(refusedPath, r.fixture.bytes());
        EXPECT_FALSE(addRarSource(refusedPath.c_str()));
        EXPECT_EQ(std::string(getLastError()), refusedPath + ": " + r.reason);
    }
    EXPECT_FALSE(addRarSource(dir.file("absent.rar").c_str()));
    EXPECT_EQ(std::string(getLastError()), dir.file("absent.rar") + ": cannot be opened");
}
