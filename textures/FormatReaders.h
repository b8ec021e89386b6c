#pragma once

// The readers behind each format's loader, which TextureLoader::load and the embers:: image API
// share. A decode puts its pixels where the target says, in the component count the target asks
// for, converting each row as it is decoded; it gives false, with a reason naming the file, when
// the file cannot be decoded. A description reads the headers alone and fills what the decode
// would give with the target asking for the file's own components.

#include <memory>

#include "embers/Image.h"

class DecodeTarget;
class FileData;
class Texture;

bool decodeBmp(const FileData& file, DecodeTarget& target);
bool decodeTga(const FileData& file, DecodeTarget& target);
bool decodeJpeg(const FileData& file, DecodeTarget& target);
bool decodePng(const FileData& file, DecodeTarget& target);
// The read position moves; block data goes to the target whole.
bool decodeDds(FileData& file, DecodeTarget& target);
// The faces of a DDS cube map as DdsLoader::loadCubemap gives them, in their own components: a
// target asking for others refuses. Short data completed with zeros is told to the target.
bool decodeDdsCubeMap(FileData& file, std::unique_ptr<Texture> faces[6], DecodeTarget& target);
// KTX 1.1 and 2.0: a cube map's faces only through decodeKtxCubeMap, in their own components.
bool decodeKtx(const FileData& file, DecodeTarget& target);
bool decodeKtxCubeMap(const FileData& file, std::unique_ptr<Texture> faces[6],
                      DecodeTarget& target);

bool describeBmp(const FileData& file, embers::ImageInfo* info);
bool describeTga(const FileData& file, embers::ImageInfo* info);
bool describeJpeg(const FileData& file, embers::ImageInfo* info);
bool describePng(const FileData& file, embers::ImageInfo* info);
bool describeDds(FileData& file, embers::ImageInfo* info);
bool describeKtx(const FileData& file, embers::ImageInfo* info);
