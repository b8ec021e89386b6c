#pragma once

#include "textures/Texture.h"

// How a decoded image reaches the graphics library. The decoders know no GL: Texture::upload and
// CompressedTexture::upload hand their texture to the uploader installed here, which the full
// framework hands over (textures/gl/TextureUpload.h) from loadGlEntryPoints and from every texture
// creation function. Until then, and in a program that only decodes images, an upload gives false
// with a reason, uploading nothing.
struct TextureUploader {
    // Hands the pixels to the texture object bound to target (or the cube-map face it names).
    bool (*uploadPlain)(const Texture& texture, GLenum target, bool mipmap);
    // Hands the stored compressed levels over, as CompressedTexture::upload documents.
    bool (*uploadCompressed)(const CompressedTexture& texture, GLenum target, bool mipmap);
};

// Makes uploader the one every later upload goes through (null removes it), on any thread. The
// uploader is not copied: it must outlive every upload.
void installTextureUploader(const TextureUploader* uploader);

// The uploader installed, or null.
const TextureUploader* installedTextureUploader();
