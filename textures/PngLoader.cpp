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
#include "textures/PixelAllocation.h"

namespace {

struct ReadSource {
    const uint8_t* next;
    size_t left;
    // Where the data ended, when it did: "in IDAT", "after the IHDR chunk".
    std::string truncation;
};

// What each colour type becomes once the transformations below have run: every sample one byte,
// grey+alpha reduced to its grey sample. libpng delivers a palette image as one index byte per
// pixel, which the loader looks up itself.
struct PixelForm {
    int colourType;
    int components;
    int bytesPerPixel;
};

constexpr PixelForm pixelForms[] = {
    {PNG_COLOR_TYPE_GRAY, 1, 1},      {PNG_COLOR_TYPE_RGB, 3, 3},
    {PNG_COLOR_TYPE_PALETTE, 3, 1},   {PNG_COLOR_TYPE_GRAY_ALPHA, 1, 1},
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
    std::unique_ptr<Texture> texture;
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
// palette indices unpacked), 16-bit samples cut to their high byte, the alpha of grey+alpha
// dropped. Palette lookups stay ours: libpng checks indices against PLTE, and warns of one beyond
// it, only in rows it has not expanded itself; and its expansion would apply tRNS.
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
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
}

// R, G, B for every index a byte can hold; those beyond PLTE stay black.
using PaletteTable = std::array<png_byte, 256 * 3>;

PaletteTable paletteTable(png_structp png, png_infop info) {
    PaletteTable table{};
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count && i < 256; ++i) {
            table[i * 3] = colours[i].red;
            table[i * 3 + 1] = colours[i].green;
            table[i * 3 + 2] = colours[i].blue;
        }
    }
    return table;
}

// The row holds width index bytes at its start; each becomes three colour bytes at or beyond its
// own position, so the row is rewritten from its end.
void lookUpIndices(png_bytep row, size_t width, const PaletteTable& table) {
    for (size_t x = width; x-- > 0;) {
        const png_byte* colour = &table[row[x] * 3];
        row[x * 3] = colour[0];
        row[x * 3 + 1] = colour[1];
        row[x * 3 + 2] = colour[2];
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
    requestEightBitSamples(png, bitDepth, form->colourType);
    png_read_update_info(png, decode.info);
    // libpng writes rowbytes into every texture row, which must hold them.
    if (png_get_rowbytes(png, decode.info) != size_t(width) * form->bytesPerPixel) {
        setLastError(embers::ErrorCode::damaged, "%s: PNG rows of %zu bytes do not hold %u pixels",
                     decode.fileName.c_str(), png_get_rowbytes(png, decode.info), width);
        return false;
    }
    decode.texture.reset(new Texture(static_cast<int>(width), static_cast<int>(height),
                                     form->components, 1, Texture::Pixels::unwritten));
    if (decode.texture->getData() == nullptr) {
        setLastError(pixelAllocationFailure(static_cast<int>(width), static_cast<int>(height),
                                            form->components),
                     "%s: PNG of %u x %u pixels exceeds the texture size limit or memory",
                     decode.fileName.c_str(), width, height);
        return false;
    }
    // PNG row i, counted from the top of the picture, is the texture's row height - 1 - i.
    const size_t textureRowBytes = size_t(width) * form->components;
    decode.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        decode.rows[i] = decode.texture->getData() + textureRowBytes * (height - 1 - i);
    }
    png_read_image(png, decode.rows.data());
    if (form->colourType == PNG_COLOR_TYPE_PALETTE) {
        const PaletteTable table = paletteTable(png, decode.info);
        for (png_bytep row : decode.rows) {
            lookUpIndices(row, width, table);
        }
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

// A decode that succeeds leaves no reason; its warnings are told as libpng's default handler
// tells them.
void logWarnings(const PngDecode& decode) {
    for (const std::string& warning : decode.warnings) {
        logMessage(LogStream::error, "libpng warning: %s\n", warning.c_str());
    }
}

bool decodeUnderReturnPoint(PngDecode& decode) {
    if (setjmp(png_jmpbuf(decode.png)) != 0) {
        return false;
    }
    return decodeImage(decode);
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

Texture* PngLoader::load(FileData* file) {
    if (file == nullptr) {
        return nullptr;
    }
    if (!hasPngSignature(file)) {
        setLastError(embers::ErrorCode::notAnArchive, "%s: not a PNG file (bad signature)",
                     reasonName(*file).c_str());
        return nullptr;
    }
    PngDecode decode;
    decode.fileName = reasonName(*file);
    decode.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, failWithLibraryMessage, keepWarning);
    if (decode.png == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: libpng cannot make a read record",
                     decode.fileName.c_str());
        return nullptr;
    }
    decode.info = png_create_info_struct(decode.png);
    decode.endInfo = png_create_info_struct(decode.png);
    if (decode.info == nullptr || decode.endInfo == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: libpng cannot make an info record",
                     decode.fileName.c_str());
        return nullptr;
    }
    decode.source.next = file->pointerAt(0);
    decode.source.left = static_cast<size_t>(file->getLength());
    if (!decodeUnderReturnPoint(decode)) {
        return nullptr;
    }
    logWarnings(decode);
    return decode.texture.release();
}
