// The kind of every failure of the lookup and the archive sources: real archives (the corpus, zip,
// Python's zipfile) and copies of them cut or changed, read through the framework's calls; the
// code is checked beside the words of the reason it goes with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RarFixtures.h"
#include "ZipTestArchives.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "resources/rar/RarDecoder.h"
#include "support/RarCorpus.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"

namespace {

using embers::ErrorCode;

// Python's zipfile writes every archive the cases change: a stored and a deflated member, a
// bzip2 one, and one the cases give a lying directory entry.
const char* const makeArchives = R"(
import zipfile, random
random.seed(7)
noise = bytes(random.getrandbits(8) for _ in range(3000))
with zipfile.ZipFile('good.zip', 'w') as z:
    z.writestr('stored.bin', noise)
    z.writestr('deflated.txt', b'deflate me please ' * 800, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile('bzip2.zip', 'w') as z:
    z.writestr('squeezed.txt', b'bzip2 me please ' * 800, zipfile.ZIP_BZIP2)
with zipfile.ZipFile('second.zip', 'w') as z:
    z.writestr('broken.bin', noise)
    z.writestr('sound.txt', b'sound bytes')
)";

// The offset of the first occurrence of needle in bytes; the test fails when there is none.
size_t offsetOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle) {
    const auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    EXPECT_NE(found, bytes.end());
    return static_cast<size_t>(found - bytes.begin());
}

std::vector<uint8_t> firstBytes(const std::string& path, size_t count) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    bytes.resize(std::min(bytes.size(), count));
    return bytes;
}

// A member's bytes as the RAR entry point gives them; empty when it fails.
std::vector<uint8_t> rarMember(const std::string& archive, const char* member) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    if (extractRarMember(&buffer, &length, member, archive.c_str(), nullptr) == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

// True when the RAR entry point refuses the member.
bool rarMemberFails(const std::string& archive, const char* member) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    const int extracted = extractRarMember(&buffer, &length, member, archive.c_str(), nullptr);
    std::free(buffer);
    return extracted == 0;
}

bool zipMemberFails(const std::string& archive, const char* member) {
    setLogSink(nullptr);
    ZipFileSystem zip(archive);
    setLogSink(defaultLogSink);
    const std::unique_ptr<FileData> file(zip.getFile(member));
    return file == nullptr;
}

bool zipSourceRefused(const std::string& archive) {
    setLogSink(nullptr);
    const bool added = addZipSource(archive.c_str());
    setLogSink(defaultLogSink);
    return !added;
}

// The files the cases fail on, made once per test.
struct Failures {
    TempDir dir;
    std::string good;
    std::string rar5 = rar5CorpusDir() + "/Rar5.rar";

    Failures() {
        runPython(dir, makeArchives);
        good = dir.file("good.zip");
        writeFileText(dir.file("text.txt"), "plain words, no archive");
        EXPECT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
        runIn(dir, "echo secret words > secret.txt && zip -q -P password locked.zip secret.txt");
    }

    // A copy of good.zip with one field of the stored member's central directory entry changed.
    std::string withStoredEntry(const std::string& name, size_t field, uint32_t value) const {
        std::vector<uint8_t> bytes = readFileBytes(good);
        put32(bytes, centralHeaderOf(bytes, "stored.bin") + field, value);
        return write(name, bytes);
    }

    // A copy of an archive with the byte at offset flipped.
    std::string withFlippedByte(const std::string& name, const std::string& archive,
                                size_t offset) const {
        std::vector<uint8_t> bytes = readFileBytes(archive);
        bytes.at(offset) ^= 0x5A;
        return write(name, bytes);
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(dir.file(name), bytes);
        return dir.file(name);
    }
};

// Python's zipfile writes a 30-byte local header and the 10-byte name before a stored member.
constexpr size_t storedDataOffset = 30 + 10;

struct Case {
    const char* what;
    // Makes the call and gives whether it failed.
    std::function<bool()> fails;
    ErrorCode code;
    std::string reasonSays;
};

// Every file a case reads is written before the cases are, and each case holds its own paths.
std::vector<Case> archiveCases(const Failures& f) {
    const std::string rar2 = rarCorpusDir() + "/Rar2.rar";
    const std::string stored5 = rar5CorpusDir() + "/rar5-stored.rar";
    const std::vector<uint8_t> storedMember = rarMember(stored5, "helloworld.txt");
    EXPECT_FALSE(storedMember.empty());
    const std::string text = f.dir.file("text.txt");
    const std::string folder = f.dir.file("folder");
    const std::string missingZip = f.dir.file("no.zip");
    const std::string missingRar = f.dir.file("no.rar");
    const std::string good = f.good;
    const std::string bzip2 = f.dir.file("bzip2.zip");
    const std::string locked = f.dir.file("locked.zip");
    const std::string noSignature = f.withStoredEntry("nosignature.zip", 0, 0x12345678);
    const std::string packedTooLong = f.withStoredEntry("long.zip", 20, 1 << 20);
    const std::string tooLarge = f.withStoredEntry("huge.zip", 24, 0x80000000u);
    const std::string flippedZip = f.withFlippedByte("flipped.zip", good, storedDataOffset + 100);
    const std::string flippedRar5 =
        f.withFlippedByte("flipped.rar", stored5,
                          offsetOf(readFileBytes(stored5), storedMember) + storedMember.size() / 2);
    const std::string cutMain5 = f.write("cut5.rar", firstBytes(f.rar5, 12));
    const std::string cutFile5 = f.write("cut5b.rar", firstBytes(f.rar5, 40));
    const std::string cutFile2 = f.write("cut2.rar", firstBytes(rar2, 30));
    RarFixture nothing;
    const std::string noMembers = f.write("nothing.rar", nothing.end().bytes());
    const std::string badCrc = rarCorpusDir() + "/bad-header-crc.rar";
    const std::string comment = rarCorpusDir() + "/rar15-comment.rar";
    const std::string password = rarCorpusDir() + "/rar15-password-compressed.rar";
    const std::string filterFlood = rarCorpusDir("v29") + "/filter-flood.rar";
    const std::string badTables = rar5CorpusDir() + "/rar5-bad_tables.rar";
    const std::string volume = rar5CorpusDir() + "/Rar5.multi.part01.rar";
    const std::string symlink = rar5CorpusDir() + "/rar5-symlink.rar";
    const std::string hiddenHeaders = rar5CorpusDir() + "/Rar5.encrypted_filesAndHeader.rar";
    return {
        {"a file of no archive", [=] { return !addRarSource(text.c_str()); },
         ErrorCode::notAnArchive, "text.txt: not a RAR archive"},
        {"a ZIP archive that is not there", [=] { return zipSourceRefused(missingZip); },
         ErrorCode::notFound, "no.zip: cannot be opened"},
        {"a RAR archive that is not there", [=] { return !addRarSource(missingRar.c_str()); },
         ErrorCode::notFound, "no.rar: cannot be opened"},
        {"a folder handed over as a RAR archive", [=] { return !addRarSource(folder.c_str()); },
         ErrorCode::io, "folder: cannot be opened"},
        {"no bytes for a ZIP in memory", [] { return !addZipSource("memory.zip", nullptr); },
         ErrorCode::invalidArgument, "memory.zip: cannot be opened"},
        {"no bytes for a RAR in memory", [] { return !addRarSource("memory.rar", nullptr); },
         ErrorCode::invalidArgument, "memory.rar: cannot be opened"},
        {"a ZIP member not there", [=] { return zipMemberFails(good, "absent.bin"); },
         ErrorCode::notFound, "good.zip: no member named absent.bin"},
        {"a RAR member not there", [=] { return rarMemberFails(rar2, "absent.bin"); },
         ErrorCode::notFound, "Rar2.rar: no member absent.bin"},
        {"a RAR directory asked for as a file", [=] { return rarMemberFails(rar2, "exe"); },
         ErrorCode::io, "Rar2.rar: exe is a directory"},
        {"a RAR 2.x header that fails its CRC", [=] { return !addRarSource(badCrc.c_str()); },
         ErrorCode::damaged, "bad-header-crc.rar: bad header CRC"},
        {"a ZIP directory entry without its signature",
         [=] { return zipSourceRefused(noSignature); }, ErrorCode::damaged,
         "the central directory is broken at entry 0"},
        {"RAR 5.0 tables that do not decode",
         [=] { return rarMemberFails(badTables, "bad_tables.txt"); }, ErrorCode::damaged,
         "bad_tables.txt is damaged"},
        // The words say damaged; the code tells that the archive was cut.
        {"a RAR 5.0 archive cut inside its main header",
         [=] { return !addRarSource(cutMain5.c_str()); }, ErrorCode::truncated,
         "cut5.rar: damaged main header"},
        {"a RAR 5.0 archive cut inside its first file header",
         [=] { return !addRarSource(cutFile5.c_str()); }, ErrorCode::truncated,
         "cut5b.rar: no member could be listed"},
        {"a RAR 2.x archive cut inside its first file header",
         [=] { return !addRarSource(cutFile2.c_str()); }, ErrorCode::truncated,
         "cut2.rar: no members"},
        {"a RAR 2.x archive of no members", [=] { return !addRarSource(noMembers.c_str()); },
         ErrorCode::damaged, "nothing.rar: no members"},
        {"a ZIP member whose packed size runs past the archive",
         [=] { return zipMemberFails(packedTooLong, "stored.bin"); }, ErrorCode::truncated,
         "long.zip: stored.bin is truncated"},
        {"a RAR 5.0 volume", [=] { return !addRarSource(volume.c_str()); }, ErrorCode::unsupported,
         "multi-volume archives are not read"},
        {"a RAR 1.5 archive comment", [=] { return !addRarSource(comment.c_str()); },
         ErrorCode::unsupported, "archive comments are not read"},
        {"a RAR 5.0 symbolic link", [=] { return rarMemberFails(symlink, "symlink.txt"); },
         ErrorCode::unsupported, "symlink.txt is a symbolic link"},
        {"a ZIP member packed by bzip2", [=] { return zipMemberFails(bzip2, "squeezed.txt"); },
         ErrorCode::unsupported, "uses a compression method other than stored and deflate"},
        {"RAR 5.0 headers encrypted", [=] { return !addRarSource(hiddenHeaders.c_str()); },
         ErrorCode::encrypted, "headers are encrypted"},
        {"a RAR 1.5 member with a password", [=] { return rarMemberFails(password, "SECRET.TXT"); },
         ErrorCode::encrypted, "SECRET.TXT is encrypted"},
        {"a ZIP member with a password", [=] { return zipMemberFails(locked, "secret.txt"); },
         ErrorCode::encrypted, "locked.zip: secret.txt is encrypted"},
        {"a stored ZIP member changed under its CRC",
         [=] { return zipMemberFails(flippedZip, "stored.bin"); }, ErrorCode::checksum,
         "flipped.zip: stored.bin fails its CRC check"},
        {"a stored RAR 5.0 member changed under its checksum",
         [=] { return rarMemberFails(flippedRar5, "helloworld.txt"); }, ErrorCode::checksum,
         "flipped.rar: helloworld.txt fails its"},
        {"a ZIP member too large to hold", [=] { return zipMemberFails(tooLarge, "stored.bin"); },
         ErrorCode::limit, "huge.zip: stored.bin is too large to hold"},
        {"RAR 2.9 packed data that does not decode",
         [=] { return rarMemberFails(filterFlood, "test-documents/testEXCEL.xls"); },
         ErrorCode::damaged, "testEXCEL.xls is damaged"},
        {"a lookup with no name", [] { return loadResource(nullptr) == nullptr; },
         ErrorCode::invalidArgument, "(null): no resource name given"},
    };
}

}  // namespace

TEST(ErrorCodes, EachFailureOfTheArchivesGivesItsKind) {
    const Failures failures;
    for (const Case& c : archiveCases(failures)) {
        SCOPED_TRACE(c.what);
        forgetReason();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(getLastErrorCode(), c.code)
            << embers::errorCodeName(getLastErrorCode()) << ": " << getLastError();
        EXPECT_REASON_HAS(getLastError(), c.reasonSays);
    }
}

// The disk before the sources: a name there that cannot be read, and one nowhere at all.
TEST(ErrorCodes, TheLookupOfAFileOnDisk) {
    const Failures failures;
    forgetReason();
    const std::unique_ptr<FileData> folder(loadResource(failures.dir.file("folder").c_str()));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->isOk());
    EXPECT_EQ(getLastErrorCode(), ErrorCode::io);
    EXPECT_REASON_HAS(getLastError(), "folder: is a directory");

    EXPECT_EQ(loadResource(failures.dir.file("absent.txt").c_str()), nullptr);
    EXPECT_EQ(getLastErrorCode(), ErrorCode::notFound);
    EXPECT_REASON_HAS(getLastError(), "absent.txt: no such file");
}

// A source that has the name but cannot give it tells the lookup's kind; one that lacks it does
// not. A success after either, direct or after a source that lacked the name, leaves the code as
// it leaves the words.
TEST(ErrorCodes, ALookupTakesTheKindOfTheSourceThatHasTheName) {
    const Failures failures;
    ASSERT_TRUE(zipSourceRefused(failures.dir.file("absent.zip")));
    setLogSink(nullptr);
    ASSERT_TRUE(addZipSource(failures.good.c_str()));
    // broken.bin is the first member, stored like good.zip's first.
    const std::string second = failures.withFlippedByte(
        "second-flipped.zip", failures.dir.file("second.zip"), storedDataOffset + 100);
    ASSERT_TRUE(addZipSource(second.c_str()));
    setLogSink(defaultLogSink);

    EXPECT_EQ(loadResource("broken.bin"), nullptr);
    EXPECT_EQ(getLastErrorCode(), ErrorCode::checksum);
    const std::string damaged = getLastError();
    EXPECT_REASON_HAS(damaged, "broken.bin: no such file; ");
    EXPECT_REASON_HAS(damaged, "good.zip: no member named broken.bin; ");
    EXPECT_REASON_HAS(damaged, "second-flipped.zip: broken.bin fails its CRC check");

    // Served by the first source.
    std::unique_ptr<FileData> found(loadResource("stored.bin"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isOk());
    EXPECT_EQ(getLastErrorCode(), ErrorCode::checksum);
    EXPECT_EQ(getLastError(), damaged);
    // Served by the second, after the first said it lacks the name.
    found.reset(loadResource("sound.txt"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isOk());
    EXPECT_EQ(getLastErrorCode(), ErrorCode::checksum);
    EXPECT_EQ(getLastError(), damaged);

    EXPECT_EQ(loadResource("nowhere.bin"), nullptr);
    EXPECT_EQ(getLastErrorCode(), ErrorCode::notFound);
    EXPECT_REASON_HAS(getLastError(), "second-flipped.zip: no member named nowhere.bin");
}

TEST(ErrorCodes, ACheckpointPutsTheCodeBackWithTheWords) {
    const Failures failures;
    EXPECT_EQ(loadResource(nullptr), nullptr);
    const std::string before = getLastError();
    const ReasonCheckpoint checkpoint;
    EXPECT_FALSE(addRarSource(failures.dir.file("text.txt").c_str()));
    EXPECT_TRUE(checkpoint.hasNewReason());
    EXPECT_EQ(getLastErrorCode(), ErrorCode::notAnArchive);
    checkpoint.restore();
    EXPECT_EQ(getLastErrorCode(), ErrorCode::invalidArgument);
    EXPECT_EQ(getLastError(), before);
}

// Two threads fail at the same time, each its own way: each reads its own code afterwards, and
// neither disturbs the one this thread recorded before them. A new thread starts with none.
TEST(ErrorCodes, EachThreadHasItsOwnCode) {
    const Failures failures;
    EXPECT_EQ(loadResource(nullptr), nullptr);
    std::atomic<int> failed{0};
    const auto failThenWait = [&](const std::function<bool()>& fail, ErrorCode* seenAtStart,
                                  ErrorCode* seenAfter) {
        *seenAtStart = getLastErrorCode();
        EXPECT_TRUE(fail());
        ++failed;
        while (failed.load() < 2) {
            std::this_thread::yield();
        }
        *seenAfter = getLastErrorCode();
    };
    ErrorCode startOne = ErrorCode::damaged;
    ErrorCode startTwo = ErrorCode::damaged;
    ErrorCode one = ErrorCode::none;
    ErrorCode two = ErrorCode::none;
    const std::string text = failures.dir.file("text.txt");
    const std::string rar2 = rarCorpusDir() + "/Rar2.rar";
    std::thread first(
        failThenWait, [&] { return !addRarSource(text.c_str()); }, &startOne, &one);
    std::thread second(
        failThenWait, [&] { return rarMemberFails(rar2, "absent"); }, &startTwo, &two);
    first.join();
    second.join();
    EXPECT_EQ(startOne, ErrorCode::none);
    EXPECT_EQ(startTwo, ErrorCode::none);
    EXPECT_EQ(one, ErrorCode::notAnArchive);
    EXPECT_EQ(two, ErrorCode::notFound);
    EXPECT_EQ(getLastErrorCode(), ErrorCode::invalidArgument);
    EXPECT_STREQ(getLastError(), "(null): no resource name given");
}
