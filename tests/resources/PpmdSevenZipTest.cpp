// The PPMd model against 7-Zip's encoder of the same model (variant H), which differs from RAR's
// only in its range coder. Streams of a megabyte or more into a one-megabyte model run it out of
// memory again and again, so every restart, free-block merge and text-area grab must happen at
// the very symbol the encoder's did, or the rest of the stream decodes to garbage. No archive of
// the RAR corpus gets that far.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/rar/BitReader.h"
#include "resources/rar/PpmdModelDecode.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"

namespace {

using rar::BitReader;

// 7-Zip's range decoder for PPMd: no low bound, the code itself shrinks; a zero byte, then the
// code's four bytes; a binary context's miss keeps all of the range above the hit's share.
class SevenZipRangeDecoder {
  public:
    bool start(BitReader& in) {
        if (in.get(8) != 0) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            code_ = (code_ << 8) | in.get(8);
        }
        return true;
    }
    uint32_t count(uint32_t scale) {
        range_ /= scale;
        return range_ == 0 ? scale : code_ / range_;
    }
    void decode(uint32_t low, uint32_t high) {
        code_ -= low * range_;
        range_ *= high - low;
    }
    bool decodeBit(uint32_t bound, int bits) {
        const uint32_t split = (range_ >> bits) * bound;
        if (code_ < split) {
            range_ = split;
            return true;
        }
        code_ -= split;
        range_ -= split;
        return false;
    }
    void normalize(BitReader& in) {
        while (range_ < (1u << 24)) {
            code_ = (code_ << 8) | in.get(8);
            range_ <<= 8;
        }
    }

  private:
    uint32_t code_ = 0;
    uint32_t range_ = 0xFFFFFFFF;
};

bool haveSevenZip() {
    return runCommand("command -v 7zz >/dev/null 2>&1").status == 0;
}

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

// The packed bytes of the only file of a 7z archive written without header compression: from the
// end of the 32-byte signature header to where the header starts.
bool sevenZipPacked(const std::vector<uint8_t>& archive, std::vector<uint8_t>& packed) {
    const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (archive.size() < 32 || std::memcmp(archive.data(), signature, sizeof signature) != 0) {
        return false;
    }
    uint64_t headerOffset = 0;
    for (int i = 7; i >= 0; --i) {
        headerOffset = (headerOffset << 8) | archive[12 + i];
    }
    if (headerOffset > archive.size() - 32) {
        return false;
    }
    packed.assign(archive.begin() + 32,
                  archive.begin() + 32 + static_cast<ptrdiff_t>(headerOffset));
    return true;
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
