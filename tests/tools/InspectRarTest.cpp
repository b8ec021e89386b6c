// embers-inspect list and cat --rar, run as built, over the RAR corpus of both formats: the bytes
// must be the ones its EXPECTED lists, and the listing the names lsar gives in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/RarCorpus.h"

namespace {

std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

// The names of an archive as list shows them, from lsar's names in archive order (folders end in
// "/"): every folder a member's path implies added, a folder before what it holds, each folder's
// entries in byte order.
std::string listedNames(const std::vector<std::string>& lsar) {
    std::map<std::vector<std::string>, std::string> entries;
    for (const std::string& name : lsar) {
        std::vector<std::string> parts;
        for (size_t at = 0; at < name.size();) {
            const size_t slash = std::min(name.find('/', at), name.size());
            parts.push_back(name.substr(at, slash - at));
            at = slash + 1;
            entries.emplace(parts, name.substr(0, std::min(slash + 1, name.size())));
        }
        entries[parts] = name;
    }
    std::string names;
    for (const auto& entry : entries) {
        names += entry.second + "\n";
    }
    return names;
}

// lsar's names in archive order, folders with their closing "/".
std::vector<std::string> lsarNames(const std::string& archive) {
    std::string output = runCommand("lsar " + shellQuoted(archive) + " 2>/dev/null").output;
    std::vector<std::string> names;
    // The first line names the archive and its format.
    for (size_t at = output.find('\n') + 1; at < output.size();) {
        size_t end = output.find('\n', at);
        std::string name = output.substr(at, end - at);
        // lsar says where it gave up on a damaged archive after the names it could list.
        if (name.rfind("Archive parsing failed!", 0) != 0) {
            names.push_back(name);
        }
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return names;
}

}  // namespace

// The digests of the archive's ok members: what a link may give instead of nothing.
std::vector<std::string> okDigests(const std::vector<RarExpectation>& lines,
                                   const std::string& archive) {
    std::vector<std::string> digests;
    for (const RarExpectation& e : lines) {
        if (e.archive == archive && e.expect == "ok") {
            digests.push_back(e.sha256);
        }
    }
    return digests;
}

TEST(InspectRar, CatGivesTheCorpusBytes) {
    for (const std::string& folder : rarCorpusFolders()) {
        TempDir dir;
        const std::vector<RarExpectation> lines = readRarExpectations(folder);
        const std::string out = dir.file("out");
        for (const RarExpectation& e : lines) {
            const std::string archive = folder + "/" + e.archive;
            for (const std::string& name : {e.member, otherSpelling(e.member)}) {
                SCOPED_TRACE(e.archive + " " + name);
                CommandResult cat =
                    runCommand(inspect("cat --rar " + shellQuoted(archive) + " " +
                                       shellQuoted(name) + " > " + out + " 2>/dev/null"));
                std::vector<uint8_t> bytes = readFileBytes(out);
                if (e.expect == "link" && cat.status == 0) {
                    const std::vector<std::string> digests = okDigests(lines, e.archive);
                    EXPECT_NE(std::find(digests.begin(), digests.end(),
                                        sha256Of(bytes.data(), bytes.size())),
                              digests.end());
                    continue;
                }
                if (e.expect != "ok") {
                    EXPECT_EQ(cat.status, 1);
                    EXPECT_TRUE(bytes.empty());
                    continue;
                }
                EXPECT_EQ(cat.status, 0);
                EXPECT_EQ(bytes.size(), e.size);
                EXPECT_EQ(sha256Of(bytes.data(), bytes.size()), e.sha256);
            }
        }
    }
}

TEST(InspectRar, ListGivesTheNamesLsarGives) {
    for (const std::string& folder : rarCorpusFolders()) {
        const std::vector<RarExpectation> lines = readRarExpectations(folder);
        for (const std::string& name : rarArchivesOf(lines)) {
            SCOPED_TRACE(name);
            const std::string archive = folder + "/" + name;
            CommandResult listed =
                runCommand(inspect("list " + shellQuoted(archive) + " 2>/dev/null"));
            bool refused = false;
            bool hostile = false;
            for (const RarExpectation& e : lines) {
                refused = refused || (e.archive == name && e.expect == "refuse");
                hostile = hostile || (e.archive == name && e.expect == "hostile");
            }
            if (hostile) {
                // lsar lists what it can of a damaged file; ours only has to come back.
                EXPECT_TRUE(listed.status == 0 || listed.status == 1);
                continue;
            }
            if (refused) {
                // A self-extracting archive has no RAR marker at byte 0 and no ZIP end record
                // either, so it is refused as neither archive.
                EXPECT_EQ(listed.status, 1);
                EXPECT_EQ(listed.output, "");
                continue;
            }
            EXPECT_EQ(listed.status, 0);
            // Each line is "SIZE NAME": the sizes of the ok members must be the corpus's, the
            // names lsar's with the folders their paths imply.
            std::string names;
            for (size_t at = 0; at < listed.output.size();) {
                size_t end = listed.output.find('\n', at);
                std::string line = listed.output.substr(at, end - at);
                std::string size = line.substr(0, line.find(' '));
                std::string member = line.substr(line.find(' ') + 1);
                for (const RarExpectation& e : lines) {
                    if (e.archive == name && e.member == member && e.expect == "ok") {
                        EXPECT_EQ(size, std::to_string(e.size)) << member;
                    }
                }
                names += member + "\n";
                at = end == std::string::npos ? listed.output.size() : end + 1;
            }
            EXPECT_EQ(names, listedNames(lsarNames(archive)));
        }
    }
}

TEST(InspectRar, ListTellsRarFromZipByTheMarker) {
    TempDir dir;
    // A RAR archive under a ZIP name, and a file with nearly the marker.
    const std::vector<uint8_t> archive = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00,
                                          0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    writeFileBytes(dir.file("looks.zip"), archive);
    std::vector<uint8_t> almost = archive;
    almost[6] = 0x01;
    writeFileBytes(dir.file("almost.rar"), almost);
    // Read as RAR, whatever its name; the reason names the file.
    CommandResult rar = runCommand(inspect("list " + dir.file("looks.zip") + " 2>&1"));
    EXPECT_EQ(rar.status, 1);
    EXPECT_EQ(rar.output.rfind("embers-inspect: ", 0), 0u) << rar.output;
    EXPECT_NE(rar.output.find(dir.file("looks.zip")), std::string::npos) << rar.output;
    EXPECT_EQ(rar.output.find("ZIP"), std::string::npos) << rar.output;
    // Not RAR by its marker, and without a ZIP end record: no archive at all.
    CommandResult neither = runCommand(inspect("list " + dir.file("almost.rar") + " 2>&1"));
    EXPECT_EQ(neither.status, 1);
    const std::string refusal =
        "embers-inspect: " + dir.file("almost.rar") + ": not a folder, a ZIP or a RAR archive\n";
    ASSERT_GE(neither.output.size(), refusal.size());
    EXPECT_EQ(neither.output.substr(neither.output.size() - refusal.size()), refusal);
}
