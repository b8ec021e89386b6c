// The demo's three committed images are what tools/make-demo-textures.py draws: regenerating them
// must give the same bytes, or the committed files and their generator have parted ways.

#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

class DemoImage : public testing::TestWithParam<const char*> {};

TEST_P(DemoImage, IsWhatTheGeneratorDraws) {
    TempDir scratch;
    CommandResult run =
        runCommand(sourceDir() + "/tools/make-demo-textures.py '" + scratch.path() + "'");
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<uint8_t> drawn = readFileBytes(scratch.file(GetParam()));
    std::vector<uint8_t> committed = readFileBytes(sourceDir() + "/data/Textures/" + GetParam());
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(drawn == committed)
        << drawn.size() << " bytes drawn, " << committed.size() << " committed";
}

std::string imageTestName(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    name[name.find('.')] = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllThree, DemoImage, testing::Values("Fire.bmp", "16.jpg", "oak.bmp"),
                         imageTestName);

}  // namespace
