#pragma once

#include <memory>
#include <string>

#include "resources/assets/Mount.h"

class ByteSource;

namespace embers::assets {

// What path names as a mount: a folder, or an archive told apart by its bytes, whatever its name.
// The path may use "\" or "/" between folders, as the file layer's names do.
Result<std::shared_ptr<Mount>> openMount(const std::string& path, const MountOptions& options);

// An archive's bytes as a mount, told apart by content; name is what reasons call it. Bytes of
// no kind read are refused as no archive, whatever the options.
Result<std::shared_ptr<Mount>> openArchive(std::shared_ptr<const ByteSource> bytes,
                                           const std::string& name, const MountOptions& options);

}  // namespace embers::assets
