// embers-inspect image, run as built, on the corpus's KTX files of one face: the summary line
// against EXPECTED, the long form's container, format, supercompression and orientation, and the
// raw bytes of a KTX 2.0 file stored as it is against its level index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

// One row of EXPECTED, its members in the order of the columns that follow the verdict.
struct Line {
    std::string file;
    int width = 0;
    int height = 0;
    int levels = 0;
    int faces = 0;
    std::string vkFormat;
};

// Keeps the rows whose verdict is "ok". If EXPECTED can't be opened the list is empty, which only
// the count at the end of the test catches.
std::vector<Line> okLines() {
    std::ifstream in(corpusDir() + "/images/ktx/EXPECTED");
    std::vector<Line> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::string verdict;
        Line line;
        // Columns are split on white space, so a file name can't hold a space; text after the
        // format column is ignored.
        fields >> verdict >> line.file >> line.width >> line.height >> line.levels >> line.faces >>
            line.vkFormat;
        if (verdict == "ok") {
            lines.push_back(line);
        }
    }
    return lines;
}

// The size test has to come first: with a shorter text the subtraction would wrap round and
// compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Goes from the highest byte down, so the host's byte order doesn't matter: 01 02 and six zeros
// give 0x0201, 513. Eight bytes must be there from at.
uint64_t le64(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// The base level first, each at the place its level index gives.
std::vector<uint8_t> ktx2Levels(const std::vector<uint8_t>& file, int levels) {
    std::vector<uint8_t> out;
    for (int level = 0; level < levels; ++level) {
        // The level index starts at byte 80 and has 24 bytes a level, the offset first and the
        // length 8 bytes on: level 1 has them at 104 and 112.
        const uint64_t offset = le64(file, 80 + 24 * level);
        const uint64_t length = le64(file, 88 + 24 * level);
        out.insert(out.end(), file.begin() + offset, file.begin() + offset + length);
    }
    return out;
}

TEST(InspectImageKtx, SummaryLongFormAndRawBytesFollowTheFile) {
    TempDir dir;
    int checked = 0;
    for (const Line& line : okLines()) {
        if (line.faces != 1) {
            continue;
        }
        SCOPED_TRACE(line.file);
        const std::string path = corpusDir() + "/images/ktx/" + line.file;
        const std::string inspect = binDir() + "/embers-inspect image '" + path + "'";
        const CommandResult summary = runCommand(inspect + " --raw '" + dir.file("out.raw") + "'");
        ASSERT_EQ(summary.status, 0);
        // Vulkan's names for block-compressed formats end this way, as VK_FORMAT_BC7_UNORM_BLOCK
        // does.
        const bool compressed = endsWith(line.vkFormat, "_BLOCK");
        std::istringstream fields(summary.output);
        int width = 0;
        int height = 0;
        int components = 0;
        int levels = 0;
        std::string format;
        std::string kind;
        // The component count and format are read only to reach the columns after them.
        fields >> width >> height >> components >> format >> levels >> kind;
        EXPECT_EQ(width, line.width);
        EXPECT_EQ(height, line.height);
        // A plain picture is reported with one level, however many EXPECTED gives.
        EXPECT_EQ(levels, compressed ? line.levels : 1);
        EXPECT_EQ(kind, compressed ? "compressed" : "plain");
        const bool version2 = endsWith(line.file, ".ktx2");
        const bool zstd = line.file.find("-zstd") != std::string::npos;
        const CommandResult named = runCommand(inspect + " --long");
        ASSERT_EQ(named.status, 0);
        // These four lines must close the long form, in this order; what precedes them isn't
        // compared.
        const std::string ktxFields = std::string("container: ") +
                                      (version2 ? "KTX 2.0" : "KTX 1.1") +
                                      "\ncontainer format: " + line.vkFormat +
                                      "\nsupercompression: " + (zstd ? "Zstandard" : "none") +
                                      "\norientation: " + (version2 ? "rd" : "S=r,T=d") + "\n";
        EXPECT_TRUE(endsWith(named.output, ktxFields)) << named.output;
        // Zstandard levels are packed in the file and KTX 1.1 has no level index, so neither can
        // be compared this way.
        if (version2 && compressed && !zstd) {
            EXPECT_TRUE(readFileBytes(dir.file("out.raw")) ==
                        ktx2Levels(readFileBytes(path), line.levels));
        }
        ++checked;
    }
    // Fails if rows were lost or none was read; it must change along with the one-face "ok" rows
    // of EXPECTED.
    EXPECT_EQ(checked, 21);
}

}  // namespace
