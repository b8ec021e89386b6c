#include "RarPpmStream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "resources/rar/PpmdModelDecode.h"
#include "support/RarCorpus.h"
#include "support/TestFiles.h"

namespace ppm_stream {

namespace {

// One narrowing of the range as the model asked for it: a share of a frequency table, a binary
// choice, or the renormalisation that follows a symbol.
struct Step {
    enum Kind { share, bit, normalize } kind;
    uint32_t low;    // share: low count; bit: bound
    uint32_t high;   // share: high count; bit: 2^bits
    uint32_t total;  // share: the table's total; bit: 1 when the choice was taken
};

// 7-Zip's decoder, keeping every step.
class RecordingDecoder {
  public:
    explicit RecordingDecoder(std::vector<Step>& recorded) : steps(recorded) {}
    bool start(rar::BitReader& in) { return coder.start(in); }
    uint32_t count(uint32_t scaleTotal) {
        // Kept for the step that decode records, so count must run before decode.
        scale = scaleTotal;
        return coder.count(scaleTotal);
    }
    void decode(uint32_t low, uint32_t high) {
        steps.push_back({Step::share, low, high, scale});
        coder.decode(low, high);
    }
    bool decodeBit(uint32_t bound, int bits) {
        const bool taken = coder.decodeBit(bound, bits);
        steps.push_back({Step::bit, bound, 1u << bits, taken ? 1u : 0u});
        return taken;
    }
    void normalize(rar::BitReader& in) {
        // Recorded even if this coder takes in no byte: the encoder decides by its own limits when
        // bytes go out.
        steps.push_back({Step::normalize, 0, 0, 0});
        coder.normalize(in);
    }

  private:
    std::vector<Step>& steps;
    SevenZipRangeDecoder coder;
    uint32_t scale = 1;
};

// The encoder RAR's carry-less range decoder pairs with: the decoder's arithmetic on low and
// range, a byte out wherever the decoder takes one in.
class CarrylessEncoder {
  public:
    void apply(const Step& step) {
        switch (step.kind) {
            case Step::share:
                range /= step.total;
                // Low moves by the divided range, before range is narrowed: range 1000, total 10
                // and share 3 to 5 add 300 to low and leave range 200.
                low += step.low * range;
                range *= step.high - step.low;
                break;
            case Step::bit:
                range /= step.high;
                // A taken choice owns the part below bound, so low stays. With bound 96 of 128,
                // the other choice skips 96 units and keeps 32.
                if (step.total != 0) {
                    range *= step.low;
                } else {
                    low += step.low * range;
                    range *= step.high - step.low;
                }
                break;
            case Step::normalize:
                for (;;) {
                    if ((low ^ (low + range)) >= top) {
                        if (range >= bottom) {
                            return;
                        }
                        // The top byte is still open but range is too small to go on, so range is
                        // cut to end at the next multiple of bottom and no later carry can reach
                        // bytes already sent. Low 0x12FFFFF0 with range 0x100 gets range 0x10.
                        range = (0u - low) & (bottom - 1);
                    }
                    shiftOut();
                }
        }
    }
    // The decoder starts with four bytes of code: the last four are low's.
    std::vector<uint8_t> finish() {
        for (int i = 0; i < 4; ++i) {
            shiftOut();
        }
        return bytes;
    }

  private:
    static constexpr uint32_t top = 1u << 24;
    static constexpr uint32_t bottom = 1u << 15;

    void shiftOut() {
        bytes.push_back(static_cast<uint8_t>(low >> 24));
        low <<= 8;
        range <<= 8;
    }

    uint32_t low = 0;
    uint32_t range = 0xFFFFFFFF;
    std::vector<uint8_t> bytes;
};

constexpr uint8_t ppmBlock = 0x80;
constexpr uint8_t ppmRestart = 0x20;

}  // namespace

bool haveSevenZip() {
    return runCommand("command -v 7zz >/dev/null 2>&1").status == 0;
}

bool sevenZipPacked(const std::vector<uint8_t>& archive, std::vector<uint8_t>& packed) {
    const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (archive.size() < 32 || std::memcmp(archive.data(), signature, sizeof signature) != 0) {
        return false;
    }
    uint64_t headerOffset = 0;
    // The offset is little-endian and counts from the end of the 32-byte header: bytes 2C 01 and
    // six zeros give 300.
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

std::vector<uint8_t> rarPpmBlock(const std::vector<uint8_t>& text, int order, int megabytes) {
    TempDir dir;
    writeFileBytes(dir.file("text"), text);
    const std::string command =
        "cd " + shellQuoted(dir.path()) +
        " && 7zz a -t7z -mhc=off -m0=PPMd:mem=" + std::to_string(megabytes) +
        "m:o=" + std::to_string(order) + " packed.7z text >/dev/null";
    std::vector<uint8_t> packed;
    if (!haveSevenZip() || runCommand(command).status != 0 ||
        !sevenZipPacked(readFileBytes(dir.file("packed.7z")), packed)) {
        return {};
    }
    std::vector<Step> steps;
    rar::BitReader in(packed.data(), packed.size());
    RecordingDecoder coder(steps);
    std::unique_ptr<rar::PpmdModel> model(new rar::PpmdModel);
    if (!coder.start(in) || !model->start(order, static_cast<size_t>(megabytes) << 20)) {
        return {};
    }
    for (uint8_t symbol : text) {
        if (model->decodeSymbol(coder, in) != symbol) {
            return {};
        }
    }
    CarrylessEncoder encoder;
    for (const Step& step : steps) {
        encoder.apply(step);
    }
    // The two header bytes, then the coded bytes: sized once, as GCC 12 misreads a grown vector.
    const std::vector<uint8_t> coded = encoder.finish();
    std::vector<uint8_t> block(2 + coded.size());
    block[0] = static_cast<uint8_t>(ppmBlock | ppmRestart | (order - 1));
    block[1] = static_cast<uint8_t>(megabytes - 1);
    std::copy(coded.begin(), coded.end(), block.begin() + 2);
    return block;
}

}  // namespace ppm_stream
