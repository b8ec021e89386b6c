#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>

// The CRC-32 that ZIP and RAR keep (polynomial 0xEDB88320). Pass the CRC of the bytes before to
// go on over more; 0 starts afresh. libdeflate's runs several times faster than zlib's on large
// members (it folds with carry-less multiplies), which shows in a member of tens of megabytes.
inline uint32_t crc32Of(const void* bytes, size_t size, uint32_t crcBefore = 0) {
    return libdeflate_crc32(crcBefore, bytes, size);
}
