#include "textures/KtxSupercompression.h"

#include <zlib.h>
#include <zstd.h>

namespace {

struct ZstdContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool inflateZstd(ZSTD_DCtx* context, const uint8_t* bytes, std::size_t size, uint8_t* out,
                 std::size_t outSize, std::string* fault) {
    const std::size_t made = ZSTD_decompressDCtx(context, out, outSize, bytes, size);
    if (ZSTD_isError(made) != 0) {
        *fault = std::string("does not decompress as Zstandard (") + ZSTD_getErrorName(made) + ")";
        return false;
    }
    if (made != outSize) {
        *fault =
            "decompresses to " + std::to_string(made) + " bytes, not " + std::to_string(outSize);
        return false;
    }
    return true;
}

// uncompress2 takes its sizes as uLong; levels are below maxTextureBytes, and the stored bytes
// below the file's int length, so both fit.
bool inflateZlib(const uint8_t* bytes, std::size_t size, uint8_t* out, std::size_t outSize,
                 std::string* fault) {
    uLongf made = static_cast<uLongf>(outSize);
    uLong used = static_cast<uLong>(size);
    const int status = uncompress2(out, &made, bytes, &used);
    if (status != Z_OK) {
        *fault = status == Z_BUF_ERROR ? "does not inflate to its uncompressedByteLength"
                                       : "does not inflate as a ZLIB stream";
        return false;
    }
    if (made != outSize || used != size) {
        *fault = "inflates to " + std::to_string(made) + " bytes from " + std::to_string(used) +
                 ", not to " + std::to_string(outSize) + " from " + std::to_string(size);
        return false;
    }
    return true;
}

}  // namespace

struct KtxInflater::Contexts {
    std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> zstd;
};

KtxInflater::KtxInflater() : contexts(new Contexts) {}

KtxInflater::~KtxInflater() = default;

bool isWholeZstdFrame(const uint8_t* bytes, std::size_t size, uint64_t contentBytes,
                      std::string* fault) {
    const std::size_t frame = ZSTD_findFrameCompressedSize(bytes, size);
    if (ZSTD_isError(frame) != 0) {
        *fault = std::string("is not a whole Zstandard frame (") + ZSTD_getErrorName(frame) + ")";
        return false;
    }
    if (frame != size) {
        *fault = "holds " + std::to_string(size - frame) + " bytes after its Zstandard frame";
        return false;
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(bytes, size);
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != contentBytes) {
        *fault = "is a Zstandard frame of " + std::to_string(declared) + " bytes, not " +
                 std::to_string(contentBytes);
        return false;
    }
    return true;
}

bool KtxInflater::inflate(KtxSupercompression scheme, const uint8_t* bytes, std::size_t size,
                          uint8_t* out, std::size_t outSize, std::string* fault) {
    if (scheme == KtxSupercompression::zlib) {
        return inflateZlib(bytes, size, out, outSize, fault);
    }
    if (!contexts->zstd) {
        contexts->zstd.reset(ZSTD_createDCtx());
        if (!contexts->zstd) {
            *fault = "cannot be decompressed: out of memory";
            return false;
        }
    }
    return inflateZstd(contexts->zstd.get(), bytes, size, out, outSize, fault);
}
