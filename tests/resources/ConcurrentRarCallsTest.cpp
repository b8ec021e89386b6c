// The three RAR calls from eight threads at once, 200 random calls each over archives of every
// method: each listing gives every member's name and size, and each extraction the member's
// bytes exactly, whatever the other threads are doing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConcurrentSources.h"
#include "resources/Errors.h"
#include "resources/rar/RarDecoder.h"
#include "support/ConcurrentRequests.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"

namespace {

using Listing = std::vector<std::pair<std::string, uint64_t>>;

// Sorted by name and then by size, so that the comparison does not depend on the order in which
// the archive holds its members. Nothing is merged, so a member listed twice would still show as a
// difference.
Listing expectedListing(const StressFiles& archive) {
    Listing listing;
    for (const StressMember& member : archive.members) {
        listing.emplace_back(member.name, member.bytes.size());
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

// Names as a request gives them, with "/" between folders, whatever the archive stores.
Listing listed(const RarMemberRecord* list) {
    Listing listing;
    for (const RarMemberRecord* record = list; record != nullptr; record = record->next) {
        std::string name = record->name;
        std::replace(name.begin(), name.end(), '\\', '/');
        listing.emplace_back(std::move(name), record->unpackedSize);
    }
    // The sort has to come after the separators are changed, because the two sort differently:
    // "a\b" comes after "a1", but "a/b" comes before it. Sorted earlier, a correct listing could
    // differ from the expected one in order alone.
    std::sort(listing.begin(), listing.end());
    return listing;
}

std::string checkListing(const StressFiles& archive) {
    RarMemberRecord* list = nullptr;
    const int count = listRarArchive(archive.path.c_str(), &list);
    // Copies the names into strings, so the comparison and the message can still be made once the
    // list is freed.
    const Listing got = listed(list);
    freeRarList(list);
    // The returned count is checked apart from the records, so a count that disagrees with the
    // chain fails even when the chain itself is right.
    if (count != static_cast<int>(archive.members.size()) || got != expectedListing(archive)) {
        return archive.path + ": listed " + std::to_string(count) + " members otherwise (" +
               getLastError() + ")";
    }
    return "";
}

std::string checkExtraction(const StressFiles& archive, const StressMember& member) {
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    const int ok =
        extractRarMember(&buffer, &length, member.name.c_str(), archive.path.c_str(), nullptr);
    // Takes the buffer before the result is looked at, so that every return below frees it. If the
    // call left it null, there is nothing to free.
    const std::unique_ptr<uint8_t, decltype(&std::free)> owned(buffer, std::free);
    if (ok == 0) {
        return member.name + ": not extracted (" + getLastError() + ")";
    }
    const std::string difference = byteDifference(buffer, length, member.bytes);
    return difference.empty() ? "" : member.name + ": " + difference;
}

}  // namespace

TEST(ConcurrentRarCalls, ListingsAndExtractionsFromEightThreads) {
    TempDir dir;
    const std::vector<StressFiles> archives = {
        writeStressRar20(dir.file("plain20.rar"), stressMembers("calls-rar20", 3), false),
        writeStressRar20(dir.file("solid20.rar"), stressMembers("calls-rar20s", 4), true),
        corpusRarAsUnarExtracts(dir,
                                rarCorpusDir("v29") + "/BoatModernEnglish-audio-text-unpack30.rar"),
        writeStressRar50(dir.file("plain50.rar"), stressMembers("calls-rar50", 5), false),
        writeStressRar50(dir.file("solid50.rar"), stressMembers("calls-rar50s", 6), true),
    };
    // A source that could not be made comes back with no members, and the requests below would
    // then take a remainder by zero. The assertion ends the test before any thread starts.
    for (const StressFiles& archive : archives) {
        ASSERT_FALSE(archive.members.empty()) << archive.path;
    }

    // The requests share the archives by reference and only read them, so several threads may be
    // in the same archive, or at the same member, at once. An empty string means the request went
    // well.
    const ConcurrentOutcome outcome = runConcurrently([&](const Request& request) {
        const StressFiles& archive = archives[request.random() % archives.size()];
        // A listing now and then among the extractions, which do most of the work.
        if (request.random() % 4 == 0) {
            return checkListing(archive);
        }
        return checkExtraction(archive, archive.members[request.random() % archive.members.size()]);
    });
    EXPECT_EQ(outcome.describe(), "");
}
