#include <memory>
#include <string>

#include "fuzz/FuzzChecks.h"
#include "fuzz/InputFile.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/rar/MemberName.h"
#include "resources/rar/RarDecoder.h"

namespace {

// The listing as the decoder's own records give it must agree with the source's entries.
void checkRecords(const RarFileSystem& rar) {
    RarMemberRecord* list = nullptr;
    const int count = listRarArchive(rar.fileName.c_str(), &list);
    requireThat((list == nullptr) == (count == 0), "a list is given exactly when members are");
    requireThat(static_cast<size_t>(count) == rar.entries.size(),
                "every listed member becomes an entry");
    size_t i = 0;
    for (const RarMemberRecord* r = list; r != nullptr; r = r->next, ++i) {
        requireThat(i < rar.entries.size() && r->name == rar.entries[i].name &&
                        r->nameLength == rar.entries[i].name.size(),
                    "records and entries name the same members in the same order");
    }
    freeRarList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InputFile archive("embers-fuzz-rar");
    RarFileSystem rar(archive.write(data, size));
    requireThat(rar.isOk() == !rar.entries.empty(), "an archive is usable exactly when it lists");
    checkRecords(rar);
    for (size_t i = 0; i < rar.entries.size(); ++i) {
        std::unique_ptr<FileData> member(rar.getFile(rar.entries[i].name));
        if (member == nullptr) {
            continue;
        }
        // A request stands for the first member of a matching name.
        size_t first = 0;
        while (!rar::namesMatch(rar.entries[first].name, rar.entries[i].name)) {
            ++first;
        }
        requireThat(member->isOk(), "an extracted member holds bytes");
        requireThat(static_cast<uint32_t>(member->getLength()) == rar.entries[first].size,
                    "an extracted member has the size its header declares");
    }
    return 0;
}
