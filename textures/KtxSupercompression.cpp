#include "textures/KtxSupercompression.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace {

struct ZstdContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The frame was found whole before, so whatever stops it is in its contents.
bool inflateZstd(ZSTD_DCtx* context, const uint8_t* bytes, std::size_t size, uint8_t* out,
                 std::size_t outSize, KtxFault* fault) {
    const std::size_t made = ZSTD_decompressDCtx(context, out, outSize, bytes, size);
    if (ZSTD_isError(made) != 0) {
        fault->text =
            std::string("does not decompress as Zstandard (") + ZSTD_getErrorName(made) + ")";
        return false;
    }
    if (made != outSize) {
        fault->text =
            "decompresses to " + std::to_string(made) + " bytes, not " + std::to_string(outSize);
        return false;
    }
    return true;
}

// uncompress2 takes its sizes as uLong; levels are below maxTextureBytes, and the stored bytes
// below the file's int length, so both fit. Z_BUF_ERROR is a stream with more in it than the
// level's length; Z_DATA_ERROR a stream that is broken, or that ends early, having used every
// byte with room left for more.
bool inflateZlib(const uint8_t* bytes, std::size_t size, uint8_t* out, std::size_t outSize,
                 KtxFault* fault) {
    uLongf made = static_cast<uLongf>(outSize);
    uLong used = static_cast<uLong>(size);
    const int status = uncompress2(out, &made, bytes, &used);
    if (status == Z_MEM_ERROR) {
        *fault = {embers::ErrorCode::outOfMemory, "cannot be inflated: out of memory"};
        return false;
    }
    if (status == Z_DATA_ERROR && used == size && made < outSize) {
        *fault = {embers::ErrorCode::truncated,
                  "does not inflate: its ZLIB stream ends before the level does"};
        return false;
    }
    if (status != Z_OK) {
        fault->text = status == Z_BUF_ERROR ? "does not inflate to its uncompressedByteLength"
                                            : "does not inflate as a ZLIB stream";
        return false;
    }
    if (made != outSize || used != size) {
        fault->text = "inflates to " + std::to_string(made) + " bytes from " +
                      std::to_string(used) + ", not to " + std::to_string(outSize) + " from " +
                      std::to_string(size);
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

// A frame whose blocks run past the level's bytes is cut short; any other error is a frame that
// is broken.
bool isWholeZstdFrame(const uint8_t* bytes, std::size_t size, uint64_t contentBytes,
                      KtxFault* fault) {
    const std::size_t frame = ZSTD_findFrameCompressedSize(bytes, size);
    if (ZSTD_isError(frame) != 0) {
        const bool cut = ZSTD_getErrorCode(frame) == ZSTD_error_srcSize_wrong;
        *fault = {cut ? embers::ErrorCode::truncated : embers::ErrorCode::damaged,
                  std::string("is not a whole Zstandard frame (") + ZSTD_getErrorName(frame) + ")"};
        return false;
    }
    if (frame != size) {
        fault->text = "holds " + std::to_string(size - frame) + " bytes after its Zstandard frame";
        return false;
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(bytes, size);
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != contentBytes) {
        fault->text = "is a Zstandard frame of " + std::to_string(declared) + " bytes, not " +
                      std::to_string(contentBytes);
        return false;
    }
    return true;
}

bool KtxInflater::inflate(KtxSupercompression scheme, const uint8_t* bytes, std::size_t size,
                          uint8_t* out, std::size_t outSize, KtxFault* fault) {
    if (scheme == KtxSupercompression::zlib) {
        return inflateZlib(bytes, size, out, outSize, fault);
    }
    if (!contexts->zstd) {
        contexts->zstd.reset(ZSTD_createDCtx());
        if (!contexts->zstd) {
            *fault = {embers::ErrorCode::outOfMemory, "cannot be decompressed: out of memory"};
            return false;
        }
    }
    return inflateZstd(contexts->zstd.get(), bytes, size, out, outSize, fault);
}
