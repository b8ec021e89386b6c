// Solid streams read out of order: where a request behind its stream is served from (the cache,
// the spill file, a checkpoint, the stream's start), byte for byte under every bound of the cache
// and the spill, in both block formats, on many threads, and with a spill file that cannot be
// made or fills up. The archives come from the test writers, 2.0 and 5.0 methods.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "embers/Assets.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/rar/Checkpoints.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/MemberCache.h"
#include "resources/rar/RarArchive.h"
#include "resources/rar/SpillFile.h"
#include "resources/rar/Unpacker.h"
#include "support/TestFiles.h"
#include "tools/rar-writer/RarLongSolidStream.h"
#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

constexpr uint64_t kib = 1024;
constexpr uint64_t mib = kib * kib;
constexpr int memberCount = 64;

// 8 to 56 KiB each: text whose words recur across members; every fourth member noise, which
// matches nothing of its own; and text strewn with pieces of the noise of members 2, 6 and 30
// back, so that matches reach across the whole of a 128 KiB dictionary and far into a 1 MiB
// one. A checkpoint that kept less than the window's reach would give those pieces wrong.
std::vector<std::vector<uint8_t>> memberContents(int count) {
    static const char* const words[] = {"stream ", "window ", "member ", "solid ",
                                        "cache\n", "spill ",  "the ",    "checkpoint "};
    std::vector<std::vector<uint8_t>> members;
    for (int index = 0; index < count; ++index) {
        std::mt19937 random(static_cast<uint32_t>(index) * 7919u + 3);
        const size_t size = (8 + random() % 49) * kib;
        std::vector<uint8_t> bytes;
        while (bytes.size() < size) {
            if (index % 4 == 3) {
                bytes.push_back(static_cast<uint8_t>(random()));
                continue;
            }
            const int back = index % 4 == 1 ? std::vector<int>{2, 6, 30}[random() % 3] : 0;
            if (back != 0 && back <= index && random() % 4 == 0) {
                const std::vector<uint8_t>& noise = members[index - back];
                const size_t at = random() % (noise.size() - 1024);
                bytes.insert(bytes.end(), noise.begin() + static_cast<std::ptrdiff_t>(at),
                             noise.begin() + static_cast<std::ptrdiff_t>(at + 1024));
                continue;
            }
            const std::string word = words[random() % 8];
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(static_cast<uint8_t>('0' + random() % 10));
        }
        bytes.resize(size);
        members.push_back(std::move(bytes));
    }
    return members;
}

std::string memberName(int index) {
    return "pack/member" + std::to_string(index) + ".bin";
}

struct Made {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> members;
};

// The same members in a solid archive of each block format: the older methods' window of 4 MiB
// holds the whole stream, the 5.0 one of 128 KiB a small part of it.
const std::vector<Made>& solidArchives() {
    static const std::vector<Made> made = [] {
        std::vector<RarMemberSpec> specs20;
        std::vector<Rar5MemberSpec> specs50;
        const std::vector<std::vector<uint8_t>> members = memberContents(memberCount);
        for (int i = 0; i < memberCount; ++i) {
            RarMemberSpec spec20;
            spec20.name = memberName(i);
            spec20.bytes = members[i];
            specs20.push_back(spec20);
            Rar5MemberSpec spec50;
            spec50.name = memberName(i);
            spec50.bytes = members[i];
            specs50.push_back(spec50);
        }
        RarArchiveSpec archive20;
        archive20.solid = true;
        Rar5ArchiveSpec archive50;
        archive50.solid = true;
        archive50.dictionarySize = 128 * kib;
        return std::vector<Made>{
            {"2.0 method", writeRarArchive(archive20, specs20).bytes, members},
            {"5.0 method", writeRar5Archive(archive50, specs50).bytes, members}};
    }();
    return made;
}

// Three times as many of the same members in a solid 5.0 archive with a 128 KiB dictionary: a
// stream of 6 MiB that a cache and a spill of a megabyte or two cannot hold, so that checkpoints
// serve, and small windows, so that many fit.
const Made& longerArchive() {
    static const Made made = [] {
        std::vector<std::vector<uint8_t>> members = memberContents(3 * memberCount);
        std::vector<Rar5MemberSpec> specs;
        for (size_t i = 0; i < members.size(); ++i) {
            Rar5MemberSpec spec;
            spec.name = memberName(static_cast<int>(i));
            spec.bytes = members[i];
            specs.push_back(spec);
        }
        Rar5ArchiveSpec archive;
        archive.solid = true;
        archive.dictionarySize = 128 * kib;
        return Made{"5.0 method, 6 MiB", writeRar5Archive(archive, specs).bytes,
                    std::move(members)};
    }();
    return made;
}

std::unique_ptr<rar::Archive> openArchive(const std::vector<uint8_t>& bytes) {
    auto archive = std::make_unique<rar::Archive>();
    EXPECT_TRUE(archive->open(memorySource(bytes), "solid.rar")) << getLastError();
    return archive;
}

enum class Order { shuffled, reverse };

std::vector<size_t> requestOrder(Order order, size_t count, uint32_t seed = 11) {
    std::vector<size_t> indices(count);
    for (size_t i = 0; i < count; ++i) {
        indices[i] = order == Order::reverse ? count - 1 - i : i;
    }
    if (order == Order::shuffled) {
        std::shuffle(indices.begin(), indices.end(), std::mt19937(seed));
    }
    return indices;
}

bool extractsAs(rar::Extractor& extractor, const rar::Archive& archive, size_t index,
                const std::vector<uint8_t>& expected) {
    rar::OutputBuffer out(archive.members()[index].unpackedSize);
    return extractor.extract(index, out) &&
           std::equal(out.data(), out.data() + out.size(), expected.begin(), expected.end());
}

// Tells which members came out wrong, and checks that a request which went on from a
// checkpoint decoded fewer members than the stream's start would have.
void readAllChecked(rar::Extractor& extractor, const rar::Archive& archive, const Made& made,
                    Order order) {
    for (const size_t index : requestOrder(order, made.members.size())) {
        const rar::ExtractCounts before = extractor.counts();
        ASSERT_TRUE(extractsAs(extractor, archive, index, made.members[index]))
            << memberName(static_cast<int>(index)) << ": " << getLastError();
        const rar::ExtractCounts after = extractor.counts();
        if (after.resumes > before.resumes) {
            EXPECT_LE(after.decoded - before.decoded, index) << memberName(static_cast<int>(index));
        }
        if (after.cacheHits > before.cacheHits || after.spillHits > before.spillHits) {
            EXPECT_EQ(after.decoded, before.decoded);
        }
    }
}

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : variable(name) {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        oldValue = hadValue ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (hadValue) {
            setenv(variable, oldValue.c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* variable;
    bool hadValue;
    std::string oldValue;
};

// The files this process holds open under folder, each with its size: an unlinked one reads
// "(deleted)" after its name.
std::vector<std::pair<std::string, off_t>> openFilesUnder(const std::string& folder) {
    std::vector<std::pair<std::string, off_t>> found;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        struct stat info {};
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind(folder, 0) == 0 &&
            stat(link.c_str(), &info) == 0) {
            found.emplace_back(std::string(target, static_cast<size_t>(length)), info.st_size);
        }
    }
    closedir(fds);
    return found;
}

size_t entriesIn(const std::string& folder) {
    size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

}  // namespace

TEST(RarOutOfOrder, TheWritersMadeWhatUnarReads) {
    TempDir dir;
    for (const Made& made : solidArchives()) {
        SCOPED_TRACE(made.what);
        writeFileBytes(dir.file("solid.rar"), made.bytes);
        EXPECT_EQ(runCommand("lsar -t " + dir.file("solid.rar") + " >/dev/null 2>&1").status, 0);
    }
}

// Every member comes out right whatever the bounds, and what the counts say of how each request
// was served holds: no spill serves nothing; a spill with room for the stream keeps every member
// passed, so that each is decoded once; without a cache nothing is kept in memory, checkpoints
// included.
TEST(RarOutOfOrder, EveryOrderAndEveryBoundGivesTheMembers) {
    // No cache; one too small for a checkpoint; one that holds half the stream; one that holds
    // it all. No spill; one that holds a sixth of the stream; one that holds it all.
    const size_t caches[] = {0, 96 * kib, 1 * mib, rar::Extractor::defaultCacheLimit};
    const uint64_t spills[] = {0, 512 * kib, rar::Extractor::defaultSpillLimit};
    uint64_t resumesWithoutSpill = 0;
    for (const Made& made : solidArchives()) {
        const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
        ASSERT_TRUE(archive->isSolid());
        for (const Order order : {Order::shuffled, Order::reverse}) {
            for (const size_t cache : caches) {
                for (const uint64_t spill : spills) {
                    SCOPED_TRACE(testing::Message()
                                 << made.what
                                 << (order == Order::reverse ? ", reverse" : ", shuffled")
                                 << ", cache " << cache << ", spill " << spill);
                    rar::Extractor extractor(*archive, cache, spill);
                    readAllChecked(extractor, *archive, made, order);
                    const rar::ExtractCounts counts = extractor.counts();
                    if (spill == 0) {
                        EXPECT_EQ(counts.spilled, 0u);
                        EXPECT_EQ(counts.spillHits, 0u);
                        resumesWithoutSpill += counts.resumes;
                    }
                    if (spill == rar::Extractor::defaultSpillLimit) {
                        EXPECT_EQ(counts.decoded, static_cast<uint64_t>(memberCount));
                        EXPECT_EQ(counts.restarts, 0u);
                        EXPECT_EQ(counts.resumes, 0u);
                    }
                    if (cache == 0) {
                        EXPECT_EQ(counts.cacheHits, 0u);
                        EXPECT_EQ(counts.checkpoints, 0u);
                    }
                }
            }
        }
    }
    // Some of the bounds leave members held nowhere, and the checkpoints serve them.
    EXPECT_GT(resumesWithoutSpill, 0u);
}

// A checkpoint taken halfway by one decoder and taken back by another, whose window holds other
// bytes, goes on as the stream did: with its window kept in the spill file and in memory.
TEST(RarOutOfOrder, ACheckpointGoesOnInAnotherDecoder) {
    for (const Made& made : solidArchives()) {
        const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
        const std::vector<rar::Member>& members = archive->members();
        const std::vector<uint32_t> oneStream(members.size(), 0);
        // Halfway, before a member that copies from the noise two members back, across the
        // member between.
        const size_t halfway = members.size() / 2 + 1;
        for (const uint64_t spillLimit : {uint64_t{0}, 64 * mib}) {
            SCOPED_TRACE(testing::Message() << made.what << ", spill " << spillLimit);
            rar::SpillFile spill(spillLimit);
            rar::Checkpoints checkpoints(*archive, oneStream);
            rar::Unpacker first;
            for (size_t i = 0; i < halfway; ++i) {
                ASSERT_TRUE(first.unpack(*archive, members[i], nullptr));
            }
            const uint64_t span = first.produced() - first.windowState().keptFrom;
            ASSERT_TRUE(checkpoints.take(halfway, first, spill, 16 * mib));
            EXPECT_EQ(checkpoints.heapBytes(),
                      sizeof(rar::Unpacker::Saved) + (spillLimit == 0 ? span : 0));
            EXPECT_EQ(spill.used(), spillLimit == 0 ? 0 : span);
            // The whole stream through the second decoder, so its window holds the last bytes.
            rar::Unpacker second;
            for (const rar::Member& member : members) {
                ASSERT_TRUE(second.unpack(*archive, member, nullptr));
            }
            ASSERT_EQ(checkpoints.resume(0, members.size() - 1, second, spill), halfway);
            for (size_t i = halfway; i < members.size(); ++i) {
                rar::OutputBuffer out(members[i].unpackedSize);
                ASSERT_TRUE(second.unpack(*archive, members[i], &out)) << i;
                ASSERT_TRUE(std::equal(out.data(), out.data() + out.size(), made.members[i].begin(),
                                       made.members[i].end()))
                    << memberName(static_cast<int>(i));
            }
        }
    }
}

// Members that neither the cache nor the spill holds are decoded from the latest checkpoint
// before them, which the pass to the last member left: kept in memory, and in the spill.
TEST(RarOutOfOrder, RequestsHeldNowhereGoOnFromCheckpoints) {
    const Made& made = longerArchive();
    const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
    struct Case {
        size_t cache;
        uint64_t spill;
    };
    for (const Case c : {Case{2 * mib, 0}, Case{1 * mib, 2 * mib}}) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cache << ", spill " << c.spill);
        rar::Extractor extractor(*archive, c.cache, c.spill);
        readAllChecked(extractor, *archive, made, Order::reverse);
        const rar::ExtractCounts counts = extractor.counts();
        EXPECT_GT(counts.checkpoints, 1u);
        EXPECT_GT(counts.resumes, 1u);
        // Only the members before the first checkpoint come from the stream's start.
        EXPECT_LT(counts.restarts, counts.resumes);
        // Far from decoding the stream again for every member not kept.
        EXPECT_LT(counts.decoded, 4 * made.members.size());
    }
}

// The long stream of zeros in reverse, as the benchmark reads it, but 32 MiB: with a spill that
// holds the stream, the pass to the last member keeps every member; with one that holds less than
// the stream, the checkpoint the pass left in it serves what neither the cache nor the spill
// holds. No request decodes from the stream's start either way.
TEST(RarOutOfOrder, ALongStreamReadBackwards) {
    constexpr int count = 128;
    constexpr uint32_t size = 256 * kib;
    const std::vector<uint8_t> bytes = writeLongSolidStream(count, size);
    ASSERT_FALSE(bytes.empty());
    const std::unique_ptr<rar::Archive> archive = openArchive(bytes);
    ASSERT_EQ(archive->members().size(), static_cast<size_t>(count));
    const std::vector<uint8_t> zeros(size, 0);
    struct Case {
        size_t cache;
        uint64_t spill;
    };
    for (const Case c :
         {Case{4 * mib, rar::Extractor::defaultSpillLimit}, Case{4 * mib, 24 * mib}}) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cache << ", spill " << c.spill);
        rar::Extractor extractor(*archive, c.cache, c.spill);
        for (size_t i = count; i-- > 0;) {
            ASSERT_TRUE(extractsAs(extractor, *archive, i, zeros)) << i << ": " << getLastError();
        }
        const rar::ExtractCounts counts = extractor.counts();
        if (c.spill == rar::Extractor::defaultSpillLimit) {
            EXPECT_EQ(counts.decoded, static_cast<uint64_t>(count));
        } else {
            EXPECT_GT(counts.checkpoints, 0u);
            EXPECT_GT(counts.resumes, 0u);
            EXPECT_GT(counts.spillHits, 0u);
        }
        EXPECT_EQ(counts.restarts, 0u);
    }
    TempDir dir;
    writeFileBytes(dir.file("zeros.rar"), bytes);
    EXPECT_EQ(runCommand("lsar -t " + dir.file("zeros.rar") + " >/dev/null 2>&1").status, 0);
}

// Readers on many threads at once, each in an order of its own, with bounds small enough that
// every way of serving a request is taken while the others run.
TEST(RarOutOfOrder, ManyThreadsGetTheirMembers) {
    constexpr int threads = 8;
    for (const Made& made : solidArchives()) {
        SCOPED_TRACE(made.what);
        const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
        rar::Extractor extractor(*archive, 1 * mib, 1 * mib);
        std::vector<int> wrong(threads, 0);
        std::vector<std::thread> readers;
        readers.reserve(threads);
        for (int t = 0; t < threads; ++t) {
            readers.emplace_back([&, t] {
                const Order order = t % 2 == 0 ? Order::shuffled : Order::reverse;
                for (const size_t index : requestOrder(order, made.members.size(), 100 + t)) {
                    wrong[t] += !extractsAs(extractor, *archive, index, made.members[index]);
                }
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        for (int t = 0; t < threads; ++t) {
            EXPECT_EQ(wrong[t], 0) << "thread " << t;
        }
        const rar::ExtractCounts counts = extractor.counts();
        EXPECT_GT(counts.spillHits, 0u);
        EXPECT_LE(counts.cacheHits + counts.spillHits,
                  static_cast<uint64_t>(threads) * memberCount);
    }
}

// The spill file has no name from the moment it is made, never passes its bound, and goes with
// its source.
TEST(RarOutOfOrder, TheSpillFileIsUnlinkedBoundedAndGoesWithItsSource) {
    const Made& made = solidArchives().front();
    const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
    TempDir spillFolder;
    const ScopedEnvironment tmpdir("TMPDIR", spillFolder.path());
    const uint64_t bound = 640 * kib;
    {
        rar::Extractor extractor(*archive, 0, bound);
        readAllChecked(extractor, *archive, made, Order::reverse);
        EXPECT_GT(extractor.counts().spilled, 0u);
        EXPECT_EQ(entriesIn(spillFolder.path()), 0u);
        const auto open = openFilesUnder(spillFolder.path());
        ASSERT_EQ(open.size(), 1u);
        EXPECT_NE(open[0].first.find("(deleted)"), std::string::npos) << open[0].first;
        EXPECT_GT(open[0].second, 0);
        EXPECT_LE(static_cast<uint64_t>(open[0].second), bound);
    }
    EXPECT_TRUE(openFilesUnder(spillFolder.path()).empty());
}

// A spill that cannot be made, or whose writes start failing as a full disk's do, only costs
// decoding again: every member still comes out right.
TEST(RarOutOfOrder, ASpillThatCannotBeWrittenOnlyCostsSpeed) {
    const Made& made = solidArchives().back();
    const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
    {
        SCOPED_TRACE("TMPDIR that does not exist");
        TempDir parent;
        const ScopedEnvironment tmpdir("TMPDIR", parent.file("absent"));
        rar::Extractor extractor(*archive, 0, rar::Extractor::defaultSpillLimit);
        readAllChecked(extractor, *archive, made, Order::reverse);
        EXPECT_EQ(extractor.counts().spilled, 0u);
        EXPECT_EQ(extractor.counts().restarts, static_cast<uint64_t>(memberCount - 1));
    }
    {
        SCOPED_TRACE("writes failing past 256 KiB");
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 256 * kib;
        // Past the bound a write fails with EFBIG rather than ending the process.
        const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        rar::Extractor extractor(*archive, 0, rar::Extractor::defaultSpillLimit);
        readAllChecked(extractor, *archive, made, Order::reverse);
        const rar::ExtractCounts counts = extractor.counts();
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_GT(counts.spilled, 0u);
        EXPECT_LT(counts.spilled, static_cast<uint64_t>(memberCount - 1));
        EXPECT_GT(counts.spillHits, 0u);
        EXPECT_GT(counts.restarts, 0u);
    }
}

// Changing the spill's bound lets go of what the spill held, and the members still come out.
TEST(RarOutOfOrder, ASpillLimitSetLaterStartsAFreshFile) {
    const Made& made = solidArchives().front();
    const std::unique_ptr<rar::Archive> archive = openArchive(made.bytes);
    rar::Extractor extractor(*archive, 0, rar::Extractor::defaultSpillLimit);
    ASSERT_TRUE(extractsAs(extractor, *archive, memberCount - 1, made.members.back()));
    EXPECT_EQ(extractor.counts().spilled, static_cast<uint64_t>(memberCount - 1));
    extractor.setSpillLimit(0);
    EXPECT_EQ(extractor.spillLimit(), 0u);
    ASSERT_TRUE(extractsAs(extractor, *archive, 5, made.members[5]));
    EXPECT_EQ(extractor.counts().spillHits, 0u);
    EXPECT_EQ(extractor.counts().restarts, 1u);
    extractor.setSpillLimit(4 * mib);
    readAllChecked(extractor, *archive, made, Order::shuffled);
    EXPECT_GT(extractor.counts().spillHits, 0u);
}

// A source's spill limit is its own, set beside its cache limit: 0 makes no file.
TEST(RarOutOfOrder, ASourceTakesItsOwnSpillLimit) {
    const Made& made = solidArchives().front();
    TempDir spillFolder;
    const ScopedEnvironment tmpdir("TMPDIR", spillFolder.path());
    for (const uint64_t limit : {uint64_t{0}, 4 * mib}) {
        SCOPED_TRACE(limit);
        RarFileSystem source("solid.rar", memorySource(made.bytes));
        EXPECT_EQ(source.spillLimit(), RarFileSystem::defaultSpillLimit);
        source.setCacheLimit(0);
        source.setSpillLimit(limit);
        EXPECT_EQ(source.spillLimit(), limit);
        for (int i = memberCount; i-- > 0;) {
            std::unique_ptr<FileData> file(source.getFile(memberName(i)));
            ASSERT_NE(file, nullptr) << getLastError();
            ASSERT_TRUE(std::equal(file->data, file->data + file->length,
                                   made.members[static_cast<size_t>(i)].begin(),
                                   made.members[static_cast<size_t>(i)].end()));
        }
        EXPECT_EQ(openFilesUnder(spillFolder.path()).size(), limit == 0 ? 0u : 1u);
    }
}

// So is a mount's, beside its cache limit in its options.
TEST(RarOutOfOrder, AMountTakesItsOwnSpillLimit) {
    const Made& made = solidArchives().front();
    TempDir spillFolder;
    const ScopedEnvironment tmpdir("TMPDIR", spillFolder.path());
    for (const uint64_t limit : {uint64_t{0}, 4 * mib}) {
        SCOPED_TRACE(limit);
        embers::Assets assets;
        embers::MountOptions options;
        EXPECT_EQ(options.spillLimit, RarFileSystem::defaultSpillLimit);
        options.cacheLimit = 0;
        options.spillLimit = limit;
        ASSERT_TRUE(assets.mount(made.bytes, "solid.rar", "", options));
        for (int i = memberCount; i-- > 0;) {
            const embers::Result<embers::Bytes> read = assets.read(memberName(i));
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, made.members[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(openFilesUnder(spillFolder.path()).size(), limit == 0 ? 0u : 1u);
    }
}

// Bytes the owner reserves come out of the members' room, and room made ahead of a member lets the
// oldest go; the owner gets back every member let go, to keep elsewhere.
TEST(RarMemberCache, RoomReservedOrMadeAheadLetsTheOldestGo) {
    rar::MemberCache cache(100);
    auto filled = [](size_t size) {
        rar::OutputBuffer bytes(size);
        const std::vector<uint8_t> source(size, 7);
        EXPECT_TRUE(bytes.append(source.data(), size));
        return bytes;
    };
    EXPECT_TRUE(cache.put(1, filled(40)).empty());
    EXPECT_TRUE(cache.put(2, filled(40)).empty());
    // Room for 50 more lets 1 go; 2 stays beside the 50 to come.
    std::vector<rar::MemberCache::Evicted> evicted = cache.makeRoomFor(50);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].index, 1u);
    EXPECT_TRUE(cache.contains(2));
    EXPECT_TRUE(cache.admits(100));
    EXPECT_TRUE(cache.makeRoomFor(101).empty());
    evicted = cache.setReserved(80);
    EXPECT_FALSE(cache.admits(21));
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].index, 2u);
    EXPECT_EQ(cache.heldBytes(), 0u);
    EXPECT_TRUE(cache.put(3, filled(20)).empty());
    EXPECT_TRUE(cache.contains(3));
    EXPECT_EQ(cache.setLimit(119).size(), 0u);
    EXPECT_TRUE(cache.admits(39));
}
