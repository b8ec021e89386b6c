// embers-inspect image, run as built, on files written by Pillow and on the corpus: what
// embers::decodeImage and embers::imageInfo make of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

// Only builds the command line. The arguments reach the shell unquoted, so callers can append
// redirections, but a path with a space in it would be split.
std::string inspectImage(const std::string& arguments) {
    return binDir() + "/embers-inspect image " + arguments;
}

// A 3 x 2 RGBA picture with every pixel different, saved by Pillow; its pixels, bottom row first,
// go to pixels.raw for comparison.
void writePicture(const TempDir& dir, const std::string& name) {
    // putdata fills the top row first, so the top row is i = 0 to 2 and the bottom row 3 to 5.
    // After the flip pixels.raw starts with i = 3, the bytes 30, 23, 247, 190, and is 3 * 2 * 4 =
    // 24 bytes long.
    writeFileText(dir.file("make.py"), R"(
import sys
from PIL import Image
image = Image.new('RGBA', (3, 2))
image.putdata([(10 * i, 20 + i, 250 - i, 100 + 30 * i) for i in range(6)])
image.save(sys.argv[1])
with open(sys.argv[2], 'wb') as out:
    out.write(image.transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes())
)");
    const CommandResult made =
        runCommand("cd " + dir.path() + " && /usr/bin/python3 make.py " + name + " pixels.raw");
    // A failed ASSERT returns from this helper alone; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_EQ(made.status, 0);
}

}  // namespace

TEST(InspectImage, PrintsTheSummaryAndWritesThePixelsAsStored) {
    TempDir dir;
    writePicture(dir, "picture.tga");
    const CommandResult result =
        runCommand(inspectImage(dir.file("picture.tga") + " --raw " + dir.file("out.raw")));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "3 2 4 0x1908 1 plain\n");
    EXPECT_EQ(readFileBytes(dir.file("out.raw")), readFileBytes(dir.file("pixels.raw")));
}

TEST(InspectImage, RawOfACompressedImageIsItsStoredBlocks) {
    TempDir dir;
    const std::string file = corpusDir() + "/images/dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds";
    const CommandResult result = runCommand(inspectImage(file + " --raw " + dir.file("out.raw")));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "256 256 3 0x83F0 1 compressed\n");
    // A DDS file of one DXT1 level is a 128-byte header and then the blocks, as stored.
    const std::vector<uint8_t> bytes = readFileBytes(file);
    // Stops the test on a missing or short file, since begin() + 128 would then lie past the end
    // of the vector.
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(readFileBytes(dir.file("out.raw")),
              std::vector<uint8_t>(bytes.begin() + 128, bytes.end()));
}

// The reason alone, one line with the tool's prefix that names the file; nothing on standard
// output.
TEST(InspectImage, FailedDecodePrintsTheReasonAndExits1) {
    TempDir dir;
    writeFileText(dir.file("text.bmp"), "not a bitmap");
    const struct {
        std::string name;
        std::string reasonSays;
    } cases[] = {
        {dir.file("missing.bmp"), "no such file"},
        {dir.file("text.bmp"), "its first bytes are no PNG, JPEG, BMP, DDS or KTX signature"},
        {dir.path(), "is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = runCommand(inspectImage(c.name) + " 2>&1 >/dev/null");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output.rfind("embers-inspect: " + c.name + ": ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find(c.reasonSays), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "one line";
        EXPECT_EQ(runCommand(inspectImage(c.name) + " 2>/dev/null").output, "");
    }
}

// The format is told by the first bytes, whatever the name says; TGA, which has no signature, only
// by a name ending in .tga.
TEST(InspectImage, FormatIsToldByTheBytesAndTgaByItsName) {
    TempDir dir;
    writePicture(dir, "picture.png");
    writePicture(dir, "picture.tga");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(
        runCommand("cd " + dir.path() + " && cp picture.png png.bmp && cp picture.png png && " +
                   "cp picture.tga tga.png && cp picture.tga PICTURE.TGA")
            .status,
        0);
    for (const char* decoded : {"png.bmp", "png", "PICTURE.TGA"}) {
        SCOPED_TRACE(decoded);
        const CommandResult result = runCommand(inspectImage(dir.file(decoded)));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "3 2 4 0x1908 1 plain\n");
    }
    const CommandResult tga = runCommand(inspectImage(dir.file("tga.png")) + " 2>&1");
    EXPECT_EQ(tga.status, 1);
    EXPECT_NE(tga.output.find("is read only under a name ending in .tga"), std::string::npos)
        << tga.output;
}

// --info reads the headers alone: the same summary as the decode's for every format, and a
// summary still for a file whose pixels are cut off, which the decode refuses.
TEST(InspectImage, InfoGivesTheDecodesSummaryFromTheHeadersAlone) {
    TempDir dir;
    const std::string images = corpusDir() + "/images/";
    for (const std::string& file :
         {images + "bmp/g/rgb24.bmp", images + "tga/1x1_l_bl_rle.tga", images + "png/basn0g08.png",
          images + "jpeg/hopper.jpg", images + "dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds",
          images + "ktx/bc7-unorm.ktx", images + "ktx/bc7-unorm-zstd.ktx2"}) {
        SCOPED_TRACE(file);
        const CommandResult decoded = runCommand(inspectImage(file));
        EXPECT_EQ(decoded.status, 0);
        EXPECT_NE(decoded.output, "");
        EXPECT_EQ(runCommand(inspectImage("--info " + file)).output, decoded.output);
        EXPECT_EQ(runCommand(inspectImage("--info --long " + file)).output,
                  runCommand(inspectImage("--long " + file)).output);
    }
    const std::vector<uint8_t> png = readFileBytes(images + "png/basn6a08.png");
    writeFileBytes(dir.file("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + 60));
    const CommandResult info = runCommand(inspectImage("--info " + dir.file("cut.png")));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.output, "32 32 4 0x1908 1 plain\n");
    EXPECT_EQ(runCommand(inspectImage(dir.file("cut.png")) + " 2>/dev/null").status, 1);
}

// A decode that completes but not cleanly gives its summary and pixels, and says what was made up
// on standard error.
TEST(InspectImage, WarningOfADecodeThatCompletesGoesToStandardError) {
    TempDir dir;
    const std::string file = corpusDir() + "/images/jpeg/truncated_jpeg.jpg";
    const CommandResult result =
        runCommand(inspectImage(file + " --raw " + dir.file("out.raw") + " 2>/dev/null"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "100 100 3 0x1907 1 plain\n");
    EXPECT_EQ(readFileBytes(dir.file("out.raw")).size(), 100u * 100 * 3);
    const CommandResult warned = runCommand(inspectImage(file) + " 2>&1 >/dev/null");
    EXPECT_EQ(warned.output.rfind("embers-inspect: " + file + ": truncated", 0), 0u)
        << warned.output;
    EXPECT_EQ(warned.output.find('\n'), warned.output.size() - 1) << "one line";
    EXPECT_EQ(runCommand(inspectImage(corpusDir() + "/images/jpeg/hopper.jpg") + " 2>&1 >/dev/null")
                  .output,
              "");
}

TEST(InspectImage, LongFormNamesTheFieldsOfTheSummary) {
    TempDir dir;
    writePicture(dir, "picture.png");
    ASSERT_FALSE(HasFatalFailure());
    const CommandResult summary = runCommand(inspectImage(dir.file("picture.png")));
    const CommandResult named = runCommand(inspectImage("--long " + dir.file("picture.png")));
    EXPECT_EQ(summary.output, "3 2 4 0x1908 1 plain\n");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.output,
              "width: 3\nheight: 2\ncomponents: 4\nformat: 0x1908\nlevels: 1\nstorage: plain\n");
}

TEST(InspectImage, BadArgumentsPrintUsageAndExit2) {
    for (const char* arguments :
         {"", "a.bmp b.bmp", "a.bmp --raw", "--raw out.raw", "a.bmp --x", "a.bmp --raw o1 --raw o2",
          "a.bmp --info --raw o", "a.bmp --info --info"}) {
        SCOPED_TRACE(arguments);
        const CommandResult result = runCommand(inspectImage(arguments) + " 2>&1");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output.rfind("usage: embers-inspect image", 0), 0u) << result.output;
    }
    const CommandResult noSubcommand = runCommand(binDir() + "/embers-inspect 2>&1");
    EXPECT_EQ(noSubcommand.status, 2);
    EXPECT_EQ(noSubcommand.output.rfind("usage: embers-inspect", 0), 0u);
    EXPECT_EQ(runCommand(binDir() + "/embers-inspect frobnicate 2>&1").status, 2);
}

// The summary may already be out, but a raw file that could not be written is a failure.
TEST(InspectImage, RawFileThatCannotBeWrittenExits1) {
    TempDir dir;
    writePicture(dir, "picture.tga");
    // The first path fails on opening, as its folder does not exist. /dev/full opens normally and
    // fails only when data is written out, so a tool that checked just the open would pass the
    // first case and miss this one.
    for (const std::string& out : {dir.file("missing/out.raw"), std::string("/dev/full")}) {
        SCOPED_TRACE(out);
        const CommandResult result =
            runCommand(inspectImage(dir.file("picture.tga") + " --raw " + out + " 2>&1"));
        EXPECT_EQ(result.status, 1);
        // Searched for anywhere in the output, not just at its start, because the summary may come
        // before it in the merged streams.
        EXPECT_NE(result.output.find("embers-inspect: cannot write " + out), std::string::npos)
            << result.output;
    }
}
