#include <set>
#include <string>
#include <vector>

#include "embers/Assets.h"
#include "fuzz/FuzzInput.h"
#include "resources/AsciiCase.h"

namespace {

std::string readWhole(embers::Reader& reader, bool& failed) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const embers::Result<size_t> got = reader.read(chunk, sizeof chunk);
        if (!got) {
            failed = true;
            return bytes;
        }
        if (*got == 0) {
            return bytes;
        }
        requireThat(*got <= sizeof chunk, "a read gives no more than it was asked for");
        bytes.append(chunk, *got);
    }
}

// Every file read twice, whole and through a reader: both give its size's worth of the same bytes,
// or fail.
void checkFile(const embers::Assets& assets, const embers::EntryInfo& entry) {
    const embers::Result<embers::Bytes> whole = assets.read(entry.name);
    requireThat(whole.ok() || !whole.error().message.empty(), "a failed read says why");
    embers::Result<embers::Reader> reader = assets.open(entry.name);
    if (!reader) {
        requireThat(!whole.ok(), "what reads whole opens too");
        return;
    }
    requireThat(reader->size() == entry.size, "a reader has the size stat gives");
    bool failed = false;
    const std::string streamed = readWhole(*reader, failed);
    if (whole && !failed) {
        requireThat(whole->size() == entry.size, "a file read has the size stat gives");
        requireThat(streamed == std::string(whole->begin(), whole->end()),
                    "a reader gives the bytes read gives");
    }
}

}  // namespace

// The input mounted from memory, damage accepted: every entry a walk gives is found by stat under
// its name and every other spelling of it, listed once as folded, and read the same both ways.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    embers::Assets assets;
    embers::MountOptions options;
    options.acceptDamaged = true;
    if (!assets.mount(embers::Bytes(data, data + size), "input", "in", options)) {
        return 0;
    }
    std::set<std::string> folded;
    const embers::Result<void> walked = assets.walk("", [&](const embers::EntryInfo& entry) {
        requireThat(folded.insert(asciiLowered(entry.name)).second,
                    "a walk gives each name as folded once");
        const embers::Result<embers::EntryInfo> info = assets.stat(asciiLowered(entry.name));
        requireThat(info.ok(), "every name a walk gives can be stat'd in any spelling");
        if (entry.kind != embers::EntryKind::directory) {
            checkFile(assets, entry);
        }
        return folded.size() < 4096;
    });
    requireThat(walked.ok(), "the root of a mount can be walked");
    return 0;
}
