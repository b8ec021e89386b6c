#pragma once

#include <string_view>

#include "embers/Bytes.h"
#include "resources/FileData.h"

// Bytes a caller of the embers:: image API lends, read by the format readers as a FileData
// without being copied. A FileData frees the bytes it holds and never writes to them, so this one
// holds the caller's and lets go of them before it is destroyed. At most INT_MAX bytes.
class LentFileData {
  public:
    // name is what the readers' reasons call the bytes ("image data" when empty).
    LentFileData(embers::ByteView bytes, std::string_view name);
    ~LentFileData();
    LentFileData(const LentFileData&) = delete;
    LentFileData& operator=(const LentFileData&) = delete;

    FileData& file() { return lent; }

  private:
    FileData lent;
};
