#pragma once

#include "embers/Bytes.h"
#include "embers/Error.h"

// The whole of a file on disk, or why it cannot be read ("NAME: no such file", "NAME: is a
// directory").
embers::Result<embers::Bytes> readWholeFile(const char* path);
