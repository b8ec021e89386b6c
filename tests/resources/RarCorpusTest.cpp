// The RAR corpus through addRarSource and loadResource: archives made by the RAR archiver itself,
// each line of their EXPECTED checked with both spellings of the member's name. Each archive is a
// test of its own, so no other archive's source can answer for it.
#include "support/RarCorpus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/rar/RarDecoder.h"

struct CorpusArchive {
    std::string folder;
    std::string archive;
};

namespace {

// Every archive of both folders.
std::vector<CorpusArchive> corpusArchives() {
    std::vector<CorpusArchive> archives;
    for (const char* subfolder : {"", "v29"}) {
        const std::string folder = rarCorpusDir(subfolder);
        for (const std::string& archive : rarArchivesOf(readRarExpectations(folder))) {
            archives.push_back({folder, archive});
        }
    }
    return archives;
}

std::string testName(const testing::TestParamInfo<CorpusArchive>& info) {
    std::string name =
        (info.param.folder.find("/v29") != std::string::npos ? "v29_" : "") + info.param.archive;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// The packing method the listing gives for the member, or 0 when it is not listed.
uint8_t listedMethod(const std::string& archive, const std::string& member) {
    RarMemberRecord* list = nullptr;
    listRarArchive(archive.c_str(), &list);
    uint8_t method = 0;
    for (RarMemberRecord* r = list; r != nullptr; r = r->next) {
        if (method == 0 && otherSpelling(r->name) == otherSpelling(member)) {
            method = r->method;
        }
    }
    freeRarList(list);
    return method;
}

}  // namespace

// Test listings name the archive rather than dump its bytes.
void PrintTo(const CorpusArchive& archive, std::ostream* out) {
    *out << archive.folder << "/" << archive.archive;
}

namespace {

class RarCorpus : public testing::TestWithParam<CorpusArchive> {};

}  // namespace

TEST_P(RarCorpus, EveryLineHolds) {
    const CorpusArchive& param = GetParam();
    const std::string path = param.folder + "/" + param.archive;
    std::vector<RarExpectation> lines;
    for (const RarExpectation& e : readRarExpectations(param.folder)) {
        if (e.archive == param.archive) {
            lines.push_back(e);
        }
    }
    ASSERT_FALSE(lines.empty());
    if (lines[0].expect == "refuse") {
        EXPECT_FALSE(addRarSource(path.c_str()));
        return;
    }
    ASSERT_TRUE(addRarSource(path.c_str()));
    for (const RarExpectation& e : lines) {
        for (const std::string& name : {e.member, otherSpelling(e.member)}) {
            SCOPED_TRACE(e.expect + " " + name);
            std::unique_ptr<FileData> file(loadResource(name.c_str()));
            if (e.expect == "null") {
                EXPECT_EQ(file, nullptr);
                EXPECT_NE(listedMethod(path, e.member), 0x30) << "a stored member gave null";
                continue;
            }
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(file->isOk());
            EXPECT_EQ(static_cast<uint64_t>(file->getLength()), e.size);
            EXPECT_EQ(sha256Of(file->data, static_cast<size_t>(file->getLength())), e.sha256);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, RarCorpus, testing::ValuesIn(corpusArchives()), testName);

// A refused corpus archive says what refused it, not that it is damaged.
TEST(RarCorpusReasons, RefusedArchivesNameTheirFeature) {
    struct Case {
        const char* archive;
        const char* reason;
    };
    const Case cases[] = {
        {"rar15-comment.rar", "archive comments are not read"},
        {"rar202-comment-nopsw.rar", "archive comments are not read"},
        {"bad-header-crc.rar", "bad header CRC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_FALSE(addRarSource((rarCorpusDir() + "/" + c.archive).c_str()));
        EXPECT_NE(std::string(getLastError()).find(c.reason), std::string::npos) << getLastError();
    }
}
