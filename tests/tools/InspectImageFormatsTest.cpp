// embers-inspect image, run as built, on DDS, JPEG and PNG files of the corpus: the summary line
// and the raw bytes it writes against the files' reference decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

std::string images() {
    return corpusDir() + "/images";
}

CommandResult inspectImage(const std::string& file, const std::string& raw) {
    return runCommand(binDir() + "/embers-inspect image '" + file + "' --raw '" + raw + "' 2>&1");
}

// djpeg's PPM pixels with the rows turned bottom first, as the loader stores them.
std::vector<uint8_t> djpegBottomFirst(const std::string& file, int width, int height) {
    CommandResult ppm =
        runCommand("djpeg -ppm '" + file + "' | tail -c " + std::to_string(width * height * 3));
    std::vector<uint8_t> rows;
    for (int y = height - 1; y >= 0; --y) {
        auto row = ppm.output.begin() + size_t(y) * width * 3;
        rows.insert(rows.end(), row, row + width * 3);
    }
    return rows;
}

TEST(InspectImageFormats, JpegSummaryAndPixelsMatchDjpeg) {
    TempDir dir;
    const std::string file = images() + "/jpeg/hopper.jpg";
    CommandResult run = inspectImage(file, dir.file("out.raw"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "128 128 3 0x1907 1 plain\n");
    EXPECT_TRUE(readFileBytes(dir.file("out.raw")) == djpegBottomFirst(file, 128, 128));
}

TEST(InspectImageFormats, DxtSummaryAndBlocksMatchTheFile) {
    TempDir dir;
    const std::string file = images() + "/dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds";
    CommandResult run = inspectImage(file, dir.file("out.raw"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "256 256 4 0x83F3 1 compressed\n");
    const std::vector<uint8_t> bytes = readFileBytes(file);
    EXPECT_TRUE(readFileBytes(dir.file("out.raw")) ==
                std::vector<uint8_t>(bytes.begin() + 128, bytes.end()));
}

TEST(InspectImageFormats, PngSummaryAndPixelsMatchPillow) {
    TempDir dir;
    const std::string file = images() + "/png/basn6a08.png";
    CommandResult run = inspectImage(file, dir.file("out.raw"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "32 32 4 0x1908 1 plain\n");
    // Pillow writes the rows bottom first once the picture is flipped.
    CommandResult pillow = runCommand(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; "
        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\")"
        ".transpose(Image.FLIP_TOP_BOTTOM).tobytes())' '" +
        file + "'");
    ASSERT_EQ(pillow.status, 0);
    EXPECT_TRUE(readFileBytes(dir.file("out.raw")) ==
                std::vector<uint8_t>(pillow.output.begin(), pillow.output.end()));
}

TEST(InspectImageFormats, RefusedFilesReportTheirReason) {
    TempDir dir;
    // libjpeg's own words for the CMYK file; the DDS loader's are its own.
    const struct {
        const char* name;
        const char* reasonSays;
    } cases[] = {{"jpeg/pil_sample_cmyk.jpg", "color conversion"},
                 {"dds/unimplemented_pixel_format.dds", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = images() + "/" + c.name;
        CommandResult run = inspectImage(file, dir.file("out.raw"));
        EXPECT_EQ(run.status, 1);
        const std::string reason = run.output;
        // The reason names the file (the DDS loader by its base name).
        EXPECT_EQ(reason.rfind("embers-inspect: ", 0), 0u) << reason;
        const std::string baseName = file.substr(file.rfind('/') + 1);
        EXPECT_NE(reason.find(baseName + ": "), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reasonSays), std::string::npos) << reason;
        EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << reason;
    }
}

}  // namespace
