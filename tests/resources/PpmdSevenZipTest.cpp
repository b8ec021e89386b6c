// The PPMd model against 7-Zip's encoder of the same model (variant H), which differs from RAR's
// only in its range coder. Streams of a megabyte or more into a one-megabyte model run it out of
// memory again and again, so every restart, free-block merge and text-area grab must happen at
// the very symbol the encoder's did, or the rest of the stream decodes to garbage. No archive of
// the RAR corpus gets that far.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "RarPpmStream.h"
#include "resources/rar/BitReader.h"
#include "resources/rar/PpmdModelDecode.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"

namespace {

using ppm_stream::haveSevenZip;
using ppm_stream::sevenZipPacked;
using ppm_stream::SevenZipRangeDecoder;
using rar::BitReader;

// Text: the system's C headers, which every machine that builds this has, in a fixed order.
std::vector<uint8_t> headerText(size_t size) {
    const CommandResult files = runCommand("cd /usr/include && find . -name '*.h' | sort");
    std::vector<uint8_t> text;
    size_t at = 0;
    for (size_t end; text.size() < size && (end = files.output.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::vector<uint8_t> file =
            readFileBytes("/usr/include/" + files.output.substr(at, end - at));
        text.insert(text.end(), file.begin(), file.end());
    }
    text.resize(std::min(text.size(), size));
    return text;
}

// Machine code: this test program's own bytes.
std::vector<uint8_t> programBytes(size_t size) {
    std::vector<uint8_t> bytes = readFileBytes("/proc/self/exe");
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

struct SevenZipCase {
    const char* input;
    int order;
    int megabytes;
    size_t size;
};

TEST(PpmdSevenZip, DecodesStreamsThatRunTheModelOutOfMemory) {
    if (!haveSevenZip()) {
        GTEST_SKIP() << "7zz is not installed";
    }
    const SevenZipCase cases[] = {
        {"text", 2, 1, 1 << 20},    {"text", 6, 1, 1 << 20},     {"text", 32, 1, 1 << 20},
        {"program", 8, 1, 3 << 19}, {"program", 32, 2, 3 << 19}, {"text", 16, 4, 1 << 20},
    };
    const std::vector<uint8_t> text = headerText(1 << 20);
    const std::vector<uint8_t> program = programBytes(3 << 19);
    for (const SevenZipCase& c : cases) {
        SCOPED_TRACE(std::string(c.input) + ", order " + std::to_string(c.order) + ", " +
                     std::to_string(c.megabytes) + " MB");
        const std::vector<uint8_t>& input = std::string(c.input) == "text" ? text : program;
        ASSERT_EQ(input.size(), c.size) << "too little input to run the model out of memory";
        TempDir dir;
        writeFileBytes(dir.file("input"), input);
        const std::string command =
            "cd " + shellQuoted(dir.path()) +
            " && 7zz a -t7z -mhc=off -m0=PPMd:mem=" + std::to_string(c.megabytes) +
            "m:o=" + std::to_string(c.order) + " packed.7z input >/dev/null";
        ASSERT_EQ(runCommand(command).status, 0);
        std::vector<uint8_t> packed;
        ASSERT_TRUE(sevenZipPacked(readFileBytes(dir.file("packed.7z")), packed));

        BitReader in(packed.data(), packed.size());
        SevenZipRangeDecoder coder;
        ASSERT_TRUE(coder.start(in));
        std::unique_ptr<rar::PpmdModel> model(new rar::PpmdModel);
        ASSERT_TRUE(model->start(c.order, static_cast<size_t>(c.megabytes) << 20));
        size_t same = 0;
        while (same < input.size() && model->decodeSymbol(coder, in) == input[same]) {
            ++same;
        }
        EXPECT_EQ(same, input.size()) << "the first wrong byte";
        EXPECT_FALSE(in.overrun());
    }
}

}  // namespace
