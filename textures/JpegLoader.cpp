#include "textures/JpegLoader.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

// Grey files are widened to RGB by libjpeg-turbo's colour converter, which the IJG library
// lacks.
#ifndef LIBJPEG_TURBO_VERSION
#error "JpegLoader needs libjpeg-turbo"
#endif

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/PixelAllocation.h"

namespace {

// libjpeg's own progressive scripts write at most 6 scans per component, 60 for its ten. Each scan
// is a pass over the whole image, so without a limit a small file repeating empty scans keeps the
// decode of a large image busy for minutes.
constexpr int maxScans = 100;

// libjpeg's standard error manager with the loader's return point in the same record, so that a
// fatal error comes back here instead of ending the process, its message becoming the reason.
struct JpegErrorManager {
    jpeg_error_mgr standard;
    jmp_buf returnPoint;
    const char* fileName;
    // Every byte of the file was consumed and the end of the image supplied in their place.
    bool dataEnded;
};

// Everything the decode owns lives here, outside the frame that calls setjmp, so that a jump back
// neither skips a destructor nor sees a local changed after the jump point was set.
struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::unique_ptr<Texture> texture;
    std::vector<JSAMPROW> rows;
};

JpegErrorManager* errorManager(j_common_ptr info) {
    return reinterpret_cast<JpegErrorManager*>(info->err);
}

void jumpToReturnPoint(j_common_ptr info) {
    longjmp(errorManager(info)->returnPoint, 1);
}

// The kind of libjpeg's fatal error. Once the bytes have run out, whatever libjpeg then
// stumbles on (a missing scan, "no image") is the end of the data.
embers::ErrorCode libraryErrorCode(const JpegErrorManager& error) {
    switch (error.standard.msg_code) {
        case JERR_NO_SOI:
            return embers::ErrorCode::notAnArchive;
        case JERR_OUT_OF_MEMORY:
            return embers::ErrorCode::outOfMemory;
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return embers::ErrorCode::limit;
        case JERR_ARITH_NOTIMPL:
        case JERR_BAD_PRECISION:
        case JERR_CCIR601_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_EMPTY_IMAGE:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED:
            return embers::ErrorCode::unsupported;
        case JERR_INPUT_EMPTY:
        case JERR_INPUT_EOF:
            return embers::ErrorCode::truncated;
        default:
            // "Unsupported marker type" too: no encoder writes such markers, damage does.
            return error.dataEnded ? embers::ErrorCode::truncated : embers::ErrorCode::damaged;
    }
}

void failWithLibraryMessage(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    const JpegErrorManager& error = *errorManager(info);
    setLastError(libraryErrorCode(error), "%s: %s", error.fileName, message);
    jumpToReturnPoint(info);
}

// The warning libjpeg's standard handling prints (the first of a decode), through the log sink.
void logLibraryMessage(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    logMessage(LogStream::error, "%s\n", message);
}

// libjpeg reports progress at least once per scan it reads; too many scans end the decode as a
// fatal error would.
void refuseTooManyScans(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maxScans) {
        setLastError(embers::ErrorCode::limit, "%s: more than %d scans",
                     errorManager(info)->fileName, maxScans);
        jumpToReturnPoint(info);
    }
}

void sourceDoesNothing(j_decompress_ptr) {}

// Only called once every byte is consumed: an end-of-image marker lets libjpeg finish a
// truncated file (with a warning) and deliver every scanline.
boolean supplyEndOfImage(j_decompress_ptr info) {
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    errorManager(reinterpret_cast<j_common_ptr>(info))->dataEnded = true;
    info->src->next_input_byte = endOfImage;
    info->src->bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* source = info->src;
    size_t skipped = source->bytes_in_buffer;
    if (static_cast<unsigned long>(count) < skipped) {
        skipped = static_cast<size_t>(count);
    }
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

void installMemorySource(JpegDecode& decode, const FileData* file) {
    jpeg_source_mgr& source = decode.source;
    source.next_input_byte = file->pointerAt(0);
    source.bytes_in_buffer = static_cast<size_t>(file->getLength());
    source.init_source = sourceDoesNothing;
    source.fill_input_buffer = supplyEndOfImage;
    source.skip_input_data = skipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = sourceDoesNothing;
    decode.info.src = &source;
}

// Runs under the return point: it may be left by a jump at any libjpeg call, so it keeps nothing
// of its own that needs destroying.
bool decodeImage(JpegDecode& decode, const FileData* file) {
    jpeg_decompress_struct& info = decode.info;
    jpeg_create_decompress(&info);
    installMemorySource(decode, file);
    decode.progress.progress_monitor = refuseTooManyScans;
    info.progress = &decode.progress;
    jpeg_read_header(&info, TRUE);
    // Grey files too: libjpeg-turbo widens a grey sample g to g, g, g itself, so every file
    // decodes straight into the texture's 3-byte pixels.
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    // The size check comes before decompression starts: a progressive file makes libjpeg allocate
    // coefficients for the whole image there, gigabytes for a few bytes that lie about the size.
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // Every row is written by libjpeg before the texture is handed out.
    decode.texture.reset(new Texture(width, height, 3, 1, Texture::Pixels::unwritten));
    if (decode.texture->getData() == nullptr) {
        setLastError(pixelAllocationFailure(width, height, 3),
                     "%s: JPEG of %d x %d pixels exceeds the texture size limit or memory",
                     decode.error.fileName, width, height);
        return false;
    }
    jpeg_start_decompress(&info);
    // libjpeg writes output_width x output_components samples per scanline; the texture's rows
    // hold width x 3.
    if (info.output_components != 3) {
        setLastError(embers::ErrorCode::unsupported, "%s: JPEG decodes to %d components, not RGB",
                     decode.error.fileName, info.output_components);
        return false;
    }
    // Scanline k, counted from the top of the picture, is the texture's row height - 1 - k.
    const size_t rowBytes = size_t(width) * 3;
    decode.rows.resize(info.output_height);
    for (JDIMENSION k = 0; k < info.output_height; ++k) {
        decode.rows[k] = decode.texture->getData() + rowBytes * (info.output_height - 1 - k);
    }
    while (info.output_scanline < info.output_height) {
        const JDIMENSION done = info.output_scanline;
        if (jpeg_read_scanlines(&info, decode.rows.data() + done, info.output_height - done) == 0) {
            setLastError(embers::ErrorCode::damaged, "%s: no scanline after row %u",
                         decode.error.fileName, done);
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool decodeUnderReturnPoint(JpegDecode& decode, const FileData* file) {
    if (setjmp(decode.error.returnPoint) != 0) {
        return false;
    }
    return decodeImage(decode, file);
}

}  // namespace

Texture* JpegLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    const std::string name = reasonName(*file);
    // A failed file read leaves a negative length; there is nothing to hand to libjpeg.
    if (file->getLength() < 1) {
        setLastError(file->getLength() < 0 ? embers::ErrorCode::io : embers::ErrorCode::truncated,
                     "%s: no JPEG data", name.c_str());
        return nullptr;
    }
    JpegDecode decode{};
    decode.info.err = jpeg_std_error(&decode.error.standard);
    decode.error.standard.error_exit = failWithLibraryMessage;
    decode.error.standard.output_message = logLibraryMessage;
    decode.error.fileName = name.c_str();
    const bool decoded = decodeUnderReturnPoint(decode, file);
    jpeg_destroy_decompress(&decode.info);
    return decoded ? decode.texture.release() : nullptr;
}
