#pragma once

#include <vector>

#include "embers/Assets.h"

// Every entry of what an Assets holds, folders before what they hold, each folder's entries in
// byte order of their names: what test reads.
embers::Result<std::vector<embers::EntryInfo>> allEntries(const embers::Assets& assets);
