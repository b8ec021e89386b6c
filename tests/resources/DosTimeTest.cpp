// The DOS dates and times of ZIP and RAR 2.x members against what the C library's timegm makes of
// the same fields: every date, in range or not, at times in range and past it.
#include "resources/assets/DosTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using embers::assets::dosTime;

namespace {

int64_t byTimegm(uint16_t time, uint16_t date) {
    std::tm fields{};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 0xF) - 1;
    fields.tm_mday = date & 0x1F;
    fields.tm_hour = time >> 11;
    fields.tm_min = (time >> 5) & 0x3F;
    fields.tm_sec = (time & 0x1F) * 2;
    return static_cast<int64_t>(timegm(&fields));
}

}  // namespace

TEST(DosTime, EveryDateGivesTheSecondTimegmGivesItsFields) {
    // Midnight, noon and a half, the last second of a day, and every field at its largest: hour
    // 31, minute 63, second 62.
    constexpr uint16_t times[] = {0, (12 << 11) | (30 << 5) | 15, (23 << 11) | (59 << 5) | 29,
                                  0xFFFF};
    for (const uint16_t time : times) {
        for (uint32_t date = 1; date <= 0xFFFF; ++date) {
            ASSERT_EQ(dosTime(time, static_cast<uint16_t>(date)),
                      byTimegm(time, static_cast<uint16_t>(date)))
                << "date " << date << ", time " << time;
        }
    }
    EXPECT_FALSE(dosTime(0x1234, 0).has_value());
}
