/*
 * Gathers a walk of everything mounted into one vector; a failed walk gives its error and drops
 * the entries already gathered.
 */
#include "tools/inspect/ArchiveEntries.h"

embers::Result<std::vector<embers::EntryInfo>> allEntries(const embers::Assets& assets) {
    std::vector<embers::EntryInfo> entries;
    const embers::Result<void> walked = assets.walk("", [&entries](const embers::EntryInfo& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!walked) {
        return walked.error();
    }
    return entries;
}
