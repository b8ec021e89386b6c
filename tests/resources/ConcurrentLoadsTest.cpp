// Eight threads loading at once from each kind of source, 200 random requests each, while another
// source of the kind is registered: every result is byte for byte what the source was made from,
// and afterwards every member still loads on one thread, so no race left a solid stream marked
// broken. The source list is one per process, which CTest gives each test; every member name
// starts with its kind's own folder besides, so that no source but the intended one has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ConcurrentSources.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/FileSystem.h"
#include "resources/Folder.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "support/ConcurrentRequests.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"

namespace {

// The source registered before the threads start, and the one registered while they run.
struct SourcePair {
    StressFiles first;
    StressFiles second;
};

struct SourceKind {
    const char* name;
    SourcePair (*write)(const TempDir& dir);
    // A new source over the files, as an application would make it.
    std::unique_ptr<FileSystem> (*open)(const StressFiles& files);
    // A folder answers every name, so it ends every search: a source after it is never asked.
    bool endsTheSearch = false;
};

std::unique_ptr<FileSystem> openFolder(const StressFiles& files) {
    return std::make_unique<Folder>(files.path);
}

std::unique_ptr<FileSystem> openZipFile(const StressFiles& files) {
    return std::make_unique<ZipFileSystem>(files.path);
}

std::unique_ptr<FileSystem> openZipInMemory(const StressFiles& files) {
    return std::make_unique<ZipFileSystem>(std::filesystem::path(files.path).filename().string(),
                                           memorySource(readFileBytes(files.path)));
}

std::unique_ptr<FileSystem> openRar(const StressFiles& files) {
    return std::make_unique<RarFileSystem>(files.path);
}

// A cache of a third of the members' bytes: requests behind the stream are served from the cache
// at times and decode the stream again from its start at others.
std::unique_ptr<FileSystem> openSolidRar(const StressFiles& files) {
    auto source = std::make_unique<RarFileSystem>(files.path);
    source->setCacheLimit(files.totalBytes() / 3);
    return source;
}

SourcePair folders(const TempDir& dir) {
    return {writeStressFolder(dir.file("first"), stressMembers("stress-folder", 1)),
            writeStressFolder(dir.file("second"), stressMembers("stress-folder-late", 2))};
}

SourcePair zips(const TempDir& dir) {
    return {writeStressZip(dir, dir.file("first.zip"), stressMembers("stress-zip", 1)),
            writeStressZip(dir, dir.file("second.zip"), stressMembers("stress-zip-late", 2))};
}

SourcePair rar20Archives(const TempDir& dir) {
    return {writeStressRar20(dir.file("first.rar"), stressMembers("stress-rar20", 1), false),
            writeStressRar20(dir.file("second.rar"), stressMembers("stress-rar20-late", 2), false)};
}

SourcePair rar20SolidArchives(const TempDir& dir) {
    return {writeStressRar20(dir.file("first.rar"), stressMembers("stress-rar20s", 1), true),
            writeStressRar20(dir.file("second.rar"), stressMembers("stress-rar20s-late", 2), true)};
}

// The 2.9 method as the RAR archiver writes it: LZ with the audio filter (the WAV) and PPMd
// (the licence text), then a solid archive with the delta filter.
SourcePair rar29CorpusArchives(const TempDir& dir) {
    const std::string folder = rarCorpusDir("v29");
    return {corpusRarAsUnarExtracts(dir, folder + "/BoatModernEnglish-audio-text-unpack30.rar"),
            corpusRarAsUnarExtracts(dir, folder + "/rar3-solid.rar")};
}

SourcePair rar50Archives(const TempDir& dir) {
    return {writeStressRar50(dir.file("first.rar"), stressMembers("stress-rar50", 1), false),
            writeStressRar50(dir.file("second.rar"), stressMembers("stress-rar50-late", 2), false)};
}

SourcePair rar50SolidArchives(const TempDir& dir) {
    return {writeStressRar50(dir.file("first.rar"), stressMembers("stress-rar50s", 1), true),
            writeStressRar50(dir.file("second.rar"), stressMembers("stress-rar50s-late", 2), true)};
}

const SourceKind sourceKinds[] = {
    {"folder", folders, openFolder, true},
    {"zipFile", zips, openZipFile},
    {"zipInMemory", zips, openZipInMemory},
    {"rar20", rar20Archives, openRar},
    {"rar20Solid", rar20SolidArchives, openSolidRar},
    {"rar29Corpus", rar29CorpusArchives, openRar},
    {"rar50", rar50Archives, openRar},
    {"rar50Solid", rar50SolidArchives, openSolidRar},
};

void PrintTo(const SourceKind& kind, std::ostream* out) {
    *out << kind.name;
}

// "" when the file holds exactly the bytes, else what it holds instead; takes the file over.
std::string bytesCheck(const std::string& name, FileData* got, const std::vector<uint8_t>& bytes) {
    const std::unique_ptr<FileData> file(got);
    if (file == nullptr) {
        return name + ": null (" + getLastError() + ")";
    }
    if (!file->isOk()) {
        return name + ": a file that is not ok";
    }
    const std::string difference =
        byteDifference(file->data, static_cast<size_t>(file->getLength()), bytes);
    return difference.empty() ? "" : name + ": " + difference;
}

// "" when the file is what a folder gives for a name it lacks; takes the file over.
std::string notOkCheck(const std::string& name, FileData* got) {
    const std::unique_ptr<FileData> file(got);
    if (file == nullptr) {
        return name + ": null where the folder answers";
    }
    return file->isOk() ? name + ": bytes for a name the folder lacks" : "";
}

// "" when the call gave null and this thread's reason says what was asked for.
std::string nullCheck(const std::string& name, FileData* got, const std::string& reasonPart) {
    const std::unique_ptr<FileData> file(got);
    if (file != nullptr) {
        return name + ": a file for a name the source lacks";
    }
    const std::string reason = getLastError();
    return reason.find(reasonPart) != std::string::npos
               ? ""
               : name + ": the reason is \"" + reason + "\"";
}

// A name no source has, different for every request.
std::string missingName(const Request& request) {
    return "stress-missing/" + std::to_string(request.thread) + "-" +
           std::to_string(request.random()) + ".bin";
}

// One lookup of a member of either source, or now and then of a name neither has.
std::string checkLookup(const Request& request, const SourcePair& sources, bool endsTheSearch) {
    const std::vector<StressMember>& first = sources.first.members;
    const std::vector<StressMember>& second = sources.second.members;
    const size_t pick = request.random() % (first.size() + second.size() + 2);
    if (pick < first.size()) {
        const StressMember& member = first[pick];
        return bytesCheck(member.name, loadResource(member.name.c_str()), member.bytes);
    }
    if (pick < first.size() + second.size()) {
        const StressMember& member = second[pick - first.size()];
        if (endsTheSearch) {
            return notOkCheck(member.name, loadResource(member.name.c_str()));
        }
        FileData* file = loadResource(member.name.c_str());
        // Before the registration returned the lookup may have searched the list without it.
        if (file == nullptr && !request.afterMidway) {
            return nullCheck(member.name, file, member.name + ": no such file");
        }
        return bytesCheck(member.name, file, member.bytes);
    }
    const std::string name = missingName(request);
    if (endsTheSearch) {
        return notOkCheck(name, loadResource(name.c_str()));
    }
    return nullCheck(name, loadResource(name.c_str()), name + ": no such file");
}

// One request straight to the source, of one of its members or of a name it lacks.
std::string checkGetFile(const Request& request, FileSystem& source, const StressFiles& files,
                         bool endsTheSearch) {
    const size_t pick = request.random() % (files.members.size() + 1);
    if (pick < files.members.size()) {
        const StressMember& member = files.members[pick];
        return bytesCheck(member.name, source.getFile(member.name), member.bytes);
    }
    const std::string name = missingName(request);
    if (endsTheSearch) {
        return notOkCheck(name, source.getFile(name));
    }
    return nullCheck(name, source.getFile(name), name);
}

class ConcurrentLoads : public testing::TestWithParam<SourceKind> {};

TEST_P(ConcurrentLoads, EveryLookupGivesItsBytesWhileASourceIsRegistered) {
    const SourceKind& kind = GetParam();
    TempDir dir;
    const SourcePair sources = kind.write(dir);
    ASSERT_FALSE(sources.first.members.empty());
    ASSERT_FALSE(sources.second.members.empty());
    ASSERT_TRUE(addFileSystem(kind.open(sources.first).release()));

    const ConcurrentOutcome outcome = runConcurrently(
        [&](const Request& request) { return checkLookup(request, sources, kind.endsTheSearch); },
        [&] { EXPECT_TRUE(addFileSystem(kind.open(sources.second).release())); });
    EXPECT_EQ(outcome.describe(), "");

    for (const StressMember& member : sources.first.members) {
        EXPECT_EQ(bytesCheck(member.name, loadResource(member.name.c_str()), member.bytes), "");
    }
    for (const StressMember& member : sources.second.members) {
        FileData* file = loadResource(member.name.c_str());
        EXPECT_EQ(kind.endsTheSearch ? notOkCheck(member.name, file)
                                     : bytesCheck(member.name, file, member.bytes),
                  "");
    }
}

TEST_P(ConcurrentLoads, OneSourceServesEightThreadsAtOnce) {
    const SourceKind& kind = GetParam();
    TempDir dir;
    const SourcePair sources = kind.write(dir);
    ASSERT_FALSE(sources.first.members.empty());
    const std::unique_ptr<FileSystem> source = kind.open(sources.first);
    ASSERT_TRUE(source->isOk());

    const ConcurrentOutcome outcome = runConcurrently([&](const Request& request) {
        return checkGetFile(request, *source, sources.first, kind.endsTheSearch);
    });
    EXPECT_EQ(outcome.describe(), "");

    EXPECT_TRUE(source->isOk());
    for (const StressMember& member : sources.first.members) {
        EXPECT_EQ(bytesCheck(member.name, source->getFile(member.name), member.bytes), "");
    }
}

INSTANTIATE_TEST_SUITE_P(SourceKinds, ConcurrentLoads, testing::ValuesIn(sourceKinds),
                         [](const testing::TestParamInfo<SourceKind>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
