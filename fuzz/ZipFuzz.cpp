#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/ZipFileSystem.h"

namespace {

// Bytes in memory that offer no view, as an archive file does: the reads an archive file gets,
// without a file.
class ReadOnlySource : public ByteSource {
  public:
    explicit ReadOnlySource(std::vector<uint8_t> contents)
        : ByteSource(static_cast<int64_t>(contents.size())), bytes(std::move(contents)) {}

    bool readAt(int64_t offset, void* dest, size_t count) const override {
        return holds(offset, count) && readUpTo(offset, dest, count) == static_cast<int64_t>(count);
    }

    int64_t readUpTo(int64_t offset, void* dest, size_t count) const override {
        if (offset < 0) {
            return -1;
        }
        const size_t available = offset < size() ? static_cast<size_t>(size() - offset) : 0;
        const size_t copied = std::min(count, available);
        if (copied > 0) {
            std::memcpy(dest, bytes.data() + offset, copied);
        }
        return static_cast<int64_t>(copied);
    }

  private:
    std::vector<uint8_t> bytes;
};

void checkMember(const ZipEntry& entry, const FileData& member) {
    requireThat(member.isOk(), "an extracted member holds bytes");
    requireThat(static_cast<uint32_t>(member.getLength()) == entry.uncompressedSize(),
                "an extracted member has the size its directory entry declares");
    requireThat(member.data[member.getLength()] == 0, "a zero byte follows an extracted member");
    requireThat(crc32(0, member.data, static_cast<uInt>(member.getLength())) == entry.crc(),
                "an extracted member has the CRC-32 its directory entry declares");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line every opened archive announces would only slow the run.
    setLogSink(nullptr);
    // Copies of exactly the input's size, so a read past the end is one the sanitizer sees. The
    // archive is read twice: in place, as a memory source is, and through reads alone, as a file
    // is; both ways must give the same entries and the same members.
    std::vector<uint8_t> bytes(data, data + size);
    ZipFileSystem inPlace("fuzz.zip", memorySource(bytes));
    ZipFileSystem copying("fuzz.zip", std::make_unique<ReadOnlySource>(std::move(bytes)));
    requireThat(
        inPlace.isOk() == copying.isOk() && inPlace.entries.size() == copying.entries.size(),
        "an archive read in place lists what one read by copies lists");
    // A name listed twice stands for its first entry.
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < inPlace.entries.size(); ++i) {
        const ZipEntry& entry = inPlace.entries[i];
        requireThat(entry.name == copying.entries[i].name, "both ways list the same names");
        for (char c : entry.name) {
            requireThat(c < 'A' || c > 'Z', "listed names are lowered");
        }
        if (!seen.insert(entry.name).second) {
            continue;
        }
        std::unique_ptr<FileData> member(inPlace.getFile(entry.name));
        std::unique_ptr<FileData> copied(copying.getFile(entry.name));
        requireThat((member == nullptr) == (copied == nullptr),
                    "a member extracts in place exactly when it extracts from copies");
        if (member) {
            checkMember(entry, *member);
            requireThat(member->getLength() == copied->getLength() &&
                            std::memcmp(member->data, copied->data,
                                        static_cast<size_t>(member->getLength())) == 0,
                        "both ways give the same bytes");
        }
    }
    return 0;
}
