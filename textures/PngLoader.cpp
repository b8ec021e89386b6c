#include "textures/PngLoader.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/AsciiCase.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DecodeTarget.h"
#include "textures/FormatReaders.h"
#include "textures/PixelAllocation.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"

namespace {

struct ReadSource {
    const uint8_t* next;
    size_t left;
    // Where the data ended, when it did: "in IDAT", "after the IHDR chunk".
    std::string truncation;
};

// The components of each colour type: what the file holds (a palette's colours are RGB), and what
// the framework's loader gives, which reduces grey and alpha to its grey sample. libpng delivers a
// palette image as one index byte per pixel, which the decoder looks up itself.
struct PixelForm {
    int colourType;
    int own;
    int loader;
};

constexpr PixelForm pixelForms[] = {
    {PNG_COLOR_TYPE_GRAY, 1, 1},      {PNG_COLOR_TYPE_RGB, 3, 3},
    {PNG_COLOR_TYPE_PALETTE, 3, 3},   {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 1},
    {PNG_COLOR_TYPE_RGB_ALPHA, 4, 4},
};

const PixelForm* findPixelForm(int colourType) {
    for (const PixelForm& form : pixelForms) {
        if (form.colourType == colourType) {
            return &form;
        }
    }
    return nullptr;
}

// Everything the decode owns lives here, outside the frame that calls setjmp, so that a jump back
// neither skips a destructor nor sees a local changed after the jump point was set.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    ReadSource source{};
    std::string fileName;
    // libpng's warnings, held until the end: a failed decode tells them in its reason, a
    // successful one through the log sink.
    std::vector<std::string> warnings;
    DecodeTarget* target = nullptr;
    std::vector<png_bytep> rows;

    PngDecode() = default;
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;
    ~PngDecode() { png_destroy_read_struct(&png, &info, &endInfo); }
};

std::string chunkName(png_uint_32 type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xFF);
        name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
    }
    return name;
}

// libpng tells what it was reading when the bytes ran out.
std::string truncationPlace(png_structp png) {
    const png_uint_32 state = png_get_io_state(png);
    const png_uint_32 chunk = png_get_io_chunk_type(png);
    if ((state & PNG_IO_SIGNATURE) != 0) {
        return "in the signature";
    }
    if ((state & PNG_IO_CHUNK_HDR) != 0) {
        return chunk == 0 ? "after the signature" : "after the " + chunkName(chunk) + " chunk";
    }
    return "in " + chunkName(chunk);
}

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    ReadSource* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (source->left < count) {
        source->truncation = truncationPlace(png);
        png_error(png, "Read error");
    }
    std::memcpy(out, source->next, count);
    source->next += count;
    source->left -= count;
}

// Asks libpng for one byte per sample: low bit depths widened (grey values scaled to 0..255,
// palette indices unpacked), 16-bit samples cut to their high byte. Palette lookups stay ours:
// libpng checks indices against PLTE, and warns of one beyond it, only in rows it has not expanded
// itself; and its expansion would apply tRNS.
void requestEightBitSamples(png_structp png, int bitDepth, int colourType) {
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            png_set_expand_gray_1_2_4_to_8(png);
        } else {
            png_set_packing(png);
        }
    }
    png_set_interlace_handling(png);
}

// libpng's fixed-point weight, in 100000ths, that it turns back into exactly weight / 256 of its
// 15-bit fractions (it rounds down).
constexpr png_fixed_point libpngWeight(int weight) {
    return (weight * 128 * 100000 + 32767) / 32768;
}

// Has libpng's row transformations turn the file's own components into the ones asked for as it
// unpacks each row: colour to grey by the shared weights, grey to colour, alpha dropped or added
// opaque.
void requestComponents(png_structp png, int own, int components) {
    if (own >= 3 && components <= 2) {
        png_set_rgb_to_gray_fixed(png, PNG_ERROR_ACTION_NONE, libpngWeight(greyRedWeight),
                                  libpngWeight(greyGreenWeight));
        // libpng weighs linear light when the file's gamma differs from its display's; the
        // weights apply to the stored samples, as they do for every other format.
        png_set_gamma_fixed(png, PNG_FP_1, PNG_FP_1);
    }
    if (own <= 2 && components >= 3) {
        png_set_gray_to_rgb(png);
    }
    const bool hasAlpha = own % 2 == 0;
    const bool wantsAlpha = components % 2 == 0;
    if (hasAlpha && !wantsAlpha) {
        png_set_strip_alpha(png);
    } else if (!hasAlpha && wantsAlpha) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
}

// Every index a byte can hold as the pixel it becomes (its first `components` bytes); those
// beyond PLTE stay black.
using PaletteTable = std::array<std::array<png_byte, 4>, 256>;

template <int components>
PaletteTable paletteTable(png_structp png, png_infop info) {
    PaletteTable table{};
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count && i < 256; ++i) {
            putPixel<components>(table[i].data(), colours[i].red, colours[i].green, colours[i].blue,
                                 255);
        }
    }
    return table;
}

// The row holds width index bytes at its start; each becomes `components` bytes at or beyond its
// own position, so the row is rewritten from its end.
template <int components>
void lookUpIndices(png_structp png, png_infop info, const std::vector<png_bytep>& rows,
                   size_t width) {
    const PaletteTable table = paletteTable<components>(png, info);
    for (png_bytep row : rows) {
        for (size_t x = width; x-- > 0;) {
            std::memcpy(row + x * components, table[row[x]].data(), components);
        }
    }
}

void lookUpIndices(png_structp png, png_infop info, const std::vector<png_bytep>& rows,
                   size_t width, int components) {
    switch (components) {
        case 1:
            lookUpIndices<1>(png, info, rows, width);
            break;
        case 2:
            lookUpIndices<2>(png, info, rows, width);
            break;
        case 3:
            lookUpIndices<3>(png, info, rows, width);
            break;
        default:
            lookUpIndices<4>(png, info, rows, width);
            break;
    }
}

// Runs under the return point: it may be left by a jump at any libpng call, so it keeps nothing
// of its own that needs destroying.
bool decodeImage(PngDecode& decode) {
    png_structp png = decode.png;
    png_set_read_fn(png, &decode.source, readFromMemory);
    png_read_info(png, decode.info);
    const png_uint_32 width = png_get_image_width(png, decode.info);
    const png_uint_32 height = png_get_image_height(png, decode.info);
    const int bitDepth = png_get_bit_depth(png, decode.info);
    const PixelForm* form = findPixelForm(png_get_color_type(png, decode.info));
    if (form == nullptr || width > INT_MAX || height > INT_MAX) {
        setLastError(form == nullptr ? embers::ErrorCode::unsupported : embers::ErrorCode::limit,
                     "%s: PNG of colour type %d, %u x %u pixels, is not supported",
                     decode.fileName.c_str(), png_get_color_type(png, decode.info), width, height);
        return false;
    }
    const int components = decode.target->componentsFor(form->own, form->loader);
    const bool palette = form->colourType == PNG_COLOR_TYPE_PALETTE;
    requestEightBitSamples(png, bitDepth, form->colourType);
    if (!palette) {
        requestComponents(png, form->own, components);
    }
    png_read_update_info(png, decode.info);
    // libpng writes rowbytes into every row, which must hold them: one index a pixel for a
    // palette, else the pixel itself.
    const size_t bytesPerPixel = palette ? 1 : static_cast<size_t>(components);
    if (png_get_rowbytes(png, decode.info) != size_t(width) * bytesPerPixel) {
        setLastError(embers::ErrorCode::damaged, "%s: PNG rows of %zu bytes do not hold %u pixels",
                     decode.fileName.c_str(), png_get_rowbytes(png, decode.info), width);
        return false;
    }
    PlainLayout layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.components = components;
    PixelRows rows;
    if (!decode.target->claim(layout, &rows) || rows.base == nullptr) {
        setLastError(pixelAllocationFailure(layout.width, layout.height, components),
                     "%s: PNG of %u x %u pixels exceeds the texture size limit or memory",
                     decode.fileName.c_str(), width, height);
        return false;
    }
    // PNG row i, counted from the top of the picture, is row height - 1 - i.
    decode.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        decode.rows[i] = rows.row(static_cast<int>(height - 1 - i));
    }
    png_read_image(png, decode.rows.data());
    if (palette) {
        lookUpIndices(png, decode.info, decode.rows, width, components);
    }
    png_read_end(png, decode.endInfo);
    return true;
}

// The words of libpng's messages, in lower case, that tell a kind of failure other than damage.
struct MessageKind {
    const char* words;
    embers::ErrorCode code;
};
constexpr MessageKind messageKinds[] = {
    {"crc error", embers::ErrorCode::checksum},
    // zlib's Adler-32 over the inflated image data.
    {"incorrect data check", embers::ErrorCode::checksum},
    // "Out of Memory", "Insufficient memory".
    {"memory", embers::ErrorCode::outOfMemory},
    {"exceeds user limit", embers::ErrorCode::limit},
    {"too large", embers::ErrorCode::limit},
};

embers::ErrorCode messageKind(const std::string& message) {
    const std::string lowered = asciiLowered(message);
    for (const MessageKind& kind : messageKinds) {
        if (lowered.find(kind.words) != std::string::npos) {
            return kind.code;
        }
    }
    return embers::ErrorCode::damaged;
}

// The fatal message's kind; where it only says the data is bad ("Invalid IHDR data"), a warning
// before it may tell that a bound was passed.
embers::ErrorCode libraryErrorCode(const PngDecode& decode, const char* message) {
    if (!decode.source.truncation.empty()) {
        return embers::ErrorCode::truncated;
    }
    const embers::ErrorCode code = messageKind(message);
    if (code != embers::ErrorCode::damaged) {
        return code;
    }
    for (const std::string& warning : decode.warnings) {
        if (messageKind(warning) == embers::ErrorCode::limit) {
            return embers::ErrorCode::limit;
        }
    }
    return code;
}

// libpng's fatal message, or where the data ended, becomes the reason; nothing is printed.
void recordFailure(const PngDecode& decode, const char* message) {
    std::string reason = decode.source.truncation.empty() ? std::string(message)
                                                          : "truncated " + decode.source.truncation;
    // libpng often warns of the detail before it fails in general terms ("Invalid IHDR data").
    for (const std::string& warning : decode.warnings) {
        reason += "; " + warning;
    }
    setLastError(libraryErrorCode(decode, message), "%s: %s", decode.fileName.c_str(),
                 reason.c_str());
}

// Keeps nothing that needs destroying across the jump.
void failWithLibraryMessage(png_structp png, png_const_charp message) {
    recordFailure(*static_cast<const PngDecode*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

void keepWarning(png_structp png, png_const_charp message) {
    static_cast<PngDecode*>(png_get_error_ptr(png))->warnings.emplace_back(message);
}

// A decode that succeeds leaves no reason; its warnings are in the result, and for the
// framework's loader told as libpng's default handler tells them.
void tellWarnings(const PngDecode& decode) {
    for (const std::string& warning : decode.warnings) {
        if (decode.target->logsWarnings()) {
            logMessage(LogStream::error, "libpng warning: %s\n", warning.c_str());
        }
        decode.target->warn(decode.fileName + ": " + warning);
    }
}

bool decodeUnderReturnPoint(PngDecode& decode) {
    if (setjmp(png_jmpbuf(decode.png)) != 0) {
        return false;
    }
    return decodeImage(decode);
}

// PNG's integers are big-endian.
uint32_t readBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool hasPngSignature(const FileData* file) {
    const uint8_t* bytes = file->pointerAt(0);
    if (bytes == nullptr) {
        return false;
    }
    // libpng compares no more than the bytes it is given, at most the 8 of the signature.
    const size_t compared = std::min(file->getLength(), 8);
    return png_sig_cmp(bytes, 0, compared) == 0;
}

}  // namespace

bool decodePng(const FileData& file, DecodeTarget& target) {
    if (!hasPngSignature(&file)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a PNG file (bad signature)",
                     reasonName(file).c_str());
        return false;
    }
    PngDecode decode;
    decode.fileName = reasonName(file);
    decode.target = &target;
    decode.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, failWithLibraryMessage, keepWarning);
    if (decode.png == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: libpng cannot make a read record",
                     decode.fileName.c_str());
        return false;
    }
    decode.info = png_create_info_struct(decode.png);
    decode.endInfo = png_create_info_struct(decode.png);
    if (decode.info == nullptr || decode.endInfo == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: libpng cannot make an info record",
                     decode.fileName.c_str());
        return false;
    }
    decode.source.next = file.pointerAt(0);
    decode.source.left = static_cast<size_t>(file.getLength());
    if (!decodeUnderReturnPoint(decode)) {
        return false;
    }
    tellWarnings(decode);
    return true;
}

bool describePng(const FileData& file, embers::ImageInfo* info) {
    const std::string name = reasonName(file);
    if (!hasPngSignature(&file)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a PNG file (bad signature)",
                     name.c_str());
        return false;
    }
    // The signature, then the IHDR chunk's length, type and first 10 bytes of data.
    constexpr int headerEnd = 8 + 8 + 10;
    const uint8_t* bytes = file.pointerAt(0);
    if (file.getLength() < headerEnd) {
        setLastError(embers::ErrorCode::truncated, "%s: truncated in the IHDR chunk", name.c_str());
        return false;
    }
    if (readBigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        setLastError(embers::ErrorCode::damaged, "%s: the first chunk is not a 13-byte IHDR",
                     name.c_str());
        return false;
    }
    const uint32_t width = readBigEndian32(bytes + 16);
    const uint32_t height = readBigEndian32(bytes + 20);
    const int bitDepth = bytes[24];
    const int colourType = bytes[25];
    const PixelForm* form = findPixelForm(colourType);
    const bool depthFits =
        bitDepth == 8 || bitDepth == 16 ||
        ((bitDepth == 1 || bitDepth == 2 || bitDepth == 4) &&
         (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE));
    if (form == nullptr || !depthFits || (colourType == PNG_COLOR_TYPE_PALETTE && bitDepth == 16) ||
        width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        setLastError(embers::ErrorCode::unsupported,
                     "%s: PNG of colour type %d, %d bits, %u x %u pixels, is not supported",
                     name.c_str(), colourType, bitDepth, width, height);
        return false;
    }
    info->format = embers::ImageFormat::png;
    info->width = width;
    info->height = height;
    info->components = form->own;
    info->glFormat = describedGlFormat(form->own);
    return true;
}

Texture* PngLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    return decodePng(*file, target) ? target.take().release() : nullptr;
}
