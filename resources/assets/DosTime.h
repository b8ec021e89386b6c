#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace embers::assets {

// A DOS date and time as ZIP and RAR 2.x headers keep them, in seconds since 1970. They carry no
// zone: taken as UTC. None for the zero that packers write when they know no time.
inline std::optional<int64_t> dosTime(uint16_t time, uint16_t date) {
    if (date == 0) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 0xF) - 1;
    fields.tm_mday = date & 0x1F;
    fields.tm_hour = time >> 11;
    fields.tm_min = (time >> 5) & 0x3F;
    fields.tm_sec = (time & 0x1F) * 2;
    return static_cast<int64_t>(timegm(&fields));
}

}  // namespace embers::assets
