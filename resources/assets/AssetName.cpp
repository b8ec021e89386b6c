/*
 * Makes names from callers, archives and links normal, and answers questions about names that
 * already are. Both normalisers take either slash as a separator and drop empty and "." parts, but
 * normalName refuses a leading separator where normalMemberName drops it. The helpers after them,
 * such as parentOf and isInside, look only for "/", so they need normal names to give a right
 * answer. No state is kept, and the views that parentOf and lastPartOf give point into the
 * caller's characters.
 */
#include "resources/assets/AssetName.h"

#include <algorithm>
#include <vector>

#include "resources/AsciiCase.h"

namespace embers::assets {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The parts of a name between its separators, empty and "." parts left out.
std::vector<std::string_view> partsOf(std::string_view name) {
    // The views point into name and last only as long as its characters do.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is closed like the others: "a//b/" is cut
    // into "a", "", "b" and "", of which "a" and "b" are kept.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            const std::string_view part = name.substr(start, i - start);
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = i + 1;
        }
    }
    return parts;
}

std::string joined(const std::vector<std::string_view>& parts) {
    std::string name;
    for (const std::string_view part : parts) {
        if (!name.empty()) {
            name += '/';
        }
        name += part;
    }
    return name;
}

bool hasParentPart(const std::vector<std::string_view>& parts) {
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// "C:" before a Windows path, which a link stored on Windows may begin with.
bool startsWithDrive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

Result<std::string> normalName(std::string_view name) {
    // Messages quote the name only up to its first zero byte; with none, find gives npos and the
    // whole name is kept.
    const std::string shown(name.substr(0, name.find('\0')));
    if (name.find('\0') != std::string_view::npos) {
        return Error{ErrorCode::io, shown + ": a name may not hold a zero byte"};
    }
    if (!name.empty() && isSeparator(name[0])) {
        return Error{ErrorCode::io, shown + ": absolute names are not allowed"};
    }
    const std::vector<std::string_view> parts = partsOf(name);
    if (hasParentPart(parts)) {
        return Error{ErrorCode::io, shown + ": \"..\" is not allowed in a name"};
    }
    // With no parts left, as for "" or "./.", this gives "", the root.
    return joined(parts);
}

bool normalMemberName(std::string_view stored, std::string& normal) {
    normal.clear();
    if (stored.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && !isSeparator(stored[i])) {
            continue;
        }
        const std::string_view part = stored.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // On this return normal still holds the parts before the "..", so it is of use only after
        // true.
        if (part == "..") {
            return false;
        }
        if (!normal.empty()) {
            normal += '/';
        }
        normal += part;
    }
    return true;
}

// One pass over the bytes, each part checked as its "/" comes: no split into parts.
bool isNormalMemberName(std::string_view stored) {
    const auto isNormalPart = [](std::string_view part) {
        return !part.empty() && part != "." && part != "..";
    };
    size_t partStart = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '/') {
            if (!isNormalPart(stored.substr(partStart, i - partStart))) {
                return false;
            }
            partStart = i + 1;
        } else if (c == '\\' || c == '\0') {
            return false;
        }
    }
    // The last part has no "/" after it. An empty name or a trailing "/" leaves an empty part here
    // and gives false, though normalMemberName accepts both.
    return isNormalPart(stored.substr(partStart));
}

std::string foldedName(std::string_view name) {
    return asciiLowered(std::string(name));
}

std::string joinName(std::string_view dir, std::string_view name) {
    if (dir.empty()) {
        return std::string(name);
    }
    if (name.empty()) {
        return std::string(dir);
    }
    std::string joinedName(dir);
    joinedName += '/';
    joinedName += name;
    return joinedName;
}

std::string_view parentOf(std::string_view name) {
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

std::string_view lastPartOf(std::string_view name) {
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool isInside(std::string_view name, std::string_view dir) {
    if (dir.empty()) {
        return !name.empty();
    }
    // The size test comes first because it guards the index. The "/" test keeps "data2/x" out of
    // "data": the first four characters agree, but a "2" follows them.
    return name.size() > dir.size() && name[dir.size()] == '/' && name.substr(0, dir.size()) == dir;
}

std::optional<std::string> resolveLink(std::string_view linkName, std::string_view target) {
    if (target.empty() || isSeparator(target[0]) || startsWithDrive(target) ||
        target.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Starts from the link's own folder: for the link "a/b/l" and the target "../c" the parts are
    // a and b, ".." drops b, and c is added, giving "a/c".
    std::vector<std::string_view> parts = partsOf(parentOf(linkName));
    for (const std::string_view part : partsOf(target)) {
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.empty()) {
            return std::nullopt;
        } else {
            parts.pop_back();
        }
    }
    return joined(parts);
}

}  // namespace embers::assets
