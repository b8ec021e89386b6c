#pragma once

// What the stress tests of the resource lookup load: sets of members of many sizes and kinds,
// written as a folder, as a ZIP archive by Info-ZIP's zip, or as RAR archives by the test writer
// (the 2.0 and 5.0 methods, solid or not); or the members of a corpus archive that the RAR
// archiver made, with the bytes unar extracts from it.

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestFiles.h"

struct StressMember {
    // As a request names it: "/" between folders.
    std::string name;
    std::vector<uint8_t> bytes;
};

// Where the members live (a folder or an archive file) and what each must give; no members when
// the files could not be made.
struct StressFiles {
    std::string path;
    std::vector<StressMember> members;

    uint64_t totalBytes() const;
};

// Sixteen members named PREFIX/NN-KIND of 1 byte to 64 KiB: lines of words, noise, and both
// mixed, the words shared between members so that a solid stream matches across them. Each seed
// gives other bytes.
std::vector<StressMember> stressMembers(const std::string& prefix, uint32_t seed);

// The members as files under root, which is made.
StressFiles writeStressFolder(const std::string& root, std::vector<StressMember> members);

// The members packed by zip into archive (a path in dir), deflated or stored as zip chooses.
StressFiles writeStressZip(const TempDir& dir, const std::string& archive,
                           std::vector<StressMember> members);

// The members packed by the test writer into a RAR 2.x archive with the 2.0 method.
StressFiles writeStressRar20(const std::string& archive, std::vector<StressMember> members,
                             bool solid);

// The members packed by the test writer into a RAR 5.0 archive with the 5.0 method; a
// non-solid one puts a delta and an x86 filter over two of them.
StressFiles writeStressRar50(const std::string& archive, std::vector<StressMember> members,
                             bool solid);

// The members of a corpus archive as unar extracts them into dir, named by their paths there.
StressFiles corpusRarAsUnarExtracts(const TempDir& dir, const std::string& archive);
