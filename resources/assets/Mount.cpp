/*
 * Gives a mount a depth-first walk built on its own list, with a false from visit passed up
 * through the recursion to end it.
 */
#include "resources/assets/Mount.h"

#include <algorithm>

namespace embers::assets {

std::optional<bool> Mount::walk(const std::string& dir, const EntryVisit& visit) const {
    std::optional<std::vector<MountEntry>> entries = list(dir);
    if (!entries) {
        return std::nullopt;
    }
    // A list need only give each name once, in no order.
    std::sort(entries->begin(), entries->end(),
              [](const MountEntry& a, const MountEntry& b) { return a.name < b.name; });
    for (const MountEntry& entry : *entries) {
        if (!visit(entry)) {
            return false;
        }
        // A link to a folder is visited but not entered, so links that loop cannot make the walk
        // endless.
        if (entry.kind != EntryKind::directory) {
            continue;
        }
        const std::optional<bool> inside = walk(entry.name, visit);
        if (inside && !*inside) {
            return false;
        }
    }
    return true;
}

}  // namespace embers::assets
