#pragma once

#include "textures/Texture.h"

// DirectDraw Surface files: DXT1/DXT3/DXT5 blocks kept as stored (with their mip levels), and
// uncompressed 24/32-bit, 8-bit single-channel and 16-bit images decoded to plain textures. Rows
// stay in file order, so texture row 0 is the file's first row.
class DdsLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override;

    // Reads the faces of a cube-map file in the order +X, -X, +Y, -Y, +Z, -Z: a new texture for
    // each face the file holds, null for each one it lacks. Gives false, leaving faces untouched,
    // when the file is not a cube map this loader can read. The caller owns the faces.
    bool loadCubemap(FileData* file, Texture* faces[6]);
};
