#pragma once

#include <cstdint>
#include <optional>

namespace embers::assets {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (month 1 to 12):
// counted in eras of 400 years, each 146,097 days long, with years taken from March, so that the
// leap day ends one.
inline int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A DOS date and time as ZIP and RAR 2.x headers keep them, in seconds since 1970. They carry no
// zone: taken as UTC. None for the zero that packers write when they know no time. Fields out of
// their range (month 0 or 13, day 0, hour 24, second 60) run on into the next, as timegm has them
// run, but without a call into the C library's time zone code for each member.
inline std::optional<int64_t> dosTime(uint16_t time, uint16_t date) {
    if (date == 0) {
        return std::nullopt;
    }
    const int64_t months = int64_t{(date >> 9) + 1980} * 12 + ((date >> 5) & 0xF) - 1;
    const int64_t days =
        daysFromCivil(months / 12, static_cast<int>(months % 12) + 1, 1) + (date & 0x1F) - 1;
    return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
}

}  // namespace embers::assets
