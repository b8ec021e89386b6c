#pragma once

#include <string>
#include <vector>

// Archives of many tiny stored members, written with the writers the tests and benchmarks already
// use: the project's RAR writers and libzip.

enum class NameArchiveFormat { rar2, rar5, zip };

struct NamedMember {
    std::string name;
    std::string bytes;
};

// One member a name, holding the name itself and a line end: a member read under another's name
// shows.
std::vector<NamedMember> membersHoldingTheirNames(const std::vector<std::string>& names);

// Writes the members, in order, stored, to path. RAR 2.x keeps "\" between folders as its writer
// does. ZIP names must be distinct byte for byte (libzip refuses two of one spelling); RAR archives
// may hold a name twice. False when the archive cannot be written.
bool writeNameArchive(NameArchiveFormat format, const std::vector<NamedMember>& members,
                      const std::string& path);
