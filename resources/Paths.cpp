/*
 * Joins and splits names by plain text search, without consulting the disk; the splitting
 * functions share one separator set that includes the colon, while conversion touches slashes
 * only.
 */
#include "resources/Paths.h"

#include <string_view>
#include <utility>

namespace {

constexpr std::string_view separators = "/\\:";

bool isSeparator(char c) {
    return separators.find(c) != std::string_view::npos;
}

}  // namespace

std::string withSeparators(std::string name, char separator) {
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = separator;
        }
    }
    return name;
}

std::string buildPath(const std::string& path, const std::string& name) {
    if (path.empty()) {
        return name;
    }
    std::string joined = path;
    // A drive such as "C:" gets no backslash, so "C:" and "a/b.png" give "C:a\b.png".
    if (!isSeparator(joined.back())) {
        joined += '\\';
    }
    joined += name;
    return withSeparators(std::move(joined), '\\');
}

std::string getFilePath(const std::string& name) {
    size_t last = name.find_last_of(separators);
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

std::string getFileName(const std::string& name) {
    size_t last = name.find_last_of(separators);
    return last == std::string::npos ? name : name.substr(last + 1);
}

std::string getNameWithoutExtension(const std::string& name) {
    std::string fileName = getFileName(name);
    // With no dot, find gives npos and substr keeps the whole name; "dir/a.tar.gz" gives "a".
    return fileName.substr(0, fileName.find('.'));
}
