#pragma once

#include "textures/Texture.h"

// JPEG files through libjpeg, read straight from the FileData's bytes: a 3-component texture
// whatever the file's component count (grey g gives g, g, g), row 0 the bottom of the picture.
// Fatal libjpeg errors (CMYK and YCCK files among them) give null; data that ends early is
// completed with an end-of-image marker and still gives a texture of the full size.
class JpegLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override;
};
