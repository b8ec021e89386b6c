// Reading: owned bytes from read, and readers from open that stream a folder's files and stored
// members (checking a stored member's CRC-32 on the way) and decode packed members whole; readers
// that outlive their mount and their Assets; and the reasons failures give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "ZipTestArchives.h"
#include "embers/Assets.h"
#include "support/RarCorpus.h"
#include "tools/rar-writer/RarWriter.h"

using embers::Assets;
using embers::Bytes;
using embers::ErrorCode;
using embers::Reader;

namespace {

// Text that packs, with a varied tail, so that a byte out of place shows.
std::string sample(size_t size, char seed) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // The step of 7 visits all 26 letters before it repeats, and i / 97 moves the run on by
        // one letter every 97 bytes. The text as a whole therefore repeats after 1261 bytes, where
        // 7 * 1261 + 13 = 8840 is a multiple of 26. With seed 'x' (120) it begins "qxe", from 120,
        // 127 and 134 modulo 26.
        text += static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed) + i / 97) % 26);
    }
    return text;
}

// Stored packing keeps the contents in the archive byte for byte, so offsetOf can find them there
// and a test can change one byte without touching the archive's structure.
Bytes storedRar(const std::string& name, const std::string& contents) {
    RarMemberSpec member;
    member.name = name;
    member.bytes = bytesOf(contents);
    member.packing = RarPacking::stored;
    return writeRarArchive(RarArchiveSpec(), {member}).bytes;
}

// The offset of the first occurrence of text in the file: where a member's stored bytes are.
size_t offsetOf(const Bytes& file, const std::string& text) {
    const std::string whole = textOf(file);
    const size_t at = whole.find(text);
    // ASSERT macros work only in functions returning void, so a miss is recorded here and npos
    // still goes back to the caller. The text is found only if the member was stored, not packed.
    EXPECT_NE(at, std::string::npos);
    return at;
}

// One file of every kind of mount, with whether its reader streams it.
struct Readable {
    const char* what;
    // Includes the mount point, as in "rar5/stored.txt", so it goes to Assets unchanged.
    std::string name;
    std::string contents;
    // What Reader::streams() must answer: true for the folder's file and the stored members, false
    // for the packed ones.
    bool streams;
};

// Mounts seven sources holding the same 70000 bytes and returns one entry for each. Archives of
// one kind share a mount point, so their members need different names ("stored.txt", "packed.txt")
// or the earlier mount would hide the later. Callers rely on the size and on the order of the
// entries.
std::vector<Readable> mountEveryKind(const TempDir& dir, Assets& assets) {
    const std::string text = sample(70000, 'x');
    EXPECT_TRUE(assets.mount(writeTree(dir, "folder", {{"folder.txt", text}}), "folder"));
    EXPECT_TRUE(assets.mount(zipOf(dir, "stored.zip", {{"stored.txt", text}}, "-0"), "zip"));
    EXPECT_TRUE(assets.mount(zipOf(dir, "packed.zip", {{"packed.txt", text}}), "zip"));
    EXPECT_TRUE(assets.mount(rar5Of({{"stored.txt", text}}, true), "stored.rar", "rar5"));
    EXPECT_TRUE(assets.mount(rar5Of({{"packed.txt", text}}), "packed.rar", "rar5"));
    EXPECT_TRUE(assets.mount(storedRar("stored.txt", text), "stored2.rar", "rar2"));
    EXPECT_TRUE(assets.mount(rarOf({{"packed.txt", text}}), "packed2.rar", "rar2"));
    return {
        {"a folder's file", "folder/folder.txt", text, true},
        {"a stored ZIP member", "zip/stored.txt", text, true},
        {"a deflated ZIP member", "zip/packed.txt", text, false},
        {"a stored RAR 5.0 member", "rar5/stored.txt", text, true},
        {"a packed RAR 5.0 member", "rar5/packed.txt", text, false},
        {"a stored RAR 2.x member", "rar2/stored.txt", text, true},
        {"a packed RAR 2.x member", "rar2/packed.txt", text, false},
    };
}

}  // namespace

TEST(AssetsRead, ReadGivesTheBytesUnzipGives) {
    TempDir dir;
    const FileTree files = {{"text/long.txt", sample(100000, 'a')},
                            {"data/table.bin", sample(3000, 'b')},
                            {"empty.txt", ""}};
    // The -n option makes zip store files with the given suffix instead of deflating them, so this
    // one archive covers both methods: table.bin is stored and long.txt is open to deflating.
    const std::string zip = zipOf(dir, "mixed.zip", files, "-n .bin");
    Assets assets;
    ASSERT_TRUE(assets.mount(zip));
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        const auto bytes = assets.read(name);
        ASSERT_EQ(failureOf(bytes), "ok");
        // Checked against both unzip and the source text, so a fault in making the archive can be
        // told from a fault in reading it.
        EXPECT_EQ(textOf(*bytes), unzipBytes(zip, name));
        EXPECT_EQ(textOf(*bytes), contents);
    }
    // Confirms that -n took effect; without it the loop above might never have read a stored
    // member of any length.
    EXPECT_EQ(assets.stat("data/table.bin")->method, "stored");
}

TEST(AssetsRead, ReadersStreamFoldersAndStoredMembersAndDecodeTheRest) {
    TempDir dir;
    Assets assets;
    for (const Readable& c : mountEveryKind(dir, assets)) {
        SCOPED_TRACE(c.what);
        auto reader = assets.open(c.name);
        ASSERT_EQ(failureOf(reader), "ok");
        EXPECT_EQ(reader->streams(), c.streams);
        EXPECT_EQ(reader->size(), c.contents.size());

        std::string head(7, '\0');
        ASSERT_EQ(*reader->read(head.data(), head.size()), head.size());
        EXPECT_EQ(head, c.contents.substr(0, 7));
        EXPECT_EQ(reader->tell(), 7u);
        // Skips forward from byte 7 to 50000, which leaves 20000 bytes to read.
        ASSERT_TRUE(reader->seek(50000));
        EXPECT_EQ(readRest(*reader), c.contents.substr(50000));
        EXPECT_EQ(reader->tell(), c.contents.size());
        // Going back after the end must work for streamed and decoded members alike, and must give
        // the whole contents again.
        ASSERT_TRUE(reader->seek(0));
        EXPECT_EQ(readRest(*reader), c.contents);
        // A read at the end succeeds with a count of 0; it is not an error.
        EXPECT_EQ(*reader->read(head.data(), head.size()), 0u);

        const auto pastEnd = reader->seek(c.contents.size() + 1);
        EXPECT_EQ(pastEnd.error().code, ErrorCode::invalidArgument);
        // The numbers follow from the 70000 bytes made in mountEveryKind, so change them together.
        EXPECT_NE(pastEnd.error().message.find(": cannot seek to byte 70001 of 70000"),
                  std::string::npos)
            << pastEnd.error().message;
    }
}

TEST(AssetsRead, AReaderOutlivesItsMountItsAssetsAndItsFile) {
    TempDir dir;
    std::vector<Readable> files;
    std::vector<Reader> readers;
    {
        // The inner block destroys the Assets before the readers are used again; files and readers
        // are declared outside it to survive.
        Assets assets;
        files = mountEveryKind(dir, assets);
        for (const Readable& file : files) {
            auto reader = assets.open(file.name);
            ASSERT_EQ(failureOf(reader), "ok");
            readers.push_back(std::move(*reader));
        }
        // Half the readers have begun, half not: a packed member is decoded only when first read.
        for (size_t i = 0; i < readers.size(); i += 2) {
            char first = 0;
            ASSERT_EQ(*readers[i].read(&first, 1), 1u);
        }
        for (const embers::MountHandle mount : assets.mounts()) {
            ASSERT_TRUE(assets.unmount(mount));
        }
        EXPECT_FALSE(assets.exists(files.front().name));
    }
    // Only these three mounts came from paths; the RAR archives were mounted from bytes in memory.
    // With the names gone, a reader cannot get its data by opening the path again.
    for (const char* file : {"folder/folder.txt", "stored.zip", "packed.zip"}) {
        ASSERT_EQ(std::remove(dir.file(file).c_str()), 0);
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        SCOPED_TRACE(files[i].what);
        // Readers at even indices have already given up their first byte, so their rest begins at
        // offset 1.
        EXPECT_EQ(readRest(readers[i]), files[i].contents.substr(i % 2 == 0 ? 1 : 0));
    }
}

// The archive is made here, in a temporary folder, each mebibyte from its own seed, and read back
// a mebibyte at a time against the same pattern: no copy of the 100 MiB is held on either side.
TEST(AssetsRead, StreamingAStoredMemberOf100MiBGivesItsExactBytes) {
    constexpr size_t mebibyte = size_t{1} << 20;
    constexpr size_t mebibytes = 100;
    const auto pattern = [](size_t block, std::vector<uint8_t>& bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the pattern is the same on every
        // platform. Block 0 starts from state 1 and its first byte is 60, the top byte of
        // 1015568748.
        uint32_t state = static_cast<uint32_t>(block) * 2654435761u + 1;
        for (uint8_t& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after very
            // short periods.
            byte = static_cast<uint8_t>(state >> 24);
        }
    };
    TempDir dir;
    std::vector<uint8_t> block(mebibyte);
    {
        // Closing the file at the end of this block flushes its last buffered bytes, which must
        // happen before zip reads it.
        const std::unique_ptr<FILE, decltype(&std::fclose)> out(
            std::fopen(dir.file("large.bin").c_str(), "wb"), &std::fclose);
        ASSERT_TRUE(out);
        for (size_t i = 0; i < mebibytes; ++i) {
            pattern(i, block);
            ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), out.get()), block.size());
        }
    }
    // With -0 the member is stored, so the reader can stream it. The source is removed only if zip
    // succeeds, leaving the archive as the one copy on disk.
    runIn(dir, "zip -q -X -0 large.zip large.bin && rm large.bin");

    Assets assets;
    ASSERT_TRUE(assets.mount(dir.file("large.zip")));
    auto reader = assets.open("large.bin");
    ASSERT_EQ(failureOf(reader), "ok");
    EXPECT_TRUE(reader->streams());
    ASSERT_EQ(reader->size(), mebibytes * mebibyte);
    std::vector<uint8_t> expected(mebibyte);
    for (size_t i = 0; i < mebibytes; ++i) {
        const auto got = reader->read(block.data(), block.size());
        ASSERT_EQ(failureOf(got), "ok") << "at mebibyte " << i;
        // A full buffer is required from each read, since the comparison below covers the whole
        // block.
        ASSERT_EQ(*got, mebibyte);
        pattern(i, expected);
        ASSERT_EQ(block, expected) << "at mebibyte " << i;
    }
    EXPECT_EQ(*reader->read(block.data(), block.size()), 0u);
}

TEST(AssetsRead, DamagedMemberBytesFailTheirChecks) {
    TempDir dir;
    const std::string text = sample(20000, 'd');
    const std::string zip = zipOf(dir, "stored.zip", {{"damaged.txt", text}}, "-0");
    Bytes zipBytes = readFileBytes(zip);
    // Flipping one bit of the stored text changes neither length nor headers, so the archive still
    // mounts and only the CRC can tell.
    zipBytes[offsetOf(zipBytes, text) + 12345] ^= 1;
    Bytes rarBytes = storedRar("damaged.txt", text);
    rarBytes[offsetOf(rarBytes, text) + 12345] ^= 1;
    Bytes packed = readFileBytes(zipOf(dir, "packed.zip", {{"damaged.txt", text}}));
    // The flip has to leave the headers readable, because the mount below must still succeed and
    // the member must still be found.
    packed[packed.size() / 3] ^= 0x10;

    const struct {
        const char* name;
        Bytes archive;
    } cases[] = {{"stored.zip", zipBytes}, {"stored.rar", rarBytes}, {"packed.zip", packed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Assets assets;
        ASSERT_TRUE(assets.mount(c.archive, c.name));
        const auto bytes = assets.read("damaged.txt");
        ASSERT_FALSE(bytes.ok());
        // Damaged deflate data may either fail to decode or decode to wrong bytes, so both codes
        // are accepted.
        EXPECT_TRUE(bytes.error().code == ErrorCode::checksum ||
                    bytes.error().code == ErrorCode::damaged)
            << failureOf(bytes);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(bytes.error().message.rfind(std::string(c.name) + ": damaged.txt ", 0), 0u)
            << bytes.error().message;

        // Read in order to its end, a streamed member fails its check on the last read.
        auto reader = assets.open("damaged.txt");
        ASSERT_EQ(failureOf(reader), "ok");
        std::vector<char> chunk(4096);
        embers::Result<size_t> got = reader->read(chunk.data(), chunk.size());
        // The 20000 bytes take four full chunks and one of 3616. A packed member is decoded whole,
        // so its failure comes on the first read and must match the one from Assets::read.
        while (got.ok() && *got > 0) {
            got = reader->read(chunk.data(), chunk.size());
        }
        EXPECT_EQ(failureOf(got), reader->streams() ? "checksum mismatch: " + std::string(c.name) +
                                                          ": damaged.txt fails its CRC check"
                                                    : failureOf(bytes));
    }
}

TEST(AssetsRead, ReadFailuresSayWhatAndWhy) {
    TempDir dir;
    writeTree(dir, "secret", {{"secret.txt", sample(500, 's')}});
    // Running zip inside the folder keeps the member's name a bare "secret.txt", and -P encrypts
    // it.
    runIn(dir, "cd secret && zip -q -X -P password ../secret.zip secret.txt");
    Assets assets;
    ASSERT_TRUE(assets.mount(dir.file("secret.zip")));
    ASSERT_TRUE(assets.mount(rar5CorpusDir() + "/Rar5.encrypted_filesOnly.rar", "rar5"));
    EXPECT_EQ(failureOf(assets.read("secret.txt")),
              "encrypted: " + dir.file("secret.zip") + ": secret.txt is encrypted");
    // Opening an encrypted member succeeds; the refusal comes with the first read, in the same
    // words as from Assets::read.
    auto reader = assets.open("secret.txt");
    ASSERT_EQ(failureOf(reader), "ok");
    char byte = 0;
    EXPECT_EQ(failureOf(reader->read(&byte, 1)), failureOf(assets.read("secret.txt")));
    const auto rar = assets.read("rar5/exe/test.exe");
    // The message names the member as the archive has it, without the "rar5/" mount point used in
    // the request.
    EXPECT_EQ(failureOf(rar), "encrypted: " + rar5CorpusDir() +
                                  "/Rar5.encrypted_filesOnly.rar: exe/test.exe is encrypted");
}
