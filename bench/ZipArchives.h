#pragma once

#include <cstddef>
#include <string>

// The member names and archives the ZIP cases read, all members deflated text.
enum class MemberSize {
    // One line each: the directory, not the inflating, dominates.
    line,
    // 1 to 16 KiB each, like the shaders and scripts a program keeps in an archive.
    kilobytes,
};

std::string zipMemberName(int index);
// The bytes of member index, the same in every archive of that member size.
std::string zipMemberText(int index, MemberSize size);
// Writes an archive of members 0 .. count - 1 with libzip; false when it cannot.
bool writeZipArchive(const std::string& path, int count, MemberSize size);

// Writes an archive of one member stored as it is, size bytes of varied data, with libzip, which
// reads the member from a file of its own beside the archive; false when it cannot.
bool writeStoredZipArchive(const std::string& path, const std::string& member, size_t size);
