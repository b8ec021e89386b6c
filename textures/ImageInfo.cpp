/*
 * Describes an image from its headers, decoding no pixels: the format is looked up as for a
 * decode, then its describe reader fills the rest.
 */
#include <string>

#include "embers/Image.h"
#include "textures/ImageFormats.h"
#include "textures/ImageSource.h"
#include "textures/LentFileData.h"
#include "textures/ReasonScope.h"

namespace embers {

Result<ImageInfo> imageInfo(ByteView bytes, std::string_view nameHint) {
    const Result<const ImageFormatEntry*> found = findImageFormat(bytes, nameHint, 0);
    if (!found) {
        return found.error();
    }
    LentFileData lent(bytes, nameHint);
    const ReasonScope reasons;
    ImageInfo info;
    // Set first; a reader may write it again, as describeJpeg does.
    info.format = (*found)->format;
    if (!(*found)->describe(lent.file(), &info)) {
        return reasons.failure(imageReasonName(nameHint));
    }
    return info;
}

}  // namespace embers
