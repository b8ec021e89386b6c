/*
 * Makes the archives and folders that the stress tests load, together with the bytes each member
 * must give back. Member contents come from seeded generators, so a prefix and a seed give the
 * same names and bytes on every run. Each writer packs or writes a list of members and returns
 * that same list beside the path, so a reader is checked against what went in; for a corpus
 * archive the expected bytes come from unar instead. When zip, a RAR writer or unar fails, the
 * test is marked failed and the result has no members, which callers must check before picking
 * one.
 */
#include "ConcurrentSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "support/RarCorpus.h"
#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

// From a single byte, through sizes just off the powers of two, to a whole 64 KiB window.
constexpr size_t memberSizes[] = {1,    13,    240,   1000,  2048,  3333,  4096,  6000,
                                  8191, 12000, 16384, 20000, 24576, 30000, 40000, 65536};

// The order matters: stressMembers casts i % 3 to this type and picks the name's suffix by the
// same number, so words must stay 0, noise 1 and mixed 2.
enum class Content { words, noise, mixed };

// Here size is the length out must reach, counting what it already holds, not the number of bytes
// to add. That lets contentOf append run after run to one buffer.
void appendWords(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    static const char* const words[] = {"ember", "spark", "glow",    "ash",   "flame",  "cinder",
                                        "smoke", "coal",  "heat",    "light", "kindle", "blaze",
                                        "soot",  "wick",  "flicker", "torch"};
    while (out.size() < size) {
        const char* word = words[random() % std::size(words)];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(random() % 10 == 0 ? '\n' : ' ');
    }
    // Cuts the last word where it runs over. For the member of 1 byte, "ember" and its separator
    // make 6 bytes, of which only "e" stays.
    out.resize(size);
}

void appendNoise(std::vector<uint8_t>& out, size_t size, std::mt19937& random) {
    while (out.size() < size) {
        out.push_back(static_cast<uint8_t>(random()));
    }
}

std::vector<uint8_t> contentOf(Content content, size_t size, std::mt19937& random) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const bool words =
            content == Content::words || (content == Content::mixed && random() % 2 == 0);
        // A mixed member is built from runs of 500 to 2999 bytes, the last cut at size, while the
        // other kinds are filled in one pass. The mixed member of 240 bytes is therefore a single
        // run, either all words or all noise.
        const size_t end =
            content == Content::mixed ? std::min(size, bytes.size() + 500 + random() % 2500) : size;
        if (words) {
            appendWords(bytes, end, random);
        } else {
            appendNoise(bytes, end, random);
        }
    }
    return bytes;
}

StressFiles unmade(const std::string& path, const std::string& why) {
    // A non-fatal failure, so the function goes on to return a value.
    ADD_FAILURE() << path << ": " << why;
    return {path, {}};
}

}  // namespace

uint64_t StressFiles::totalBytes() const {
    uint64_t total = 0;
    for (const StressMember& member : members) {
        total += member.bytes.size();
    }
    return total;
}

std::vector<StressMember> stressMembers(const std::string& prefix, uint32_t seed) {
    static const char* const suffixes[] = {"words.txt", "noise.bin", "mixed.dat"};
    std::vector<StressMember> members;
    for (size_t i = 0; i < std::size(memberSizes); ++i) {
        // Each member has a generator of its own, so its bytes do not depend on the members before
        // it. The factor 131 is larger than the number of members, which keeps neighbouring seeds
        // apart: seed 3 uses 393 to 408, seed 4 uses 524 to 539.
        std::mt19937 random(seed * 131 + static_cast<uint32_t>(i));
        const auto content = static_cast<Content>(i % 3);
        // Padded to two digits so that the order by name is also the order by index, from 00 to
        // 15.
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        members.push_back({prefix + "/" + number + "-" + suffixes[i % 3],
                           contentOf(content, memberSizes[i], random)});
    }
    return members;
}

StressFiles writeStressFolder(const std::string& root, std::vector<StressMember> members) {
    for (const StressMember& member : members) {
        const std::filesystem::path path = std::filesystem::path(root) / member.name;
        // Member names contain folders, which must exist before the file can be written.
        std::filesystem::create_directories(path.parent_path());
        writeFileBytes(path.string(), member.bytes);
    }
    return {root, std::move(members)};
}

StressFiles writeStressZip(const TempDir& dir, const std::string& archive,
                           std::vector<StressMember> members) {
    const std::string staging =
        dir.file(std::filesystem::path(archive).filename().string() + ".files");
    writeStressFolder(staging, members);
    // Run from inside the staging folder so that the stored names start at the prefix. The archive
    // path is resolved after the cd, so it must be absolute. With -r, zip also stores entries for
    // the folders, which the returned members do not include.
    const CommandResult zipped =
        runCommand("cd " + shellQuoted(staging) + " && zip -q -r " + shellQuoted(archive) + " .");
    if (zipped.status != 0) {
        return unmade(archive, "zip failed: " + zipped.output);
    }
    return {archive, std::move(members)};
}

StressFiles writeStressRar20(const std::string& archive, std::vector<StressMember> members,
                             bool solid) {
    std::vector<RarMemberSpec> specs;
    for (const StressMember& member : members) {
        RarMemberSpec spec;
        spec.name = member.name;
        spec.bytes = member.bytes;
        specs.push_back(std::move(spec));
    }
    RarArchiveSpec spec;
    spec.solid = solid;
    const RarWriteResult written = writeRarArchive(spec, specs);
    if (!written.written()) {
        return unmade(archive, "the RAR 2.x writer refused the members: " + written.refusal);
    }
    writeFileBytes(archive, written.bytes);
    return {archive, std::move(members)};
}

StressFiles writeStressRar50(const std::string& archive, std::vector<StressMember> members,
                             bool solid) {
    std::vector<Rar5MemberSpec> specs;
    for (const StressMember& member : members) {
        Rar5MemberSpec spec;
        spec.name = member.name;
        spec.bytes = member.bytes;
        specs.push_back(std::move(spec));
    }
    if (!solid) {
        // The filters sit at fixed places, so a non-solid archive needs at least ten members. With
        // the list from stressMembers, the lengths given are 3333 for member 5 and 12000 for
        // member 9.
        const auto wholeOf = [&](size_t index) {
            return static_cast<uint32_t>(specs[index].bytes.size());
        };
        specs[5].settings.filters = {{RarFilter50::delta, 0, wholeOf(5), 3, 0}};
        specs[9].settings.filters = {{RarFilter50::x86Calls, 0, wholeOf(9), 1, 0}};
    }
    Rar5ArchiveSpec spec;
    spec.solid = solid;
    const RarWriteResult written = writeRar5Archive(spec, specs);
    if (!written.written()) {
        return unmade(archive, "the RAR 5.0 writer refused the members: " + written.refusal);
    }
    writeFileBytes(archive, written.bytes);
    return {archive, std::move(members)};
}

StressFiles corpusRarAsUnarExtracts(const TempDir& dir, const std::string& archive) {
    const std::string out = dir.file("unar-" + std::filesystem::path(archive).filename().string());
    // The -D option keeps unar from adding an enclosing folder, which would otherwise become part
    // of every name.
    const CommandResult extracted =
        runCommand("unar -q -o " + shellQuoted(out) + " -D " + shellQuoted(archive) + " 2>&1");
    if (extracted.status != 0) {
        return unmade(archive, "unar failed: " + extracted.output);
    }
    std::vector<StressMember> members;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) {
            // Taken relative to out and with "/" between folders, the form in which a request
            // names a member.
            members.push_back({std::filesystem::relative(entry.path(), out).generic_string(),
                               readFileBytes(entry.path().string())});
        }
    }
    // Directory iteration has no set order; sorting makes an index mean the same member on every
    // run.
    std::sort(members.begin(), members.end(),
              [](const StressMember& a, const StressMember& b) { return a.name < b.name; });
    return {archive, std::move(members)};
}
