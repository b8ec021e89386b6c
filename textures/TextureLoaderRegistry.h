#pragma once

class Texture;
class TextureLoader;

// Every function here may run on any number of threads at once, registrations included: a load
// finds the loaders registered before it or after it, never half of a registration. Texture
// upload, which calls GL, stays on the thread that owns the GL context.

// Makes extension -> loader the registry's entry and gives true, or gives false with a reason (the
// loader stays the caller's) when the extension is 128 characters or longer or already has a
// loader. The extension is matched without its dot and without regard to ASCII case.
bool registerTextureLoader(const char* extension, TextureLoader* loader);

// Registers the framework's own loaders on its first call; later calls do nothing. A loader that an
// application registered earlier for the same extension keeps it.
void registerBuiltinTextureLoaders();

// Reads fileName through loadResource and decodes it with the loader of its extension (the text
// after the last '.'); when that loader refuses the file, or the extension has none, and its first
// bytes are the signature of another registered format (PNG, JPEG, BMP, DDS, KTX 1.1, KTX 2.0),
// with that format's loader. Gives a new texture the caller deletes, or null, with the reason in
// getLastError; the "Cannot load" and "No loader for" messages go through logMessage.
Texture* loadTextureImage(const char* fileName);
