#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>

#include "fuzz/FuzzChecks.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/ZipFileSystem.h"

namespace {

// The archive is opened by name, so each input is written to one file of this process, removed
// when the process ends.
class ArchiveFile {
  public:
    ArchiveFile() {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                "/embers-fuzz-zip-XXXXXX";
        const int handle = mkstemp(path_.data());
        requireThat(handle >= 0, "a temporary archive file can be made");
        close(handle);
    }
    ~ArchiveFile() { std::remove(path_.c_str()); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    const std::string& write(const uint8_t* data, size_t size) {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        requireThat(out != nullptr, "the temporary archive file can be written");
        requireThat(size == 0 || std::fwrite(data, 1, size, out) == size,
                    "the whole input reaches the temporary archive file");
        std::fclose(out);
        return path_;
    }

  private:
    std::string path_;
};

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
    static ArchiveFile archive;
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
