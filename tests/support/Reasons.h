#pragma once

#include <gtest/gtest.h>

#include <string>

#include "resources/Errors.h"

// A reason is checked for its key words, never as a whole sentence.
#define EXPECT_REASON_HAS(reason, words)                          \
    EXPECT_NE(std::string(reason).find(words), std::string::npos) \
        << "reason: \"" << (reason) << "\""

// Starts this thread's reason afresh, so a check after a call sees only what the call left.
inline void forgetReason() {
    setLastError(embers::ErrorCode::none, "(no reason recorded)");
}
