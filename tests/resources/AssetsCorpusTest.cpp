// The RAR corpus through embers::Assets: every archive addRarSource takes must mount strictly
// too (a strict mount refuses only damage, never a sound archive), and every line of EXPECTED
// holds for read and for a reader alike. Each archive is a test of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "AssetsFixtures.h"
#include "embers/Assets.h"
#include "support/RarCorpus.h"

namespace {

struct CorpusArchive {
    std::string folder;
    std::string archive;
};

// Flattens the corpus to one entry per archive. GoogleTest calls this while registering the tests,
// before any test body runs.
std::vector<CorpusArchive> corpusArchives() {
    std::vector<CorpusArchive> archives;
    for (const std::string& folder : rarCorpusFolders()) {
        for (const std::string& archive : rarArchivesOf(readRarExpectations(folder))) {
            archives.push_back({folder, archive});
        }
    }
    return archives;
}

std::string testName(const testing::TestParamInfo<CorpusArchive>& info) {
    // Cuts off the corpus directory and its slash, so folder must begin with corpusDir(): a-b in
    // it with x.rar becomes a_b_x_rar.
    std::string name = info.param.folder.substr(corpusDir().size() + 1) + "_" + info.param.archive;
    for (char& c : name) {
        // GoogleTest accepts only letters, digits and underscores here, and no two names alike.
        // The cast matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

class AssetsCorpus : public testing::TestWithParam<CorpusArchive> {};

}  // namespace

TEST_P(AssetsCorpus, EveryLineOfExpectedHolds) {
    const std::string path = GetParam().folder + "/" + GetParam().archive;
    std::vector<RarExpectation> lines;
    // The expectations cover the whole folder; front() below needs at least one line kept for this
    // archive.
    for (const RarExpectation& line : readRarExpectations(GetParam().folder)) {
        if (line.archive == GetParam().archive) {
            lines.push_back(line);
        }
    }
    embers::Assets assets;
    const auto mounted = assets.mount(path);
    // The first line's word decides for the whole archive. A hostile one may mount or be refused,
    // but the refusal must start with the path; rfind from 0 can match only there.
    if (lines.front().expect == "hostile") {
        EXPECT_TRUE(mounted.ok() || mounted.error().message.rfind(path + ": ", 0) == 0);
        return;
    }
    if (lines.front().expect == "refuse") {
        ASSERT_FALSE(mounted.ok());
        EXPECT_NE(mounted.error().code, embers::ErrorCode::none);
        EXPECT_EQ(mounted.error().message.rfind(path + ": ", 0), 0u) << mounted.error().message;
        return;
    }
    ASSERT_EQ(failureOf(mounted), "ok");
    for (const RarExpectation& line : lines) {
        SCOPED_TRACE(line.member);
        const auto bytes = assets.read(line.member);
        if (line.expect == "ok") {
            ASSERT_EQ(failureOf(bytes), "ok");
            EXPECT_EQ(bytes->size(), line.size);
            EXPECT_EQ(sha256Of(bytes->data(), bytes->size()), line.sha256);
            auto reader = assets.open(otherSpelling(line.member));
            ASSERT_EQ(failureOf(reader), "ok");
            EXPECT_EQ(readRest(*reader), textOf(*bytes));
        } else if (line.expect == "null") {
            // The archive mounts, yet reading this member must fail with an error that starts with
            // the archive's path.
            ASSERT_FALSE(bytes.ok());
            EXPECT_NE(bytes.error().code, embers::ErrorCode::none);
            EXPECT_EQ(bytes.error().message.rfind(path + ": ", 0), 0u) << bytes.error().message;
        } else {
            // Any word not handled above must be link, so an unknown one fails here. A link only
            // has to stat; its read result is ignored.
            EXPECT_EQ(line.expect, "link");
            EXPECT_TRUE(assets.stat(line.member).ok());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, AssetsCorpus, testing::ValuesIn(corpusArchives()), testName);
