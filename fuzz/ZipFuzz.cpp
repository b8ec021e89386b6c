#include <zlib.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "fuzz/FuzzChecks.h"
#include "fuzz/InputFile.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/ZipFileSystem.h"

namespace {

void checkMember(const ZipEntry& entry, const FileData& member) {
    requireThat(member.isOk(), "an extracted member holds bytes");
    requireThat(static_cast<uint32_t>(member.getLength()) == readLe32(entry.header + 24),
                "an extracted member has the size its directory entry declares");
    requireThat(member.data[member.getLength()] == 0, "a zero byte follows an extracted member");
    requireThat(
        crc32(0, member.data, static_cast<uInt>(member.getLength())) == readLe32(entry.header + 16),
        "an extracted member has the CRC-32 its directory entry declares");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InputFile archive("embers-fuzz-zip");
    ZipFileSystem zip(archive.write(data, size));
    // A name listed twice stands for its first entry.
    std::unordered_set<std::string> seen;
    for (const ZipEntry& entry : zip.entries) {
        for (char c : entry.name) {
            requireThat(c < 'A' || c > 'Z', "listed names are lowered");
        }
        if (!seen.insert(entry.name).second) {
            continue;
        }
        std::unique_ptr<FileData> member(zip.getFile(entry.name));
        if (member) {
            checkMember(entry, *member);
        }
    }
    return 0;
}
