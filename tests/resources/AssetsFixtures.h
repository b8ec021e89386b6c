#pragma once

// What the Assets suites share: folders and archives made by real tools (zip, the RAR writers)
// in a temporary folder, and the bytes and names to compare with.

#include <string>
#include <utility>
#include <vector>

#include "embers/Assets.h"
#include "support/TestFiles.h"

// Files by their relative name ("a/b.txt") and contents.
using FileTree = std::vector<std::pair<std::string, std::string>>;

// Writes the files under dir/folder, making the folders they need; the folder's path.
std::string writeTree(const TempDir& dir, const std::string& folder, const FileTree& files);

// A ZIP archive of the files made by zip, in the order given; options go to zip ("-0" stores).
// The archive's path.
std::string zipOf(const TempDir& dir, const std::string& archive, const FileTree& files,
                  const std::string& options = "");

// RAR archives of the files, written by the RAR writers: the 2.x format packs with its normal
// method, the 5.0 one stores or packs.
embers::Bytes rarOf(const FileTree& files);
embers::Bytes rar5Of(const FileTree& files, bool stored = false);

std::string textOf(const embers::Bytes& bytes);
embers::Bytes bytesOf(const std::string& text);

// Every byte from the reader's position to its end.
std::string readRest(embers::Reader& reader);

// The names of the entries, in their order.
std::vector<std::string> namesOf(const std::vector<embers::EntryInfo>& entries);

// What the call failed with, code and reason; "ok" when it did not fail.
template <typename T>
std::string failureOf(const embers::Result<T>& result) {
    if (result.ok()) {
        return "ok";
    }
    return std::string(embers::errorCodeName(result.error().code)) + ": " + result.error().message;
}
