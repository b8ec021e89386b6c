/*
 * Decodes an image straight into the caller's rows. The headers are read first and the request is
 * checked against them; only then does the reader run, writing through a CallerMemoryTarget that
 * can still refuse. The result starts from the headers' description and takes its components and
 * GL format from what the decoder claimed.
 */
#include <string>

#include "embers/Image.h"
#include "textures/CallerMemoryTarget.h"
#include "textures/ImageFormats.h"
#include "textures/ImageSource.h"
#include "textures/LentFileData.h"
#include "textures/ReasonScope.h"
#include "textures/TextureTarget.h"

namespace embers {

namespace {

Error refusal(ErrorCode code, const std::string& name, const std::string& why) {
    return Error{code, name + ": " + why};
}

// Why the image cannot go to the destination as asked, or an Error of code none when it can.
Error fitRefusal(const ImageInfo& info, int components, void* destination, size_t destinationBytes,
                 size_t rowStride, const std::string& name) {
    if (info.compressed) {
        return refusal(ErrorCode::unsupported, name,
                       "block-compressed data has no plain rows to decode into");
    }
    if (info.faces > 1) {
        return refusal(ErrorCode::unsupported, name,
                       "a cube map has six faces, which decodeImage gives");
    }
    // For 5 pixels of RGB a row is 15 bytes: a stride of 16 passes, 12 is refused.
    const size_t rowBytes = static_cast<size_t>(info.width) * components;
    if (rowStride < rowBytes) {
        return refusal(ErrorCode::invalidArgument, name,
                       "a row stride of " + std::to_string(rowStride) + " bytes is less than the " +
                           std::to_string(rowBytes) + " bytes of a row");
    }
    size_t bytes = 0;
    // The byte count is compared only once stridedBytes has succeeded; its failure refuses too.
    if (!stridedBytes(info.height, rowBytes, rowStride, &bytes) || bytes > destinationBytes) {
        return refusal(ErrorCode::invalidArgument, name,
                       std::to_string(info.width) + " x " + std::to_string(info.height) +
                           " pixels of " + std::to_string(components) +
                           " components at a stride of " + std::to_string(rowStride) +
                           " bytes do not fit the " + std::to_string(destinationBytes) +
                           " bytes given");
    }
    // Null is accepted when there is nothing to write. Null with a size of 0 for a real image has
    // already failed the size check above.
    if (destination == nullptr && bytes > 0) {
        return refusal(ErrorCode::invalidArgument, name, "no destination given");
    }
    return Error{};
}

}  // namespace

Result<DecodedInto> decodeImageInto(ByteView bytes, void* destination, size_t destinationBytes,
                                    size_t rowStride, int components, std::string_view nameHint) {
    // Also the check on components: imageInfo below looks the format up with 0, so it would not
    // notice a 5.
    const Result<const ImageFormatEntry*> found = findImageFormat(bytes, nameHint, components);
    if (!found) {
        return found.error();
    }
    const std::string name = imageReasonName(nameHint);
    // The headers say first whether the image fits, so that nothing is written when it does not.
    const Result<ImageInfo> described = imageInfo(bytes, nameHint);
    if (!described) {
        return described.error();
    }
    // The fit depends on the count really written: 100 grey pixels a row take 100 bytes for
    // components 0, 400 for 4.
    const int wanted = components != 0 ? components : described->components;
    const Error misfit =
        fitRefusal(*described, wanted, destination, destinationBytes, rowStride, name);
    if (misfit.code != ErrorCode::none) {
        return misfit;
    }
    LentFileData lent(bytes, nameHint);
    const ReasonScope reasons;
    CallerMemoryTarget target(components, destination, destinationBytes, rowStride);
    if (!(*found)->decode(lent.file(), target)) {
        // Asked before the reader's reason, which may blame something else: decodeJpeg puts a
        // refused claim down to the texture size limit or memory.
        if (target.refused()) {
            return refusal(ErrorCode::invalidArgument, name,
                           "the decoded image does not fit the destination");
        }
        return reasons.failure(name);
    }
    DecodedInto result;
    result.info = *described;
    // The headers give the file's own count; a grey file decoded to 4 must say 4.
    result.info.components = target.claimed().components;
    result.info.glFormat = target.claimed().glFormat != 0
                               ? target.claimed().glFormat
                               : describedGlFormat(target.claimed().components);
    result.warning = target.warnings();
    return result;
}

}  // namespace embers
