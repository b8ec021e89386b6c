// Failure reasons of the resource lookup, and the log sink every framework message goes through.
#include "resources/Errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "resources/FileData.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "support/Reasons.h"
#include "support/TestFiles.h"
#include "textures/Texture.h"
#include "textures/TextureLoaderRegistry.h"

namespace {

// Shared by the whole process and filled by keepMessage. It is emptied only by the fixture's
// SetUp, so a test that installs keepMessage has to use LogSinkTest. Each text is copied into a
// std::string and so does not depend on how long the sink's argument lives.
std::vector<std::pair<LogStream, std::string>> logged;

void keepMessage(LogStream stream, const char* message) {
    logged.emplace_back(stream, message);
}

// Puts the default sink back whatever the test did.
class LogSinkTest : public testing::Test {
  protected:
    void SetUp() override { logged.clear(); }
    void TearDown() override { setLogSink(defaultLogSink); }
};

}  // namespace

// The last reason belongs to the thread that set it: a new thread starts with an empty one, and
// what it sets does not reach this thread.
TEST(Reasons, FormattedPerThreadAndLeftAloneBySuccess) {
    setLastError("%s: %d-bit BMP is not supported", "x.bmp", 2);
    EXPECT_STREQ(getLastError(), "x.bmp: 2-bit BMP is not supported");
    // The text quoted may be the reason it replaces.
    setLastError("%s (again)", getLastError());
    EXPECT_STREQ(getLastError(), "x.bmp: 2-bit BMP is not supported (again)");

    std::string seenThere;
    std::thread other([&] {
        // Copied into a string while the thread still runs, because the text belongs to that
        // thread. The join below makes it safe to read seenThere here.
        seenThere = getLastError();
        setLastError("other thread");
    });
    other.join();
    EXPECT_EQ(seenThere, "");
    EXPECT_STREQ(getLastError(), "x.bmp: 2-bit BMP is not supported (again)");
}

TEST(Reasons, CheckpointTellsANewReasonAndRestoresTheOldOne) {
    setLastError("old");
    // Has to be built after "old" is set, since that is the state restore goes back to.
    const ReasonCheckpoint checkpoint;
    EXPECT_FALSE(checkpoint.hasNewReason());
    // The same text again is still a new reason.
    setLastError("old");
    EXPECT_TRUE(checkpoint.hasNewReason());
    setLastError("new");
    checkpoint.restore();
    EXPECT_STREQ(getLastError(), "old");
}

TEST(Reasons, LookupsSayWhyNothingCame) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    writeFileText(dir.file("there.txt"), "here");

    forgetReason();
    EXPECT_EQ(loadResource(dir.file("missing.txt").c_str()), nullptr);
    EXPECT_REASON_HAS(getLastError(), dir.file("missing.txt") + ": no such file");

    // A directory counts as found, so the lookup gives an object that is not ok, while a missing
    // name gives null. Callers have to check both, and they own what they get.
    const std::unique_ptr<FileData> folder(loadResource(dir.file("folder").c_str()));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->isOk());
    EXPECT_REASON_HAS(getLastError(), dir.file("folder") + ": is a directory");

    // A file read whole leaves the last reason as it was.
    const std::unique_ptr<FileData> there(loadResource(dir.file("there.txt").c_str()));
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there->isOk());
    EXPECT_REASON_HAS(getLastError(), "is a directory");

    // Building a FileData without a lookup records a reason too. The previous one was about a
    // directory, so this text can only be new.
    const FileData direct(dir.file("missing.txt").c_str());
    EXPECT_FALSE(direct.isOk());
    EXPECT_REASON_HAS(getLastError(), "missing.txt: no such file");
}

// The last source of this process's list: a folder that is not there answers every name with a
// file that is not ok, and says the folder is missing.
TEST(Reasons, AFolderThatIsNotThereSaysSo) {
    TempDir dir;
    const std::string absent = dir.file("absent");
    // Adding succeeds although the folder is absent; the lack shows only once a name is looked up.
    ASSERT_TRUE(addFolderSource(absent.c_str()));
    forgetReason();
    const std::unique_ptr<FileData> file(loadResource("nowhere-on-disk.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isOk());
    EXPECT_REASON_HAS(getLastError(), absent + ": no such folder");
    EXPECT_REASON_HAS(getLastError(), "nowhere-on-disk.txt");
}

TEST_F(LogSinkTest, AReplacedSinkGetsTheMessagesAndNothingIsPrinted) {
    TempDir dir;
    setLogSink(keepMessage);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::unique_ptr<Texture> texture(loadTextureImage(dir.file("missing.bmp").c_str()));
    // Both captures end before the first check, so that what a failing check prints is not
    // swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, LogStream::error);
    EXPECT_EQ(logged[0].second, "Cannot load \"" + dir.file("missing.bmp") + "\"\n");
}

TEST_F(LogSinkTest, ANullSinkSilencesTheFramework) {
    TempDir dir;
    writeFileText(dir.file("text.bmp"), "no bitmap");
    setLogSink(nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::unique_ptr<Texture> texture(loadTextureImage(dir.file("text.bmp").c_str()));
    logMessage(LogStream::output, "Added zip source: %s\n", "a.zip");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(texture, nullptr);
    // The reason is kept apart from the log: with no sink at all, the caller can still learn why
    // the load failed.
    EXPECT_REASON_HAS(getLastError(), "not a BMP file");
}

TEST_F(LogSinkTest, TheDefaultSinkPrintsEachMessageOnItsOwnStream) {
    // Another sink goes in first, so that setting the default one is a real replacement; the empty
    // list at the end shows that keepMessage was dropped.
    setLogSink(keepMessage);
    setLogSink(defaultLogSink);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    logMessage(LogStream::output, "Added zip source: %s\n", "a.zip");
    logMessage(LogStream::error, "No loader for %s !!!\n", "x.gif");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Added zip source: a.zip\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No loader for x.gif !!!\n");
    EXPECT_TRUE(logged.empty());
}

// Every source that lacked the name is in the reason, and a later success leaves it as it was.
TEST(Reasons, ALookupTellsEverySourceThatLackedTheName) {
    TempDir dir;
    const std::string zip = dir.file("a.zip");
    // The path stands inside Python quotes within shell quotes, so it must contain neither kind.
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('" + zip +
                         "', 'w').writestr('there.txt', 'here')\"")
                  .status,
              0);
    setLogSink(nullptr);
    ASSERT_TRUE(addZipSource(zip.c_str()));
    // Put back by hand, since this test does not use the LogSinkTest fixture.
    setLogSink(defaultLogSink);

    forgetReason();
    EXPECT_EQ(loadResource("not-anywhere.txt"), nullptr);
    // Copied, because the comparison at the end needs the text as it was before the next lookup.
    const std::string reason = getLastError();
    EXPECT_REASON_HAS(reason, "not-anywhere.txt: no such file");
    EXPECT_REASON_HAS(reason, zip + ": ");

    // This name is in the zip and not on disk, so the lookup passes one miss before it succeeds.
    // That miss must not show in the reason either.
    const std::unique_ptr<FileData> there(loadResource("there.txt"));
    ASSERT_NE(there, nullptr);
    EXPECT_TRUE(there->isOk());
    EXPECT_EQ(getLastError(), reason);
}
