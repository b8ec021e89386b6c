/*
 * Turns stored pixels into a target's rows in one pass: the target first picks a component count
 * and provides the rows, then each file row is put in component order and, if the counts differ,
 * converted through a one-row buffer. Row y of the file lands in row y of the target, with no
 * flip.
 */
#include "textures/PlainPixels.h"

#include <cstring>
#include <vector>

#include "textures/DecodeTarget.h"
#include "textures/PixelConversion.h"
#include "textures/TextureTarget.h"

namespace {

// Bytes already in the order of the format's own components need no rearranging.
bool storedAsPixels(const DdsFormat& format, int components) {
    return format.blockBytes == components && format.source[0] == 0 &&
           (components < 3 || (format.source[1] == 1 && format.source[2] == 2)) &&
           (components < 4 || format.source[3] == 3);
}

void rearrangeRow(const DdsFormat& format, int components, int width, const uint8_t* in,
                  uint8_t* out) {
    if (storedAsPixels(format, components)) {
        std::memcpy(out, in, std::size_t(width) * std::size_t(components));
        return;
    }
    for (int x = 0; x < width; ++x, in += format.blockBytes) {
        for (int c = 0; c < components; ++c) {
            // With source {2, 1, 0}, file bytes 10 20 30 come out as 30 20 10; a negative source
            // marks a component the file lacks, which reads as 0.
            const int source = format.source[c];
            *out++ = source < 0 ? 0 : in[source];
        }
    }
}

}  // namespace

bool decodePlainPixels(const DdsFormat& format, int components, int width, int height,
                       const uint8_t* rows, int64_t rowPitch, DecodeTarget& target) {
    PlainLayout layout;
    layout.width = width;
    layout.height = height;
    layout.components = target.componentsFor(components, components);
    // The format's own GL format describes its own component count, so a converted layout carries
    // 0 instead.
    layout.glFormat = layout.components == components ? format.glFormat : 0;
    PixelRows out;
    if (!target.claim(layout, &out) || out.base == nullptr) {
        return false;
    }
    const bool converts = layout.components != components;
    // One row, reused for the whole image, because convertPixels needs its input and output apart;
    // it stays empty when nothing converts.
    std::vector<uint8_t> own(converts ? std::size_t(width) * std::size_t(components) : 0);
    // Stepping by rowPitch rather than by the bytes read skips any padding at a row's end.
    for (int y = 0; y < height; ++y, rows += rowPitch) {
        if (!converts) {
            rearrangeRow(format, components, width, rows, out.row(y));
            continue;
        }
        rearrangeRow(format, components, width, rows, own.data());
        convertPixels(own.data(), components, out.row(y), layout.components,
                      static_cast<std::size_t>(width));
    }
    return true;
}

std::unique_ptr<Texture> makePlainTexture(const DdsFormat& format, int components, int width,
                                          int height, const uint8_t* rows, int64_t rowPitch) {
    TextureTarget target(loaderComponents, TextureTarget::Use::loader);
    if (!decodePlainPixels(format, components, width, height, rows, rowPitch, target)) {
        return nullptr;
    }
    return target.take();
}
