// The prefix code the RAR methods read their symbols with: canonical codes from bit lengths,
// refused when the lengths are not a prefix code, and failing on bits no symbol owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "resources/rar/BitReader.h"
#include "resources/rar/Huffman.h"

using rar::BitReader;
using rar::Huffman;

namespace {

// Packs a string of '0' and '1' most significant bit first, the last byte padded with zeros.
std::vector<uint8_t> packBits(const std::string& pattern) {
    std::vector<uint8_t> bytes((pattern.size() + 7) / 8, 0);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '1') {
            bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    return bytes;
}

struct Decoded {
    std::vector<int> symbols;
    uint64_t bitsConsumed;
};

// Decodes count symbols from the pattern, stopping early at a failure (which is recorded as -1).
Decoded decodePattern(const Huffman& code, const std::string& pattern, size_t count) {
    const std::vector<uint8_t> bytes = packBits(pattern);
    BitReader in(bytes.data(), bytes.size());
    Decoded result{{}, 0};
    while (result.symbols.size() < count) {
        const int symbol = code.decode(in);
        result.symbols.push_back(symbol);
        if (symbol < 0) {
            break;
        }
    }
    result.bitsConsumed = in.bitsConsumed();
    return result;
}

Huffman built(const std::vector<uint8_t>& lengths) {
    Huffman code;
    EXPECT_TRUE(code.build(lengths.data(), static_cast<int>(lengths.size())));
    return code;
}

std::string ones(int count) {
    return std::string(static_cast<size_t>(count), '1');
}

}  // namespace

// Shorter codes come first, and symbols of one length take their codes in symbol order; symbols
// of length 0 take none.
TEST(RarHuffman, CodesGoByLengthThenSymbol) {
    const Huffman code = built({0, 2, 0, 1, 3, 0, 3});
    const Decoded decoded = decodePattern(code,
                                          "0"
                                          "10"
                                          "110"
                                          "111"
                                          "0",
                                          5);
    EXPECT_EQ(decoded.symbols, (std::vector<int>{3, 1, 4, 6, 3}));
    EXPECT_EQ(decoded.bitsConsumed, 10u);
}

TEST(RarHuffman, OverSubscribedLengthsAreRefused) {
    const std::vector<std::vector<uint8_t>> cases = {
        {1, 1, 1},
        {2, 2, 1, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15},
        std::vector<uint8_t>(257, 8),
    };
    for (const auto& lengths : cases) {
        Huffman code;
        EXPECT_FALSE(code.build(lengths.data(), static_cast<int>(lengths.size())))
            << lengths.size() << " lengths";
    }
}

// A code that failed to build must not keep decoding with the tables it had before.
TEST(RarHuffman, RefusedBuildLeavesNoUsableCode) {
    Huffman code = built({1, 1});
    const std::vector<uint8_t> bad = {1, 1, 1};
    ASSERT_FALSE(code.build(bad.data(), 3));
    EXPECT_EQ(decodePattern(code, "0", 1).symbols, (std::vector<int>{-1}));
}

TEST(RarHuffman, LengthsOrCountsOutOfRangeAreRefused) {
    Huffman code;
    const std::vector<uint8_t> tooLong = {1, 16};
    EXPECT_FALSE(code.build(tooLong.data(), 2));
    const std::vector<uint8_t> many(Huffman::maxSymbols + 1, 0);
    EXPECT_FALSE(code.build(many.data(), static_cast<int>(many.size())));
    EXPECT_TRUE(code.build(many.data(), Huffman::maxSymbols));
}

// A lone symbol owns the pattern 0; the pattern 1 belongs to nothing and consumes nothing.
TEST(RarHuffman, SingleCodeDecodesOnlyItsOwnBit) {
    const Huffman code = built({0, 0, 1});
    EXPECT_EQ(decodePattern(code, "00", 2).symbols, (std::vector<int>{2, 2}));
    const Decoded unowned = decodePattern(code, "01", 2);
    EXPECT_EQ(unowned.symbols, (std::vector<int>{2, -1}));
    EXPECT_EQ(unowned.bitsConsumed, 1u);
}

TEST(RarHuffman, EmptyCodeDecodesNothing) {
    const Huffman code = built(std::vector<uint8_t>(20, 0));
    EXPECT_EQ(decodePattern(code, "0000000000000000", 1).symbols, (std::vector<int>{-1}));
    EXPECT_EQ(decodePattern(code, "1111111111111111", 1).symbols, (std::vector<int>{-1}));
}

// Lengths 1 to 15 with two codes of 15 bits fill the code space: symbol n is n ones and a zero,
// the last one fifteen ones. The codes beyond the first look-up level go the longer way.
TEST(RarHuffman, LongestCodesDecode) {
    std::vector<uint8_t> lengths;
    std::string pattern;
    std::vector<int> expected;
    for (int n = 1; n <= 15; ++n) {
        lengths.push_back(static_cast<uint8_t>(n));
    }
    lengths.push_back(15);
    for (int symbol = 15; symbol >= 0; --symbol) {
        pattern += symbol < 15 ? ones(symbol) + "0" : ones(15);
        expected.push_back(symbol);
    }
    const Decoded decoded = decodePattern(built(lengths), pattern, expected.size());
    EXPECT_EQ(decoded.symbols, expected);
    EXPECT_EQ(decoded.bitsConsumed, pattern.size());
}

// Bits that begin no code fail both within the first look-up level and beyond it.
TEST(RarHuffman, IncompleteCodeFailsOnUnownedPatterns) {
    // Symbol 0 is "0", symbol 1 is "1" and eleven zeros; every other pattern is unowned.
    const Huffman code = built({1, 12});
    const std::string longCode = "1" + std::string(11, '0');
    EXPECT_EQ(decodePattern(code, longCode + "0", 2).symbols, (std::vector<int>{1, 0}));
    const std::vector<std::string> unowned = {"11", "100000000001", ones(15)};
    for (const std::string& pattern : unowned) {
        const Decoded decoded = decodePattern(code, pattern, 1);
        EXPECT_EQ(decoded.symbols, (std::vector<int>{-1})) << pattern;
        EXPECT_EQ(decoded.bitsConsumed, 0u) << pattern;
    }
}

namespace {

// Code lengths of a Huffman tree over the weights (the longest may pass 15).
std::vector<uint8_t> treeLengths(const std::vector<uint32_t>& weights) {
    using Node = std::pair<uint64_t, std::vector<int>>;
    auto heavier = [](const Node& a, const Node& b) { return a.first > b.first; };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> nodes(heavier);
    for (size_t i = 0; i < weights.size(); ++i) {
        nodes.push({weights[i], {static_cast<int>(i)}});
    }
    std::vector<uint8_t> lengths(weights.size(), 0);
    while (nodes.size() > 1) {
        Node a = nodes.top();
        nodes.pop();
        Node b = nodes.top();
        nodes.pop();
        for (int symbol : b.second) {
            a.second.push_back(symbol);
        }
        for (int symbol : a.second) {
            ++lengths[static_cast<size_t>(symbol)];
        }
        nodes.push({a.first + b.first, a.second});
    }
    return lengths;
}

// The canonical codes written out one by one, by sorting the symbols by length then number.
std::vector<std::string> canonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<int> order;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] != 0) {
            order.push_back(static_cast<int>(i));
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lengths[a] < lengths[b]; });
    std::vector<std::string> codes(lengths.size());
    uint32_t code = 0;
    int length = lengths[order.front()];
    for (int symbol : order) {
        code <<= lengths[symbol] - length;
        length = lengths[symbol];
        for (int bit = length - 1; bit >= 0; --bit) {
            codes[symbol] += ((code >> bit) & 1) ? '1' : '0';
        }
        ++code;
    }
    return codes;
}

}  // namespace

// Whole alphabets of the sizes the methods use, with codes from 1 to 15 bits, decode to the
// symbols that were written.
TEST(RarHuffman, RandomCompleteCodesRoundTrip) {
    std::mt19937 random(20);
    for (int alphabet : {19, 28, 48, 257, 298, 306}) {
        // Weights spread over 12 octaves give the longest codes 11 to 16 bits; a tree deeper
        // than the method allows is drawn again.
        std::vector<uint8_t> lengths;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::vector<uint32_t> weights(static_cast<size_t>(alphabet));
            for (uint32_t& weight : weights) {
                weight = 1 + random() % (1u << (random() % 12));
            }
            lengths = treeLengths(weights);
            if (*std::max_element(lengths.begin(), lengths.end()) <= Huffman::maxLength) {
                break;
            }
        }
        ASSERT_LE(*std::max_element(lengths.begin(), lengths.end()), Huffman::maxLength);
        const std::vector<std::string> codes = canonicalCodes(lengths);

        std::string pattern;
        std::vector<int> expected;
        for (int i = 0; i < 4000; ++i) {
            const int symbol = static_cast<int>(random() % static_cast<uint32_t>(alphabet));
            pattern += codes[static_cast<size_t>(symbol)];
            expected.push_back(symbol);
        }
        const Decoded decoded = decodePattern(built(lengths), pattern, expected.size());
        EXPECT_EQ(decoded.symbols, expected) << alphabet << " symbols";
        EXPECT_EQ(decoded.bitsConsumed, pattern.size()) << alphabet << " symbols";
    }
}

// Random lengths, most of them not a complete code: the build must refuse exactly those whose
// codes would not fit, and every decode must find what matching the written-out codes against the
// bits finds, a failure included.
TEST(RarHuffman, RandomLengthsMatchABruteForceDecoder) {
    std::mt19937 random(29);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        const int alphabet = 2 + static_cast<int>(random() % 40);
        // Lengths from a shortest one up a random spread, a third of the symbols unused.
        const uint32_t shortest = 1 + random() % 5;
        const uint32_t spread = 1 + random() % (16 - shortest);
        std::vector<uint8_t> lengths(static_cast<size_t>(alphabet));
        for (uint8_t& length : lengths) {
            length = random() % 3 == 0 ? 0 : static_cast<uint8_t>(shortest + random() % spread);
        }
        uint64_t used = 0;
        for (uint8_t length : lengths) {
            used += length != 0 ? uint64_t{1} << (Huffman::maxLength - length) : 0;
        }
        Huffman code;
        const bool fits = used <= (uint64_t{1} << Huffman::maxLength);
        ASSERT_EQ(code.build(lengths.data(), alphabet), fits) << "round " << round;
        if (!fits || used == 0) {
            refused += !fits;
            continue;
        }
        ++accepted;
        const std::vector<std::string> codes = canonicalCodes(lengths);
        for (int probe = 0; probe < 50; ++probe) {
            std::string bits;
            for (int i = 0; i < Huffman::maxLength; ++i) {
                bits += random() % 2 ? '1' : '0';
            }
            int expected = -1;
            for (size_t symbol = 0; symbol < codes.size(); ++symbol) {
                if (!codes[symbol].empty() &&
                    bits.compare(0, codes[symbol].size(), codes[symbol]) == 0) {
                    expected = static_cast<int>(symbol);
                }
            }
            const Decoded decoded = decodePattern(code, bits, 1);
            ASSERT_EQ(decoded.symbols, (std::vector<int>{expected})) << bits;
            EXPECT_EQ(decoded.bitsConsumed, expected < 0 ? 0 : codes[expected].size()) << bits;
        }
    }
    // Both outcomes are drawn often.
    EXPECT_GT(accepted, 80);
    EXPECT_GT(refused, 80);
}
