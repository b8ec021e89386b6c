// The 2.9 method's filters: each standard transform undoes what its forward transform (written
// here from what the transform means) did to data, and the filter records are accepted, bounded,
// refused and applied to the right blocks of a member's output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "RarFilterRecords.h"
#include "resources/rar/Filters.h"
#include "resources/rar/StandardFilters.h"
#include "resources/rar/Window.h"
#include "tools/rar-writer/RarBitWriter.h"

using filter_records::deltaProgram;
using filter_records::putNumber;
using filter_records::Record;
using rar::FilterKind;
using rar::FilterParameters;

namespace {

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Undoes a filter into a fresh buffer, as the decoder does.
std::vector<uint8_t> undo(FilterKind kind, const FilterParameters& parameters,
                          std::vector<uint8_t> data) {
    std::vector<uint8_t> out(data.size() + 1);
    const uint8_t* result = rar::applyFilter(kind, parameters, data.data(),
                                             static_cast<uint32_t>(data.size()), out.data());
    if (result == nullptr) {
        return {};
    }
    return std::vector<uint8_t>(result, result + data.size());
}

uint32_t load32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The packer's side: relative call targets made absolute from the offset after the opcode, where
// the result stays within the 16 MiB the transform assumes.
std::vector<uint8_t> forwardX86(std::vector<uint8_t> data, uint32_t fileOffset, bool jumps) {
    for (size_t at = 0; at + 5 <= data.size();) {
        const uint8_t opcode = data[at++];
        if (opcode != 0xE8 && !(jumps && opcode == 0xE9)) {
            continue;
        }
        const uint32_t offset = static_cast<uint32_t>(at) + fileOffset;
        const auto relative = static_cast<int32_t>(load32(&data[at]));
        const int64_t absolute = static_cast<int64_t>(relative) + offset;
        if (absolute >= 0 && absolute < 0x1000000) {
            store32(&data[at], static_cast<uint32_t>(absolute));
        } else if (absolute >= 0x1000000 && relative < 0x1000000) {
            store32(&data[at], static_cast<uint32_t>(relative - 0x1000000));
        }
        at += 4;
    }
    return data;
}

std::vector<uint8_t> forwardDelta(const std::vector<uint8_t>& data, uint32_t channels) {
    std::vector<uint8_t> out;
    for (uint32_t c = 0; c < channels; ++c) {
        uint8_t previous = 0;
        for (size_t i = c; i < data.size(); i += channels) {
            out.push_back(static_cast<uint8_t>(previous - data[i]));
            previous = data[i];
        }
    }
    return out;
}

// Green subtracted from red and blue, then each byte sent as its distance below the prediction
// from its left, upper and upper-left neighbours (of the green-subtracted picture).
std::vector<uint8_t> forwardRgb(std::vector<uint8_t> data, uint32_t row, uint32_t red) {
    for (size_t i = red; i + 2 < data.size(); i += 3) {
        data[i] = static_cast<uint8_t>(data[i] - data[i + 1]);
        data[i + 2] = static_cast<uint8_t>(data[i + 2] - data[i + 1]);
    }
    std::vector<uint8_t> out;
    for (uint32_t c = 0; c < 3; ++c) {
        int previous = 0;
        for (size_t i = c; i < data.size(); i += 3) {
            int predicted = previous;
            if (i >= row + 3) {
                const int up = data[i - row];
                const int upLeft = data[i - row - 3];
                const int gradient = previous + up - upLeft;
                const int pa = std::abs(gradient - previous);
                const int pb = std::abs(gradient - up);
                const int pc = std::abs(gradient - upLeft);
                predicted = pa <= pb && pa <= pc ? previous : pb <= pc ? up : upLeft;
            }
            out.push_back(static_cast<uint8_t>(predicted - data[i]));
            previous = data[i];
        }
    }
    return out;
}

// A sampled wave with a little noise, so the audio predictor's weights have something to learn.
std::vector<uint8_t> wave(size_t count, uint32_t channels) {
    std::mt19937 random(7);
    std::vector<uint8_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // One time step per frame of all channels.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const double t = static_cast<double>(i / channels) / (10.0 + (i % channels));
        samples[i] = static_cast<uint8_t>(128 + 90 * std::sin(t) + (random() % 5));
    }
    return samples;
}

// The audio predictor run on the packer's side: residual = prediction - sample, the weights
// adapting from the residuals exactly as the decoder will see them.
std::vector<uint8_t> forwardAudio(const std::vector<uint8_t>& data, uint32_t channels) {
    std::vector<uint8_t> out;
    for (uint32_t c = 0; c < channels; ++c) {
        int previous = 0;
        int previousDelta = 0;
        int d1 = 0;
        int d2 = 0;
        int d3 = 0;
        int k[3] = {0, 0, 0};
        long errors[7] = {};
        uint32_t count = 0;
        for (size_t i = c; i < data.size(); i += channels, ++count) {
            d3 = d2;
            d2 = previousDelta - d1;
            d1 = previousDelta;
            const int guess = ((8 * previous + k[0] * d1 + k[1] * d2 + k[2] * d3) >> 3) & 0xFF;
            const auto residual = static_cast<uint8_t>(guess - data[i]);
            out.push_back(residual);
            // The delta is signed: its sign extension is what the predictor wants.
            // NOLINTNEXTLINE(bugprone-signed-char-misuse)
            previousDelta = static_cast<int8_t>(data[i] - previous);
            previous = data[i];
            const int e = static_cast<int8_t>(residual) * 8;
            const int terms[3] = {d1, d2, d3};
            errors[0] += std::abs(e);
            for (int t = 0; t < 3; ++t) {
                errors[2 * t + 1] += std::abs(e - terms[t]);
                errors[2 * t + 2] += std::abs(e + terms[t]);
            }
            if (count % 32 == 0) {
                int best = 0;
                for (int j = 1; j < 7; ++j) {
                    best = errors[j] < errors[best] ? j : best;
                }
                for (long& error : errors) {
                    error = 0;
                }
                int* weight = best == 0 ? nullptr : &k[(best - 1) / 2];
                if (weight != nullptr && best % 2 == 1 && *weight >= -16) {
                    --*weight;
                } else if (weight != nullptr && best % 2 == 0 && *weight < 16) {
                    ++*weight;
                }
            }
        }
    }
    return out;
}

}  // namespace

TEST(RarStandardFilters, X86TargetsComeBack) {
    // A call to absolute 0x105 from the opcode at 0: the target is relative to the next byte.
    std::vector<uint8_t> call = {0xE8, 0x05, 0x01, 0x00, 0x00, 0x90};
    EXPECT_EQ(load32(&undo(FilterKind::x86Calls, {0, 0, 0}, call)[1]), 0x104u);
    // At file offset 0x1000 the same bytes point 0x1000 further back.
    EXPECT_EQ(load32(&undo(FilterKind::x86Calls, {0, 0, 0x1000}, call)[1]),
              static_cast<uint32_t>(0x105 - 0x1001));

    struct Case {
        FilterKind kind;
        bool jumps;
        uint32_t fileOffset;
    };
    for (const Case c :
         {Case{FilterKind::x86Calls, false, 0}, Case{FilterKind::x86Calls, false, 123456},
          Case{FilterKind::x86CallsAndJumps, true, 0},
          Case{FilterKind::x86CallsAndJumps, true, 0xFFF000}}) {
        SCOPED_TRACE(c.fileOffset);
        std::vector<uint8_t> code = randomBytes(70000, c.fileOffset + 1);
        std::mt19937 random(3);
        for (size_t i = 0; i + 5 < code.size(); i += 7 + random() % 40) {
            code[i] = (random() & 1) != 0 ? 0xE8 : 0xE9;
            store32(&code[i + 1],
                    static_cast<uint32_t>(static_cast<int32_t>(random() % 200000) - 100000));
        }
        const std::vector<uint8_t> packed = forwardX86(code, c.fileOffset, c.jumps);
        ASSERT_NE(packed, code) << "the forward transform changed nothing to undo";
        EXPECT_EQ(undo(c.kind, {0, 0, c.fileOffset}, packed), code);
    }
}

TEST(RarStandardFilters, ItaniumBranchesComeBack) {
    // Three bundles of template 0x10, whose third slot may hold a branch: opcode 5 in its top four
    // bits, the target in the 20 bits from bit 13 of the slot.
    std::vector<uint8_t> bundles(64, 0);
    auto setField = [&](size_t bundle, int position, int count, uint32_t value) {
        for (int b = 0; b < count; ++b) {
            const size_t bit = bundle * 128 + static_cast<size_t>(position + b);
            const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
            bundles[bit / 8] = static_cast<uint8_t>(
                ((value >> b) & 1) != 0 ? bundles[bit / 8] | mask : bundles[bit / 8] & ~mask);
        }
    };
    auto field = [&](const std::vector<uint8_t>& data, size_t bundle, int position, int count) {
        uint32_t value = 0;
        for (int b = 0; b < count; ++b) {
            const size_t bit = bundle * 128 + static_cast<size_t>(position + b);
            value |= static_cast<uint32_t>((data[bit / 8] >> (bit % 8)) & 1) << b;
        }
        return value;
    };
    const int slot2 = 2 * 41 + 5;
    for (size_t b = 0; b < 3; ++b) {
        bundles[b * 16] = 0x10;
        setField(b, slot2 + 37, 4, 5);
        setField(b, slot2 + 13, 20, 0x12345 + static_cast<uint32_t>(b));
    }
    // The second bundle's branch sits in a slot its template does not allow a branch in.
    bundles[16] = 0x14;
    const std::vector<uint8_t> out = undo(FilterKind::itanium, {0, 0, 5 * 16}, bundles);
    ASSERT_EQ(out.size(), bundles.size());
    EXPECT_EQ(field(out, 0, slot2 + 13, 20), 0x12345u - 5);
    EXPECT_EQ(field(out, 1, slot2 + 13, 20), 0x12346u);
    EXPECT_EQ(field(out, 2, slot2 + 13, 20), 0x12347u - 7);
    EXPECT_EQ(field(out, 2, slot2 + 37, 4), 5u) << "only the target changes";
}

TEST(RarStandardFilters, ReorderingFiltersComeBack) {
    const std::vector<uint8_t> data = randomBytes(3000, 11);
    for (uint32_t channels : {1u, 3u, 4u, 7u}) {
        SCOPED_TRACE(channels);
        EXPECT_EQ(undo(FilterKind::delta, {channels, 0, 0}, forwardDelta(data, channels)), data);
    }
    // A picture with gradients, so every predictor gets chosen somewhere.
    std::vector<uint8_t> picture(3 * 40 * 25);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] =
            static_cast<uint8_t>((i % 120) * 2 + (i / 120) * 3 + (i % 3) * 50 + data[i] % 4);
    }
    for (uint32_t red : {0u, 1u, 2u}) {
        SCOPED_TRACE(red);
        EXPECT_EQ(undo(FilterKind::rgb, {120 + 3, red, 0}, forwardRgb(picture, 120, red)), picture);
    }
    for (uint32_t channels : {1u, 2u, 4u}) {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> samples = wave(5000, channels);
        EXPECT_EQ(undo(FilterKind::audio, {channels, 0, 0}, forwardAudio(samples, channels)),
                  samples);
    }
}

TEST(RarStandardFilters, NonsenseParametersAreRefused) {
    const std::vector<uint8_t> data = randomBytes(100, 5);
    EXPECT_TRUE(undo(FilterKind::delta, {0, 0, 0}, data).empty());
    EXPECT_TRUE(undo(FilterKind::delta, {1025, 0, 0}, data).empty());
    EXPECT_TRUE(undo(FilterKind::audio, {0, 0, 0}, data).empty());
    EXPECT_TRUE(undo(FilterKind::audio, {129, 0, 0}, data).empty());
    EXPECT_TRUE(undo(FilterKind::rgb, {2, 0, 0}, data).empty()) << "a row narrower than nothing";
    EXPECT_TRUE(undo(FilterKind::rgb, {104, 0, 0}, data).empty()) << "a row wider than the block";
    EXPECT_TRUE(undo(FilterKind::rgb, {12, 3, 0}, data).empty()) << "red past the pixel";
    EXPECT_FALSE(undo(FilterKind::rgb, {103, 2, 0}, data).empty());
}

namespace {

// One member being produced through a window, with the filters between it and its buffer.
struct Member {
    explicit Member(size_t size) : out(size) {
        window.reset();
        window.beginMember(size, &out);
        filters.reset(window);
        filters.beginMember(window);
    }
    bool add(const Record& r) {
        const std::vector<uint8_t> body = r.body();
        return filters.add(r.flags(), body.data(), body.size(), window);
    }
    bool put(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            window.put(b);
            if (window.produced() >= filters.nextEnd() && !filters.run(window)) {
                return false;
            }
        }
        return true;
    }
    std::vector<uint8_t> finish() {
        window.endMember();
        return std::vector<uint8_t>(out.data(), out.data() + out.size());
    }
    rar::Window window;
    rar::OutputBuffer out;
    rar::Filters filters;
};

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(RarFilters, BlocksAreFilteredInPlaceAndInOrder) {
    const std::vector<uint8_t> head = randomBytes(100, 1);
    const std::vector<uint8_t> first = randomBytes(3000, 2);
    const std::vector<uint8_t> gap = randomBytes(50, 3);
    const std::vector<uint8_t> second = randomBytes(700, 4);
    const std::vector<uint8_t> tail = randomBytes(30, 5);
    Member member(head.size() + first.size() + gap.size() + second.size() + tail.size());
    ASSERT_TRUE(member.add({1, 100, 3000, 2, deltaProgram()}));
    // The same filter again, by number, for a later block with its own length and channels.
    ASSERT_TRUE(member.add({1, 100 + 3000 + 50, 700, 3, {}}));
    ASSERT_TRUE(member.put(concat(
        concat(concat(concat(head, forwardDelta(first, 2)), gap), forwardDelta(second, 3)), tail)));
    EXPECT_EQ(member.finish(), concat(concat(concat(concat(head, first), gap), second), tail));
    EXPECT_FALSE(member.filters.waitingBefore(member.window.produced()));
}

TEST(RarFilters, TheSameBlockTwiceFiltersTheResultAgain) {
    const std::vector<uint8_t> data = randomBytes(500, 9);
    Member member(data.size());
    ASSERT_TRUE(member.add({1, 0, 500, 1, deltaProgram()}));
    ASSERT_TRUE(member.add({1, 0, 500, 4, {}}));
    ASSERT_TRUE(member.put(forwardDelta(forwardDelta(data, 4), 1)));
    EXPECT_EQ(member.finish(), data);
}

TEST(RarFilters, ALengthLeftOutIsTheFiltersLastOne) {
    const std::vector<uint8_t> a = randomBytes(64, 1);
    const std::vector<uint8_t> b = randomBytes(64, 2);
    Member member(128);
    ASSERT_TRUE(member.add({1, 0, 64, 1, deltaProgram()}));
    // Parameters are not kept from the last time: only the length is.
    ASSERT_TRUE(member.add({0, 64, 0, 1, {}}));
    ASSERT_TRUE(member.put(concat(forwardDelta(a, 1), forwardDelta(b, 1))));
    EXPECT_EQ(member.finish(), concat(a, b));
}

TEST(RarFilters, BadRecordsAreRefused) {
    std::vector<uint8_t> unknown = deltaProgram();
    unknown[3] ^= 1;
    struct Case {
        const char* what;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"a program that is no known filter", {{1, 0, 10, 1, unknown}}},
        {"a new filter without its program", {{1, 0, 10, 1, {}}}},
        {"a filter number past the defined ones",
         {{1, 0, 10, 1, deltaProgram()}, {3, 0, 10, 1, {}}}},
        {"a block longer than the filter works on", {{1, 0, 0x1E000, 1, deltaProgram()}}},
        {"a block further ahead than the window keeps", {{1, 1u << 22, 10, 1, deltaProgram()}}},
        {"a block that overlaps the one before",
         {{1, 0, 100, 1, deltaProgram()}, {1, 50, 100, 1, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Member member(1000);
        bool accepted = true;
        for (const Record& r : c.records) {
            accepted = member.add(r);
        }
        EXPECT_FALSE(accepted);
    }
    Member member(1000);
    ASSERT_TRUE(member.add({1, 0, 0x1E000 - 1, 1, deltaProgram()})) << "the largest block is fine";
}

TEST(RarFilters, WaitingBlocksAndDefinitionsAreBounded) {
    Member waiting(1);
    ASSERT_TRUE(waiting.add({1, 0, 1, 1, deltaProgram()}));
    for (uint32_t i = 1; i < rar::Filters::maxPending; ++i) {
        ASSERT_TRUE(waiting.add({0, i, 0, 0, {}})) << i;
    }
    EXPECT_FALSE(waiting.add({0, rar::Filters::maxPending, 0, 0, {}}));

    Member defined(rar::Filters::maxDefinitions);
    for (uint32_t n = 0; n < rar::Filters::maxDefinitions; ++n) {
        // Each record defines filter n, over the one byte that follows it.
        ASSERT_TRUE(defined.add({n + 1, 0, 1, 1, deltaProgram()})) << n;
        ASSERT_TRUE(defined.put({0}));
    }
    EXPECT_FALSE(defined.add({rar::Filters::maxDefinitions + 1, 0, 1, 1, deltaProgram()}));
}

TEST(RarFilters, NumberZeroStartsTheDefinitionsOver) {
    Member member(10);
    ASSERT_TRUE(member.add({1, 0, 5, 1, deltaProgram()}));
    ASSERT_TRUE(member.add({2, 5, 5, 1, deltaProgram()}));
    // Filter number 0 forgets both definitions and the blocks waiting, and defines filter 0 anew.
    Record restart{0, 0, 5, 1, deltaProgram()};
    RarBitWriter body;
    putNumber(body, 0);
    putNumber(body, 5);
    putNumber(body, 5);
    body.put(1, 7);
    putNumber(body, 1);
    putNumber(body, static_cast<uint32_t>(restart.program.size()));
    for (uint8_t b : restart.program) {
        body.put(b, 8);
    }
    const std::vector<uint8_t> bytes = body.finish();
    ASSERT_TRUE(member.filters.add(0xB0, bytes.data(), bytes.size(), member.window));
    EXPECT_FALSE(member.add({3, 0, 5, 1, {}})) << "filter 1 was forgotten";
    const std::vector<uint8_t> data = randomBytes(5, 3);
    ASSERT_TRUE(member.put(concat({1, 2, 3, 4, 5}, forwardDelta(data, 1))));
    EXPECT_EQ(member.finish(), concat({1, 2, 3, 4, 5}, data));
}

TEST(RarFilters, StackedFiltersAreBounded) {
    const std::vector<uint8_t> zeros(4096, 0);
    Member member(zeros.size());
    ASSERT_TRUE(member.add({1, 0, 4096, 1, deltaProgram()}));
    for (uint32_t s = 1; s < rar::Filters::maxStacked; ++s) {
        ASSERT_TRUE(member.add({0, 0, 0, 1, {}})) << s;
    }
    EXPECT_EQ(member.filters.refusal(), nullptr);
    EXPECT_FALSE(member.add({0, 0, 0, 1, {}}));
    ASSERT_NE(member.filters.refusal(), nullptr);
    EXPECT_STREQ(member.filters.refusal(), "stacks too many filters on one block");
}

TEST(RarFilters, FilteredBytesAreBoundedByTheDeclaredSize) {
    // Three delta filters on each block of a 1 MiB member: three times the output, where the
    // budget is twice it and an allowance.
    const size_t size = 1u << 20;
    const uint32_t blockLength = 0x10000;
    const uint64_t budget = rar::Filters::workPerMemberByte * size + rar::Filters::workAllowance;
    const std::vector<uint8_t> zeros(blockLength, 0);
    Member member(size);
    bool ok = true;
    for (uint32_t at = 0; at < size && ok; at += blockLength) {
        ok = member.add({at == 0 ? 1u : 0u, 0, blockLength, 1,
                         at == 0 ? deltaProgram() : std::vector<uint8_t>{}}) &&
             member.add({0, 0, 0, 1, {}}) && member.add({0, 0, 0, 1, {}}) && member.put(zeros);
    }
    EXPECT_FALSE(ok);
    ASSERT_NE(member.filters.refusal(), nullptr);
    EXPECT_STREQ(member.filters.refusal(), "makes its filters work on many times its size");
    // Refused before the block that would pass the budget ran, not long after.
    EXPECT_LE(member.filters.filteredBytes(), budget);
    EXPECT_GT(member.filters.filteredBytes() + blockLength, budget - 3 * blockLength);
}

TEST(RarFilters, EmptyBlocksAreBoundedByTheDeclaredSize) {
    for (const size_t size : {size_t{1}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const uint64_t allowance =
            rar::Filters::emptyRecordAllowance + size / rar::Filters::bytesPerEmptyRecord;
        Member member(size);
        // A new filter without a length, then records that keep its length, each one place on.
        ASSERT_TRUE(member.add({1, 0, 0, 0, deltaProgram()}));
        for (uint64_t r = 1; r < allowance; ++r) {
            ASSERT_TRUE(member.add({0, static_cast<uint32_t>(r), 0, 0, {}})) << r;
        }
        EXPECT_EQ(member.filters.refusal(), nullptr);
        EXPECT_FALSE(member.add({0, static_cast<uint32_t>(allowance), 0, 0, {}}));
        ASSERT_NE(member.filters.refusal(), nullptr);
        EXPECT_STREQ(member.filters.refusal(), "sends too many filter records for empty blocks");
    }
}
