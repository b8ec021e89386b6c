#pragma once

#include <string>

#include "textures/Texture.h"

// KTX 1.1 and KTX 2.0 files, told apart by their identifier. Block formats (BC1 to BC7) give a
// CompressedTexture with every stored level; 8-bit formats a plain Texture of the top level. KTX
// 2.0 levels may be supercompressed with Zstandard or ZLIB. Rows and blocks stay in file order
// whatever KTXorientation says, so texture row 0 is the file's first row, as for DDS.
class KtxLoader : public TextureLoader {
  public:
    // Null, with a reason, for a cube map: those are read by loadCubemap.
    Texture* load(FileData* file) override;

    // Reads the six faces of a cube-map file in the order +X, -X, +Y, -Y, +Z, -Z. Gives false,
    // leaving faces untouched, when the file is not a cube map this loader can read. The caller
    // owns the faces.
    bool loadCubemap(FileData* file, Texture* faces[6]);
};

// What embers-inspect tells of a KTX file beyond its texture.
struct KtxDescription {
    std::string container;         // "KTX 1.1" or "KTX 2.0"
    std::string format;            // the Vulkan name, "VK_FORMAT_BC7_UNORM_BLOCK"
    std::string supercompression;  // "none", "Zstandard" or "ZLIB"
    std::string orientation;       // KTXorientation's value, "" when the file has none
    int faces;
};

// Whether the file starts with the identifier of KTX 1.1 or KTX 2.0.
bool isKtxFile(const FileData& file);

// Reads the headers of a KTX file, as load does before it reads any level; false, with a reason,
// for a file load refuses there.
bool describeKtxFile(const FileData& file, KtxDescription* description);
