#pragma once

#include <string>

#include "embers/Error.h"
#include "resources/Errors.h"

// What one call of the embers:: API does with the thread's reason, which the format readers set
// as the framework's functions do: it leaves the reason as it found it, and hands a reader's
// failure back as an Error instead.
class ReasonScope {
  public:
    ReasonScope();
    ~ReasonScope();
    ReasonScope(const ReasonScope&) = delete;
    ReasonScope& operator=(const ReasonScope&) = delete;

    // The failure the readers recorded since the scope began, with its code. A reason recorded
    // without a code of its own counts as damaged data; no reason at all as a failure to allocate,
    // the one way a reader fails without saying why, told for name.
    embers::Error failure(const std::string& name) const;

  private:
    ReasonCheckpoint before;
    ReasonCheckpoint seeded;
};
