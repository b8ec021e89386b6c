#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "resources/ByteSource.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/rar/MemberName.h"

namespace {

// Backward requests without a cache or a spill decode the stream again each time; a few are
// enough to compare that path with the forward one.
constexpr size_t backwardRequests = 16;
// Bounds small enough that backward requests are served by the cache, the spill file and the
// checkpoints of a stream of a few megabytes, each taking over where the others run out.
constexpr size_t smallCache = 1 << 20;
constexpr uint64_t smallSpill = 1 << 20;

std::unique_ptr<RarFileSystem> sourceOf(const uint8_t* data, size_t size) {
    return std::make_unique<RarFileSystem>("fuzz.rar", memorySource(fileDataFromInput(data, size)));
}

std::string bytesOf(const FileData* member) {
    return member == nullptr ? std::string("(null)")
                             : std::string(reinterpret_cast<const char*>(member->data),
                                           static_cast<size_t>(member->getLength()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<RarFileSystem> rar = sourceOf(data, size);
    requireThat(rar->isOk() == !rar->entries.empty(), "an archive is usable exactly when it lists");
    std::vector<std::string> forward;
    for (size_t i = 0; i < rar->entries.size(); ++i) {
        std::unique_ptr<FileData> member(rar->getFile(rar->entries[i].name));
        forward.push_back(bytesOf(member.get()));
        if (member == nullptr) {
            continue;
        }
        // A request stands for the first member of a matching name.
        size_t first = 0;
        while (!rar::namesMatch(rar->entries[first].name, rar->entries[i].name)) {
            ++first;
        }
        requireThat(member->isOk(), "an extracted member holds bytes");
        requireThat(static_cast<uint32_t>(member->getLength()) == rar->entries[first].size,
                    "an extracted member has the size its header declares");
    }
    // The same members asked for backwards: with nothing kept, each one decoded again from the
    // start of its stream gives what going forward gave, and so does each one that the cache, the
    // spill or a checkpoint serves.
    const std::unique_ptr<RarFileSystem> again = sourceOf(data, size);
    again->setCacheLimit(0);
    again->setSpillLimit(0);
    const std::unique_ptr<RarFileSystem> kept = sourceOf(data, size);
    kept->setCacheLimit(smallCache);
    kept->setSpillLimit(smallSpill);
    for (size_t n = 0; n < forward.size() && n < backwardRequests; ++n) {
        const size_t i = forward.size() - 1 - n;
        std::unique_ptr<FileData> member(again->getFile(again->entries[i].name));
        requireThat(bytesOf(member.get()) == forward[i],
                    "a member decoded again from its stream's start comes out the same");
        std::unique_ptr<FileData> held(kept->getFile(kept->entries[i].name));
        requireThat(bytesOf(held.get()) == forward[i],
                    "a member served from what the stream kept comes out the same");
    }
    return 0;
}
