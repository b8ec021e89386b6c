#include <cstdio>
#include <string>

#include "embers/Assets.h"
#include "tools/inspect/ArchiveEntries.h"
#include "tools/inspect/Commands.h"

namespace {

struct Tally {
    size_t ok = 0;
    size_t failed = 0;
    size_t skipped = 0;
};

// A link has no bytes of its own to read, only those of what it leads to, which are tested as an
// entry of their own. One the mounts do not follow (leading out of the archive, of a kind not
// followed, to a folder) is passed over; one that leads into damage fails.
bool isPassedOver(const embers::EntryInfo& entry, const embers::Error& failure) {
    const embers::ErrorCode code = failure.code;
    return entry.kind == embers::EntryKind::link && code != embers::ErrorCode::damaged &&
           code != embers::ErrorCode::truncated && code != embers::ErrorCode::checksum;
}

// Reads the entry whole, which checks it against its stored checksum on the way, and says so.
void testEntry(const embers::Assets& assets, const embers::EntryInfo& entry, Tally& tally) {
    const embers::Result<embers::Bytes> bytes = assets.read(entry.name);
    if (bytes) {
        printf("ok       %s\n", entry.name.c_str());
        tally.ok++;
        return;
    }
    const bool passedOver = isPassedOver(entry, bytes.error());
    printf("%s  %s\n", passedOver ? "skipped" : "FAILED ", entry.name.c_str());
    printFailure(bytes.error());
    (passedOver ? tally.skipped : tally.failed)++;
}

// The archive mounted for testing: strictly when it is sound; when its directory is damaged or
// truncated, after saying so, with the members before the damage, which are tested all the same.
embers::Result<embers::MountHandle> mountForTesting(embers::Assets& assets, const char* archive,
                                                    bool& sound) {
    embers::Result<embers::MountHandle> strict = assets.mount(archive);
    sound = strict.ok();
    const embers::ErrorCode code = strict.error().code;
    if (sound || (code != embers::ErrorCode::damaged && code != embers::ErrorCode::truncated)) {
        return strict;
    }
    printFailure(strict.error());
    embers::MountOptions options;
    options.acceptDamaged = true;
    return assets.mount(archive, "", options);
}

int runTest(int argc, char** argv) {
    if (argc != 1 || argv[0][0] == '-') {
        return usageError(testCommand);
    }
    embers::Assets assets;
    bool sound = false;
    const embers::Result<embers::MountHandle> mounted = mountForTesting(assets, argv[0], sound);
    if (!mounted) {
        printFailure(mounted.error());
        return 1;
    }
    const embers::Result<std::vector<embers::EntryInfo>> entries = allEntries(assets);
    if (!entries) {
        printFailure(entries.error());
        return 1;
    }
    Tally tally;
    for (const embers::EntryInfo& entry : *entries) {
        if (entry.kind != embers::EntryKind::directory) {
            testEntry(assets, entry, tally);
        }
    }
    printf("%zu ok, %zu failed, %zu links skipped\n", tally.ok, tally.failed, tally.skipped);
    if (!sound) {
        printMessage(std::string(argv[0]) + ": only the members before the damage were tested");
    }
    return sound && tally.failed == 0 ? 0 : 1;
}

}  // namespace

const Subcommand testCommand = {
    "test", "ARCHIVE",
    "Reads every file of a ZIP or RAR archive (or a folder) through embers::Assets, checking\n"
    "each against its stored CRC-32 or BLAKE2sp, as unzip -t and lsar -t do: one line a file or\n"
    "link, \"ok\", \"FAILED\" (its reason follows on standard error) or \"skipped\" (a link that\n"
    "is not followed or leads to a folder, with its reason), then a count of each. Status 1 when "
    "any failed or the archive's\n"
    "directory is damaged or truncated, whose members before the damage are tested all the same.\n",
    runTest};
