#pragma once

#include "textures/Texture.h"

// PNG files through libpng, read straight from the FileData's bytes. Grey and grey+alpha images
// give 1 component (the grey sample), RGB and palette images 3, RGBA images 4; row 0 is the
// bottom of the picture. Low bit depths are widened and 16-bit samples cut to their high byte by
// libpng's own transformations; palette transparency is not applied and an index beyond the
// palette gives black. Any libpng error gives null, with libpng's message on standard error.
class PngLoader : public TextureLoader {
  public:
    Texture* load(FileData* file) override;
};
