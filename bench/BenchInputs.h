#pragma once

#include <cstddef>
#include <string>

// The names and sizes of the inputs in the folder scripts/bench fills (embers-bench-inputs and
// make_pillow_inputs.py write them; the benchmark programs read them).

constexpr int pictureSize = 2048;
constexpr const char* rawPicture = "picture.rgba";
constexpr const char* rle8BitmapFile = "rle8.bmp";
constexpr const char* dxt5SurfaceFile = "dxt5.dds";
constexpr const char* bc7SurfaceFile = "bc7.ktx2";
constexpr const char* bc7ZstdSurfaceFile = "bc7-zstd.ktx2";
// Written by Pillow from the raw picture.
constexpr const char* bitmap24 = "rgb24.bmp";
constexpr const char* targaRle32 = "rle32.tga";
constexpr const char* jpeg = "q90.jpg";
constexpr const char* png = "rgba.png";
// The photographic picture, and each image file above but the GPU surfaces made from it too,
// under the same name with this prefix.
constexpr const char* rawPhoto = "photo.rgba";
inline std::string photoInput(const char* name) {
    return std::string("photo-") + name;
}

constexpr int readAllMembers = 10000;
constexpr int fewMembers = 100;
constexpr int manyMembers = 100000;
inline std::string zipArchiveName(int members) {
    return "members-" + std::to_string(members) + ".zip";
}

// One stored member of 100 MiB, streamed through a reader.
constexpr const char* storedZipArchive = "stored-100mib.zip";
constexpr const char* storedZipMember = "large.bin";
constexpr size_t storedZipMemberSize = size_t{100} << 20;

constexpr const char* rarMemberFile = "member.bin";
constexpr size_t rarMemberSize = 20u << 20;

// The RAR read-all case: members written as files under rarReadAllFolder and listed in
// rarReadAllList; scripts/bench packs them plain and solid with embers-make-rar.
constexpr int rarReadAllMembers = 10000;
constexpr const char* rarReadAllFolder = "rar-read-all";
constexpr const char* rarReadAllList = "rar-read-all.list";
constexpr const char* rarPlainArchive = "rar-read-all-plain.rar";
constexpr const char* rarSolidArchive = "rar-read-all-solid.rar";
// The RAR long solid stream: a crafted archive of 1.4 MB whose 8,192 members of 256 KiB are all
// zeros, read backwards against archive order; its list gives each member the one file of zeros.
constexpr int rarLongSolidMembers = 8192;
constexpr uint32_t rarLongSolidMemberSize = 256u << 10;
constexpr const char* rarLongSolidArchive = "rar-long-solid.rar";
constexpr const char* rarLongSolidList = "rar-long-solid.list";
constexpr const char* rarLongSolidMember = "rar-long-solid-member.bin";
// The RAR lookup case: archives of 100 and 100,000 one-line members.
constexpr const char* rarLookupLine = "rar-line.txt";
inline std::string rarLookupList(int members) {
    return "rar-lookup-" + std::to_string(members) + ".list";
}
inline std::string rarLookupArchive(int members) {
    return "rar-lookup-" + std::to_string(members) + ".rar";
}

// The texture pack (bench/TexturePack.h): embers-bench-pack writes its textures under packFolder
// and their list, NAME=PATH lines with PATH relative to the inputs folder, to packList;
// bench/texture_pack.py packs them into the archives the pack's cases read.
constexpr const char* packFolder = "pack";
constexpr const char* packList = "pack.list";
