// embers-bench-inputs DIR: writes the inputs that scripts/bench measures and that Pillow cannot
// make: the two raw pictures (synthetic and photographic) the other image files are made from, the
// RLE8 bitmap of each, the DXT5 and BC7 surfaces, the ZIP archives (one of them a stored member of
// 100 MiB), the member the RAR case packs, the members and lists of the RAR read-all and lookup
// cases, and the long solid stream with its list. Everything comes from fixed seeds.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/InputWriters.h"
#include "bench/Pictures.h"
#include "bench/Prose.h"
#include "bench/RarInputs.h"
#include "bench/ZipArchives.h"
#include "tools/rar-writer/RarLongSolidStream.h"

namespace {

bool writeFile(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeFile(path, bytes.data(), bytes.size());
}

// Picture bytes first, then text: the kinds of data a game keeps in its archives.
std::vector<uint8_t> rarMember(const Picture& picture) {
    std::vector<uint8_t> member;
    member.reserve(rarMemberSize);
    for (size_t i = 0; i < picture.rgba.size() && member.size() < rarMemberSize / 2; i += 4) {
        member.insert(member.end(), &picture.rgba[i], &picture.rgba[i] + 3);
    }
    const std::string text = prose(rarMemberSize - member.size(), 7);
    member.insert(member.end(), text.begin(), text.end());
    return member;
}

bool writeRle8(const std::string& path, const Picture& picture) {
    return writeFile(
        path, rle8Bitmap(picture.width, picture.height, rgb332Indices(picture), rgb332Palette()));
}

bool writeLongSolidInputs(const std::string& dir) {
    const std::vector<uint8_t> archive =
        writeLongSolidStream(rarLongSolidMembers, rarLongSolidMemberSize);
    std::string lines;
    for (int i = 0; i < rarLongSolidMembers; ++i) {
        lines += longSolidStreamMemberName(i) + "=" + rarLongSolidMember + "\n";
    }
    return !archive.empty() && writeFile(dir + "/" + rarLongSolidArchive, archive) &&
           writeFile(dir + "/" + rarLongSolidMember,
                     std::vector<uint8_t>(rarLongSolidMemberSize, 0)) &&
           writeFile(dir + "/" + rarLongSolidList, lines.data(), lines.size());
}

bool writeInputs(const std::string& dir) {
    const Picture picture = naturalPicture(pictureSize, pictureSize, 2048, 6);
    const Picture photo = photographicPicture(pictureSize, pictureSize, 4096);
    return writeFile(dir + "/" + rawPicture, picture.rgba) &&
           writeFile(dir + "/" + rawPhoto, photo.rgba) &&
           writeRle8(dir + "/" + rle8BitmapFile, picture) &&
           writeRle8(dir + "/" + photoInput(rle8BitmapFile), photo) &&
           writeFile(dir + "/" + dxt5SurfaceFile, dxt5Surface(picture)) &&
           writeFile(dir + "/" + bc7SurfaceFile, bc7Surface(picture, false)) &&
           writeFile(dir + "/" + bc7ZstdSurfaceFile, bc7Surface(picture, true)) &&
           writeZipArchive(dir + "/" + zipArchiveName(readAllMembers), readAllMembers,
                           MemberSize::kilobytes) &&
           writeZipArchive(dir + "/" + zipArchiveName(fewMembers), fewMembers, MemberSize::line) &&
           writeZipArchive(dir + "/" + zipArchiveName(manyMembers), manyMembers,
                           MemberSize::line) &&
           writeStoredZipArchive(dir + "/" + storedZipArchive, storedZipMember,
                                 storedZipMemberSize) &&
           writeFile(dir + "/" + rarMemberFile, rarMember(picture)) &&
           writeRarReadAllInputs(dir, rarReadAllFolder, rarReadAllList, rarReadAllMembers,
                                 picture) &&
           writeRarLookupInputs(dir, rarLookupLine, rarLookupList(fewMembers), fewMembers) &&
           writeRarLookupInputs(dir, rarLookupLine, rarLookupList(manyMembers), manyMembers) &&
           writeLongSolidInputs(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: embers-bench-inputs DIR\n");
        return 2;
    }
    if (!writeInputs(argv[1])) {
        std::fprintf(stderr, "embers-bench-inputs: cannot write the inputs in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
