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

// Grey files are widened to RGB, and an opaque alpha added, by libjpeg-turbo's colour converter,
// which the IJG library lacks.
#ifndef LIBJPEG_TURBO_VERSION
#error "JpegLoader needs libjpeg-turbo"
#endif

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/PixelAllocation.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"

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
    // Whether libjpeg's warning goes to the log sink too.
    bool logsWarnings;
    // The one warning libjpeg's standard handling passes on (the first of a decode).
    std::string firstWarning;
};

// Everything the decode owns lives here, outside the frame that calls setjmp, so that a jump back
// neither skips a destructor nor sees a local changed after the jump point was set.
struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::vector<JSAMPROW> rows;
    // One grey scanline, for a decode to grey and alpha, which libjpeg cannot give.
    std::vector<JSAMPLE> greyRow;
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

// The warning libjpeg's standard handling prints (the first of a decode), through the log sink
// for the framework's loader; the decode's result tells it too.
void keepLibraryMessage(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    if (errorManager(info)->logsWarnings) {
        logMessage(LogStream::error, "%s\n", message);
    }
    errorManager(info)->firstWarning = message;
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

void installMemorySource(JpegDecode& decode, const FileData& file) {
    jpeg_source_mgr& source = decode.source;
    source.next_input_byte = file.pointerAt(0);
    source.bytes_in_buffer = static_cast<size_t>(file.getLength());
    source.init_source = sourceDoesNothing;
    source.fill_input_buffer = supplyEndOfImage;
    source.skip_input_data = skipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = sourceDoesNothing;
    decode.info.src = &source;
}

// Reads the headers, with the memory source and the scan limit in place.
void readHeader(JpegDecode& decode, const FileData& file) {
    jpeg_decompress_struct& info = decode.info;
    jpeg_create_decompress(&info);
    installMemorySource(decode, file);
    decode.progress.progress_monitor = refuseTooManyScans;
    info.progress = &decode.progress;
    jpeg_read_header(&info, TRUE);
}

// Grey files are grey; colour ones, YCbCr or RGB, are RGB. CMYK and YCCK ones have no RGB form
// libjpeg-turbo gives.
int ownComponents(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
}

// What libjpeg-turbo's colour converter writes for each component count: it widens grey to RGB
// and adds an opaque alpha itself, and gives the luma of colour files as grey. Grey and alpha is
// grey, widened by the decoder row by row.
J_COLOR_SPACE outputSpace(int components) {
    switch (components) {
        case 1:
        case 2:
            return JCS_GRAYSCALE;
        case 3:
            return JCS_RGB;
        default:
            return JCS_EXT_RGBA;
    }
}

// Points scanline k, counted from the top of the picture, at row height - 1 - k.
void pointRows(JpegDecode& decode, const PixelRows& rows) {
    const JDIMENSION height = decode.info.output_height;
    decode.rows.resize(height);
    for (JDIMENSION k = 0; k < height; ++k) {
        decode.rows[k] = rows.row(static_cast<int>(height - 1 - k));
    }
}

bool readScanlines(JpegDecode& decode, int components) {
    jpeg_decompress_struct& info = decode.info;
    const bool widen = components == 2;
    if (widen) {
        decode.greyRow.resize(info.output_width);
    }
    while (info.output_scanline < info.output_height) {
        const JDIMENSION done = info.output_scanline;
        JSAMPROW grey = decode.greyRow.data();
        JSAMPARRAY into = widen ? &grey : decode.rows.data() + done;
        if (jpeg_read_scanlines(&info, into, widen ? 1 : info.output_height - done) == 0) {
            setLastError(embers::ErrorCode::damaged, "%s: no scanline after row %u",
                         decode.error.fileName, done);
            return false;
        }
        if (widen) {
            convertPixels(grey, 1, decode.rows[done], 2, info.output_width);
        }
    }
    return true;
}

// Runs under the return point: it may be left by a jump at any libjpeg call, so it keeps nothing
// of its own that needs destroying.
bool decodeImage(JpegDecode& decode, const FileData& file, DecodeTarget& target) {
    jpeg_decompress_struct& info = decode.info;
    readHeader(decode, file);
    const int components = target.componentsFor(ownComponents(info), 3);
    info.out_color_space = outputSpace(components);
    jpeg_calc_output_dimensions(&info);
    // The size check comes before decompression starts: a progressive file makes libjpeg allocate
    // coefficients for the whole image there, gigabytes for a few bytes that lie about the size.
    PlainLayout layout;
    layout.width = static_cast<int>(info.output_width);
    layout.height = static_cast<int>(info.output_height);
    layout.components = components;
    // Every row is written by libjpeg before the decode ends.
    PixelRows rows;
    if (!target.claim(layout, &rows) || rows.base == nullptr) {
        setLastError(pixelAllocationFailure(layout.width, layout.height, components),
                     "%s: JPEG of %d x %d pixels exceeds the texture size limit or memory",
                     decode.error.fileName, layout.width, layout.height);
        return false;
    }
    jpeg_start_decompress(&info);
    // libjpeg writes output_width x output_components samples per scanline, which the rows must
    // hold.
    const int written = components == 2 ? 1 : components;
    if (info.output_components != written) {
        setLastError(embers::ErrorCode::unsupported, "%s: JPEG decodes to %d components, not %d",
                     decode.error.fileName, info.output_components, written);
        return false;
    }
    pointRows(decode, rows);
    if (!readScanlines(decode, components)) {
        return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool describeImage(JpegDecode& decode, const FileData& file, embers::ImageInfo* description) {
    readHeader(decode, file);
    const jpeg_decompress_struct& info = decode.info;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: CMYK and YCCK JPEG files are not supported", decode.error.fileName);
        return false;
    }
    description->format = embers::ImageFormat::jpeg;
    description->width = info.image_width;
    description->height = info.image_height;
    description->components = ownComponents(info);
    description->glFormat = describedGlFormat(description->components);
    return true;
}

// Calls step(decode) with the return point set; false when libjpeg failed or the step did.
template <typename Step>
bool underReturnPoint(JpegDecode& decode, const Step& step) {
    if (setjmp(decode.error.returnPoint) != 0) {
        return false;
    }
    return step(decode);
}

// Sets the decode up, runs step under the return point and releases libjpeg's memory.
template <typename Step>
bool runJpeg(const FileData& file, bool logsWarnings, const Step& step, JpegDecode& decode) {
    const std::string name = reasonName(file);
    // A failed file read leaves a negative length; there is nothing to hand to libjpeg.
    if (file.getLength() < 1) {
        setLastError(file.getLength() < 0 ? embers::ErrorCode::io : embers::ErrorCode::truncated,
                     "%s: no JPEG data", name.c_str());
        return false;
    }
    decode.info.err = jpeg_std_error(&decode.error.standard);
    decode.error.standard.error_exit = failWithLibraryMessage;
    decode.error.standard.output_message = keepLibraryMessage;
    decode.error.fileName = name.c_str();
    decode.error.logsWarnings = logsWarnings;
    const bool done = underReturnPoint(decode, step);
    jpeg_destroy_decompress(&decode.info);
    return done;
}

// What the result tells of a decode that completed but not cleanly.
void warnOfFaults(const JpegDecode& decode, const std::string& name, DecodeTarget& target) {
    if (decode.error.dataEnded) {
        target.warn(name +
                    ": truncated: the data ends before its end-of-image marker, and any scanline "
                    "past its end is made up");
    }
    const long warnings = decode.error.standard.num_warnings;
    if (warnings > 0) {
        std::string text = name + ": " + decode.error.firstWarning;
        if (warnings > 1) {
            text += " (and " + std::to_string(warnings - 1) + " more warnings)";
        }
        target.warn(text);
    }
}

}  // namespace

bool decodeJpeg(const FileData& file, DecodeTarget& target) {
    JpegDecode decode{};
    const bool decoded = runJpeg(
        file, target.logsWarnings(),
        [&file, &target](JpegDecode& d) { return decodeImage(d, file, target); }, decode);
    if (decoded) {
        warnOfFaults(decode, reasonName(file), target);
    }
    return decoded;
}

bool describeJpeg(const FileData& file, embers::ImageInfo* info) {
    JpegDecode decode{};
    return runJpeg(
        file, false, [&file, info](JpegDecode& d) { return describeImage(d, file, info); }, decode);
}

Texture* JpegLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    return decodeJpeg(*file, target) ? target.take().release() : nullptr;
}
