#pragma once

class Texture;
class TextureLoader;

// Makes extension -> loader the registry's entry and gives true, or gives false (the loader stays
// the caller's) when the extension is 128 characters or longer or already has a loader. The
// extension is matched without its dot and without regard to ASCII case.
bool registerTextureLoader(const char* extension, TextureLoader* loader);

// Registers the framework's own loaders on its first call; later calls do nothing. A loader that an
// application registered earlier for the same extension keeps it.
void registerBuiltinTextureLoaders();

// Reads fileName through loadResource and decodes it with the loader of its extension (the text
// after the last '.'). Gives a new texture the caller deletes, or null; failures to read or decode
// are reported on standard error.
Texture* loadTextureImage(const char* fileName);
