// The window's two ways of letting bytes by that the 2.9 method needs: a match that runs past
// the member's end, and a block held back until a filter has replaced it; each behaviour a member
// shares with one decoded straight into its own storage is checked in both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "resources/rar/Window.h"

namespace {

std::string bytesOf(const rar::OutputBuffer& out) {
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

void putText(rar::Window& window, const std::string& text) {
    for (char c : text) {
        window.put(static_cast<uint8_t>(c));
    }
}

// A member of a stream's ring, or one decoded into its own storage, which requires a reset first.
enum class Kind { ring, direct };
constexpr Kind bothKinds[] = {Kind::ring, Kind::direct};

void begin(rar::Window& window, Kind kind, uint64_t size, rar::OutputBuffer& out) {
    if (kind == Kind::direct) {
        window.beginDirectMember(size, out);
    } else {
        window.beginMember(size, &out);
    }
}

// What a match of length from distance back makes of text, byte by byte.
void repeat(std::string& text, uint32_t distance, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        text += text[text.size() - distance];
    }
}

// A match through the window itself, or through a stretch of it as a decoder's loop takes one.
bool copyThrough(rar::Window& window, bool stretched, uint64_t distance, uint32_t length) {
    if (!stretched) {
        return window.copy(distance, length);
    }
    rar::Window::Stretch stretch = window.stretch();
    return stretch.copy(distance, length) && window.finish(stretch);
}

}  // namespace

TEST(RarWindow, AMatchPastTheEndBeginsTheNextMember) {
    rar::Window window;
    ASSERT_TRUE(window.isOk());
    window.reset();
    rar::OutputBuffer first(6);
    window.beginMember(6, &first);
    putText(window, "abc");
    EXPECT_FALSE(window.copy(3, 5)) << "the plain copy refuses to pass the end";
    ASSERT_TRUE(window.copyPastEnd(3, 5));
    EXPECT_EQ(window.remaining(), 0u);
    ASSERT_TRUE(window.endMember());
    EXPECT_EQ(bytesOf(first), "abcabc");

    // The next member of the stream starts with the match's last two bytes.
    rar::OutputBuffer second(4);
    window.beginMember(4, &second);
    EXPECT_EQ(window.remaining(), 2u);
    ASSERT_TRUE(window.copy(4, 2));
    ASSERT_TRUE(window.endMember());
    EXPECT_EQ(bytesOf(second), "abbc");

    // A member the overshoot covers whole needs nothing more, and leaves the rest for the next.
    window.beginMember(6, nullptr);
    ASSERT_TRUE(window.copyPastEnd(6, 9));
    window.endMember();
    rar::OutputBuffer covered(2);
    window.beginMember(2, &covered);
    EXPECT_EQ(window.remaining(), 0u);
    ASSERT_TRUE(window.endMember());
    EXPECT_EQ(bytesOf(covered), "bc");
}

TEST(RarWindow, AHeldBlockWaitsForItsReplacement) {
    for (Kind kind : bothKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        rar::Window window;
        window.reset();
        rar::OutputBuffer out(16);
        begin(window, kind, 16, out);
        window.holdFrom(4);
        putText(window, "0123abcdwxyz");
        uint8_t block[4];
        window.read(4, 4, block);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "abcd");
        const uint8_t replacement[4] = {'A', 'B', 'C', 'D'};
        window.emitInstead(4, replacement, 4);
        window.endHold();
        // Later matches copy what was decoded, not what the filter made of it.
        ASSERT_TRUE(window.copy(8, 4));
        ASSERT_TRUE(window.endMember());
        EXPECT_EQ(bytesOf(out), "0123ABCDwxyzabcd");
    }
}

TEST(RarWindow, AHoldNeverReleasedLeavesTheMemberShort) {
    for (Kind kind : bothKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        rar::Window window;
        window.reset();
        rar::OutputBuffer out(8);
        begin(window, kind, 8, out);
        window.holdFrom(5);
        putText(window, "01234567");
        window.endMember();
        EXPECT_EQ(bytesOf(out), "01234");
    }
}

// Overlapping matches repeat the distance bytes before them; the copy doubles what it has copied
// rather than going byte by byte, so each distance must still come out as the byte-wise repeat,
// in matches longer than one copy step and across the ring's end.
TEST(RarWindow, OverlappingMatchesRepeatTheirPeriod) {
    for (Kind kind : bothKinds) {
        for (uint32_t distance : {1u, 2u, 3u, 7u, 64u, 1000u, 40000u}) {
            SCOPED_TRACE(distance);
            SCOPED_TRACE(static_cast<int>(kind));
            rar::Window window;
            window.reset(uint64_t{1} << 20);
            std::string expected;
            for (uint32_t i = 0; i < distance; ++i) {
                expected += static_cast<char>('a' + i * 7 % 26);
            }
            // Enough matches to wrap the smallest ring a few times.
            const uint32_t length = 50000;
            const uint32_t matches = 24;
            const uint64_t size = distance + uint64_t{length} * matches;
            rar::OutputBuffer out(size);
            begin(window, kind, size, out);
            putText(window, expected);
            for (uint32_t m = 0; m < matches; ++m) {
                ASSERT_TRUE(window.copy(distance, length));
                repeat(expected, distance, length);
            }
            ASSERT_TRUE(window.endMember());
            EXPECT_TRUE(bytesOf(out) == expected);
        }
    }
}

// Short and middling matches go in words of 4, 8, 16 and 32 bytes, and long ones by doubling the
// run they repeat: every pairing of a distance with a length, on either side of each word, must
// give the byte-wise repeat and write nothing past the match that the next byte does not cover.
TEST(RarWindow, MatchesOfEveryWidthGiveTheBytewiseRepeat) {
    const uint32_t distances[] = {1,  2,  3,  4,  5,  7,  8,  9,   15,
                                  16, 17, 31, 32, 33, 63, 64, 100, 1000};
    const uint32_t lengths[] = {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 300, 4100};
    for (const auto& [kind, stretched] : {std::pair{Kind::ring, false},
                                          {Kind::direct, false},
                                          {Kind::ring, true},
                                          {Kind::direct, true}}) {
        SCOPED_TRACE(static_cast<int>(kind) * 2 + static_cast<int>(stretched));
        rar::Window window;
        window.reset(uint64_t{1} << 20);
        std::string expected;
        for (uint32_t i = 0; i < 1000; ++i) {
            expected += static_cast<char>('A' + i * 13 % 57);
        }
        uint64_t size = expected.size();
        for (uint32_t length : lengths) {
            size += uint64_t{length + 1} * (sizeof distances / sizeof distances[0]);
        }
        rar::OutputBuffer out(size);
        begin(window, kind, size, out);
        putText(window, expected);
        // Each length in turn with every distance, so that what a wide move leaves past a match
        // is not the repeat the next match makes.
        uint32_t marks = 0;
        for (uint32_t length : lengths) {
            for (uint32_t distance : distances) {
                ASSERT_TRUE(copyThrough(window, stretched, distance, length))
                    << distance << " " << length;
                repeat(expected, distance, length);
                // A byte of its own after each match shows a write past it; one that changes
                // keeps the bytes the matches repeat from all being the same.
                const char mark = static_cast<char>('a' + marks++ % 26);
                window.put(static_cast<uint8_t>(mark));
                expected += mark;
            }
        }
        ASSERT_TRUE(window.endMember());
        EXPECT_TRUE(bytesOf(out) == expected);
    }
}

// A member decoded into its own storage keeps no ring: it may be far larger than its dictionary,
// matches still reach no further back than the dictionary, a filtered block is written over the
// decoded bytes once no match can reach them any more, and a match past the member's end is cut
// at the end.
TEST(RarWindow, ADirectMemberOutgrowsItsDictionaryWithoutARing) {
    constexpr uint64_t dictionary = uint64_t{1} << 17;
    rar::Window window;
    window.reset(dictionary);
    const uint64_t ringBefore = window.capacity();
    std::string expected = "0123456789abcdef";
    const uint64_t size = 8 * dictionary;
    rar::OutputBuffer out(size);
    window.beginDirectMember(size, out);
    window.holdFrom(0);
    putText(window, expected);
    const uint8_t replacement[4] = {'W', 'X', 'Y', 'Z'};
    window.emitInstead(0, replacement, 4);
    window.endHold();
    // Copied from the block before its filtered bytes are written.
    ASSERT_TRUE(window.copy(16, 16));
    repeat(expected, 16, 16);
    std::string varied;
    for (uint32_t i = 0; i < 1000; ++i) {
        varied += static_cast<char>('a' + i * 11 % 23);
    }
    putText(window, varied);
    expected += varied;
    while (expected.size() + 4000 < size) {
        ASSERT_TRUE(window.copy(1000, 4000));
        repeat(expected, 1000, 4000);
    }
    EXPECT_FALSE(window.copy(dictionary + 1, 4)) << "a match reaches past the dictionary";
    EXPECT_TRUE(window.copy(dictionary, 4));
    repeat(expected, static_cast<uint32_t>(dictionary), 4);
    const auto left = static_cast<uint32_t>(size - expected.size());
    ASSERT_TRUE(window.copyPastEnd(7, left + 50));
    repeat(expected, 7, left);
    EXPECT_EQ(window.remaining(), 0u);
    ASSERT_TRUE(window.endMember());
    expected.replace(0, 4, "WXYZ");
    EXPECT_EQ(out.size(), size);
    EXPECT_TRUE(bytesOf(out) == expected);
    EXPECT_EQ(window.capacity(), ringBefore) << "the ring grew";
}

// A decoder's stretch writes a short match as one wide word, past the match's end. In a ring that
// has wrapped, the bytes there are the oldest the dictionary still reaches: a match that follows
// must find them as they were. A member in its own storage has nothing there yet.
TEST(RarWindow, AStretchLeavesTheHistoryAheadOfItsMatches) {
    // Larger than the ring: a match may reach as far back as the ring holds.
    constexpr uint64_t dictionary = uint64_t{1} << 19;
    for (Kind kind : bothKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        rar::Window window;
        window.reset(dictionary);
        std::string expected;
        uint32_t state = 1;
        // Matches then start well inside the ring, not at its first byte.
        while (expected.size() < 3 * dictionary + 12345) {
            state = state * 1664525u + 1013904223u;
            expected += static_cast<char>(state >> 24);
        }
        constexpr int matches = 50;
        const uint64_t size = expected.size() + matches * 5;
        rar::OutputBuffer out(size);
        begin(window, kind, size, out);
        putText(window, expected);
        for (int i = 0; i < matches; ++i) {
            ASSERT_TRUE(copyThrough(window, true, 1000, 2));
            repeat(expected, 1000, 2);
            // From the byte the ring holds in the place right after the last match.
            const uint64_t farthest = window.capacity();
            ASSERT_TRUE(copyThrough(window, true, farthest, 3));
            repeat(expected, static_cast<uint32_t>(farthest), 3);
        }
        ASSERT_TRUE(window.endMember());
        EXPECT_TRUE(bytesOf(out) == expected);
    }
}
