// The RAR 5.0 corpus through addRarSource and loadResource: archives made by the RAR archiver
// itself and by fuzzers, each line of their EXPECTED checked with both spellings of the member's
// name, the archive read from memory (embers-inspect's tests read it from its file). Each archive
// is a test of its own, so no other archive's source can answer for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/rar/RarDecoder.h"
#include "support/RarCorpus.h"

namespace {

std::vector<std::string> corpusArchives() {
    return rarArchivesOf(readRarExpectations(rar5CorpusDir()));
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

std::vector<RarExpectation> linesOf(const std::string& archive) {
    std::vector<RarExpectation> lines;
    for (const RarExpectation& e : readRarExpectations(rar5CorpusDir())) {
        if (e.archive == archive) {
            lines.push_back(e);
        }
    }
    return lines;
}

std::vector<std::string> listedNames(const std::string& path) {
    RarMemberRecord* list = nullptr;
    listRarArchive(path.c_str(), &list);
    std::vector<std::string> names;
    for (RarMemberRecord* r = list; r != nullptr; r = r->next) {
        names.push_back(r->name);
    }
    freeRarList(list);
    return names;
}

// The archive as a source from memory, under its own name.
bool addFromMemory(const std::string& path, const std::string& name) {
    return addRarSource(name.c_str(), new FileData(path.c_str()));
}

std::string digestOf(const FileData& file) {
    return sha256Of(file.data, static_cast<size_t>(file.getLength()));
}

class Rar5Corpus : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Rar5Corpus, EveryLineHolds) {
    const std::string path = rar5CorpusDir() + "/" + GetParam();
    const std::vector<RarExpectation> lines = linesOf(GetParam());
    ASSERT_FALSE(lines.empty());
    const std::string kind = lines[0].expect;
    if (kind == "refuse") {
        EXPECT_FALSE(addFromMemory(path, GetParam()));
        EXPECT_TRUE(listedNames(path).empty());
        return;
    }
    if (kind == "hostile") {
        // Whatever lists may load or not; it must only come back.
        if (addFromMemory(path, GetParam())) {
            for (const std::string& name : listedNames(path)) {
                std::unique_ptr<FileData> file(loadResource(name.c_str()));
                EXPECT_TRUE(file == nullptr || file->isOk()) << name;
            }
        }
        return;
    }
    ASSERT_TRUE(addFromMemory(path, GetParam()));
    // What a link may give besides null: the bytes of a member the archive holds.
    std::vector<std::string> memberDigests;
    for (const RarExpectation& e : lines) {
        if (e.expect == "ok") {
            memberDigests.push_back(e.sha256);
        }
    }
    for (const RarExpectation& e : lines) {
        for (const std::string& name : {e.member, otherSpelling(e.member)}) {
            SCOPED_TRACE(e.expect + " " + name);
            std::unique_ptr<FileData> file(loadResource(name.c_str()));
            if (e.expect == "null") {
                EXPECT_EQ(file, nullptr);
                continue;
            }
            if (e.expect == "link") {
                if (file != nullptr) {
                    EXPECT_NE(
                        std::find(memberDigests.begin(), memberDigests.end(), digestOf(*file)),
                        memberDigests.end());
                }
                continue;
            }
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(file->isOk());
            EXPECT_EQ(static_cast<uint64_t>(file->getLength()), e.size);
            EXPECT_EQ(digestOf(*file), e.sha256);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, Rar5Corpus, testing::ValuesIn(corpusArchives()), testName);

// Why a refused archive or a null member failed, as getLastError tells it.
TEST(Rar5Reasons, NameTheArchiveAndWhatStoppedIt) {
    const std::string folder = rar5CorpusDir();
    struct Case {
        const char* archive;
        const char* member;  // null: the archive itself is refused
        const char* reason;
    };
    const Case cases[] = {
        {"Rar5.encrypted_filesAndHeader.rar", nullptr, "headers are encrypted"},
        {"Rar5.multi.part01.rar", nullptr, "multi-volume archives are not read"},
        {"rar5-encrypted.rar", "b.txt", "b.txt is encrypted"},
        {"rar5-symlink.rar", "symlink.txt", "symlink.txt is a symbolic link"},
        {"rar5-symlink.rar", "dir", "dir is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string path = folder + "/" + c.archive;
        setLastError("%s", "");
        if (c.member == nullptr) {
            RarMemberRecord* list = nullptr;
            EXPECT_EQ(listRarArchive(path.c_str(), &list), 0);
            EXPECT_EQ(list, nullptr);
        } else {
            uint8_t* buffer = nullptr;
            uint32_t length = 0;
            EXPECT_EQ(extractRarMember(&buffer, &length, c.member, path.c_str(), ""), 0);
            EXPECT_EQ(buffer, nullptr);
        }
        EXPECT_EQ(std::string(getLastError()), path + ": " + c.reason);
    }
}
