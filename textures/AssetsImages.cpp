#include "embers/Assets.h"
#include "embers/Image.h"

namespace embers {

// In embers::images, beside the decoders, so that a program of the resource layer alone links no
// image library.
Result<Image> Assets::loadImage(std::string_view name, int components) const {
    const Result<Bytes> bytes = read(name);
    if (!bytes) {
        return bytes.error();
    }
    return decodeImage(*bytes, name, components);
}

}  // namespace embers
