/*
 * Gives the loader tests in-memory files, reference pictures made by outside programs, and texture
 * bytes in a known row order. A reference comes from a shell command that runs Pillow or djpeg;
 * its output, a short text header and then raw samples, is parsed into a ReferenceImage. There ok
 * becomes true only when the byte count fits the declared size, and otherwise error says what went
 * wrong. The search for a Python with Pillow is made once and shared by pillowDecode and
 * runPillowProgram.
 */
#include "PngReference.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/TestFiles.h"

std::unique_ptr<FileData> fileDataFrom(const std::vector<uint8_t>& bytes) {
    // malloc(0) may give null; one spare byte keeps an empty file "ok".
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    // The length passed on leaves out the spare byte, so an empty vector gives a file of length 0.
    return std::unique_ptr<FileData>(new FileData(buffer, static_cast<int>(bytes.size())));
}

namespace {

// Single quotes keep the shell from expanding or splitting the text, which must not hold a single
// quote itself.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Debian's python3-pil belongs to the system interpreter, which a PATH python3 may not be.
const std::string& pillowPython() {
    // The static is filled on the first call and then kept, including the empty string that means
    // no candidate could import PIL.
    static const std::string python = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            std::string probe = std::string(candidate) + " -c 'import PIL' 2>/dev/null";
            if (runCommand(probe).status == 0) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return python;
}

// Reads "WIDTH HEIGHT COMPONENTS\n" and the pixel bytes that follow.
ReferenceImage parseHeaderedPixels(const CommandResult& run) {
    ReferenceImage image;
    if (run.status != 0) {
        image.error = "reference decoder failed with status " + std::to_string(run.status);
        return image;
    }
    size_t newline = run.output.find('\n');
    std::istringstream header(run.output.substr(0, newline));
    header >> image.width >> image.height >> image.components;
    image.pixels.assign(run.output.begin() + newline + 1, run.output.end());
    // Short and overlong output both fail: a header of "3 2 3" needs exactly 18 bytes. A header
    // with 0 components fits an empty body. The cast makes the product size_t instead of int.
    image.ok = image.pixels.size() == size_t(image.width) * image.height * image.components;
    if (!image.ok) {
        image.error = "reference output has " + std::to_string(image.pixels.size()) + " bytes";
    }
    return image;
}

// A binary PNM: magic, width, height and maximum value separated by single whitespace, then the
// samples.
ReferenceImage parsePnm(const std::string& pnm) {
    ReferenceImage image;
    std::istringstream in(pnm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Takes the one whitespace byte after the maximum value, so that tellg points at the first
    // sample. Skipping more would lose samples whose values happen to be whitespace codes.
    in.get();
    // P5 is grey and P6 is RGB; a maximum of 255 means one byte per sample. A header that cannot
    // be read leaves maxValue at 0 and ends here too.
    if ((magic != "P5" && magic != "P6") || maxValue != 255) {
        image.error = "unexpected PNM header " + magic;
        return image;
    }
    std::string samples = pnm.substr(static_cast<size_t>(in.tellg()));
    image.components = 3;
    if (magic == "P6") {
        image.pixels.assign(samples.begin(), samples.end());
    } else {
        // Grey 77 becomes 77, 77, 77, so callers can count on 3 components.
        for (char grey : samples) {
            image.pixels.insert(image.pixels.end(), 3, static_cast<uint8_t>(grey));
        }
    }
    image.ok = image.pixels.size() == size_t(image.width) * image.height * 3;
    if (!image.ok) {
        image.error = "djpeg output has " + std::to_string(image.pixels.size()) + " bytes";
    }
    return image;
}

}  // namespace

ReferenceImage pillowDecode(const std::string& path, const std::string& form) {
    if (pillowPython().empty()) {
        ReferenceImage missing;
        missing.error = "no python3 with Pillow (Debian's python3-pil)";
        return missing;
    }
    const std::string script = sourceDir() + "/tests/textures/png_pillow_decode.py";
    return parseHeaderedPixels(runCommand(pillowPython() + " " + quoted(script) + " " +
                                          quoted(path) + " " + quoted(form)));
}

bool runPillowProgram(const std::string& code) {
    if (pillowPython().empty()) {
        return false;
    }
    std::string escaped;
    for (char c : code) {
        // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
        // escaped quote and opens it again: it's becomes it'\''s.
        escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return runCommand(pillowPython() + " -c '" + escaped + "'").status == 0;
}

ReferenceImage djpegDecode(const std::string& path) {
    CommandResult run = runCommand("djpeg -pnm " + quoted(path) + " 2>/dev/null");
    // djpeg exits with 2 when libjpeg warned (a truncated file, junk before a marker).
    if (run.status != 0 && run.status != 2) {
        ReferenceImage failed;
        failed.error = "djpeg failed with status " + std::to_string(run.status);
        return failed;
    }
    // Output that came with warnings must still pass the byte count, so a picture with rows
    // missing is not ok.
    return parsePnm(run.output);
}

std::vector<uint8_t> rowsAsStored(const Texture& texture) {
    const size_t bytes =
        size_t(texture.getWidth()) * texture.getHeight() * texture.getNumComponents();
    return std::vector<uint8_t>(texture.getData(), texture.getData() + bytes);
}

std::vector<uint8_t> rowsTopFirst(const Texture& texture) {
    const size_t rowBytes = size_t(texture.getWidth()) * texture.getNumComponents();
    std::vector<uint8_t> rows;
    // With 2 rows of 6 bytes the offsets are 6, then 0. y is signed so that the loop can end at
    // -1.
    for (int y = texture.getHeight() - 1; y >= 0; --y) {
        const uint8_t* row = texture.getData() + rowBytes * y;
        rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
}
