// The window's two ways of letting bytes by that the 2.9 method needs: a match that runs past
// the member's end, and a block held back until a filter has replaced it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
    rar::Window window;
    window.reset();
    rar::OutputBuffer out(16);
    window.beginMember(16, &out);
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

TEST(RarWindow, AHoldNeverReleasedLeavesTheMemberShort) {
    rar::Window window;
    window.reset();
    rar::OutputBuffer out(8);
    window.beginMember(8, &out);
    window.holdFrom(5);
    putText(window, "01234567");
    window.endMember();
    EXPECT_EQ(bytesOf(out), "01234");
}

// Overlapping matches repeat the distance bytes before them; the copy doubles what it has copied
// rather than going byte by byte, so each distance must still come out as the byte-wise repeat,
// in matches longer than one copy step and across the ring's end.
TEST(RarWindow, OverlappingMatchesRepeatTheirPeriod) {
    for (uint32_t distance : {1u, 2u, 3u, 7u, 64u, 1000u, 40000u}) {
        SCOPED_TRACE(distance);
        rar::Window window;
        window.reset(uint64_t{1} << 20);
        std::string expected;
        for (uint32_t i = 0; i < distance; ++i) {
            expected += static_cast<char>('a' + i * 7 % 26);
        }
        // Enough matches to wrap the smallest ring a few times.
        const uint32_t length = 50000;
        const uint32_t matches = 24;
        rar::OutputBuffer out(distance + uint64_t{length} * matches);
        window.beginMember(distance + uint64_t{length} * matches, &out);
        putText(window, expected);
        for (uint32_t m = 0; m < matches; ++m) {
            ASSERT_TRUE(window.copy(distance, length));
            for (uint32_t i = 0; i < length; ++i) {
                expected += expected[expected.size() - distance];
            }
        }
        ASSERT_TRUE(window.endMember());
        EXPECT_TRUE(bytesOf(out) == expected);
    }
}
