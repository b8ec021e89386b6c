#pragma once

#include <string>

#include "embers/Error.h"

// Why a reader refuses a file or a member, in the words that follow its name in the reason ("is
// encrypted", "2-bit BMP is not supported"), and the kind of failure they tell. The checks that
// find it compose no reason themselves, so the caller words it once, with the name in front.
struct Refusal {
    embers::ErrorCode code = embers::ErrorCode::none;
    std::string words;

    // False for the default, which refuses nothing.
    bool refuses() const { return code != embers::ErrorCode::none; }
};
