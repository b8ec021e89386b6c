#pragma once

// The supercompression schemes of KTX 2.0 levels that are read: Zstandard (libzstd) and ZLIB
// (zlib), each level compressed on its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "embers/Error.h"
#include "textures/KtxImage.h"

// Why a level's supercompressed bytes were refused: the kind, and words that follow "level N".
struct KtxFault {
    embers::ErrorCode code = embers::ErrorCode::damaged;
    std::string text;
};

// Whether bytes hold exactly one whole Zstandard frame whose declared content size, when it
// declares one, is contentBytes. Walks the frame's block headers alone, so that a cut or lying
// frame is refused before its output is allocated; fault says what was wrong.
bool isWholeZstdFrame(const uint8_t* bytes, std::size_t size, uint64_t contentBytes,
                      KtxFault* fault);

// Inflates the levels of one load, keeping a Zstandard context from one level to the next. One
// object serves one thread.
class KtxInflater {
  public:
    KtxInflater();
    ~KtxInflater();
    KtxInflater(const KtxInflater&) = delete;
    KtxInflater& operator=(const KtxInflater&) = delete;

    // Inflates size bytes into exactly outSize bytes at out; false, with fault saying why, when
    // the data does not inflate to exactly that many bytes.
    bool inflate(KtxSupercompression scheme, const uint8_t* bytes, std::size_t size, uint8_t* out,
                 std::size_t outSize, KtxFault* fault);

  private:
    struct Contexts;
    std::unique_ptr<Contexts> contexts;
};
