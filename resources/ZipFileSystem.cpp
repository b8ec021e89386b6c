/*
 * Turns a ZIP archive into a source of files looked up by name. Construction opens the archive,
 * reads its directory once, lowers the entry names and indexes them by hash; each request then
 * folds its own name the same way, finds the entry's index and has the member unpacked into a
 * fresh buffer. The index holds positions in entries, so that list must keep its order and names
 * once it is built. Failures leave a reason behind: those of opening or of the directory also
 * leave the source broken, those of a request give null.
 */
#include "resources/ZipFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "resources/AsciiCase.h"
#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/FileErrorCode.h"
#include "resources/NameHash.h"
#include "resources/Resources.h"
#include "resources/ZipDirectory.h"
#include "resources/ZipMember.h"

namespace {

// A request's byte as the lowered names of the entries have it: "\" stands for "/".
char lookupKey(char c) {
    return c == '\\' ? '/' : asciiLower(c);
}

// The entry's name is lowered already, so only the request is folded, a character at a time and
// without a copy: "Data\Logo.PNG" matches "data/logo.png". Folding never changes the length, which
// lets unequal sizes settle it first.
bool isRequestFor(const std::string& request, const ZipEntry& entry) {
    if (entry.name.size() != request.size()) {
        return false;
    }
    for (size_t i = 0; i < request.size(); ++i) {
        if (lookupKey(request[i]) != entry.name[i]) {
            return false;
        }
    }
    return true;
}

using MallocBuffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

}  // namespace

uint32_t ZipEntry::crc() const {
    return zipMemberInfo(*this).crc;
}

uint32_t ZipEntry::uncompressedSize() const {
    return zipMemberInfo(*this).uncompressedSize;
}

ZipFileSystem::ZipFileSystem(const std::string& archiveName)
    : fileName(archiveName), broken(true), archive(openFileSource(archiveName.c_str())) {
    // errno is read before anything else can change it.
    start(archive == nullptr ? fileErrorCode(errno) : embers::ErrorCode::none);
}

ZipFileSystem::ZipFileSystem(const std::string& name, std::unique_ptr<ByteSource> source)
    : fileName(name), broken(true), archive(std::move(source)) {
    // No bytes at all: a null or unreadable FileData was handed over.
    start(embers::ErrorCode::invalidArgument);
}

// The constructors set broken beforehand, so returning early here leaves the source refused. The
// kind passed in counts only when there is no archive.
void ZipFileSystem::start(embers::ErrorCode unopened) {
    if (archive == nullptr) {
        setLastError(unopened, "%s: cannot be opened", fileName.c_str());
        return;
    }
    // Cleared before the directory is read, because readDirectory sets it again for a directory it
    // cannot use.
    broken = false;
    readDirectory();
    logMessage(LogStream::output, "Added zip source: %s\n", fileName.c_str());
}

ZipFileSystem::~ZipFileSystem() = default;

void ZipFileSystem::readDirectory() {
    ZipDirectory directory = readZipDirectory(*archive, false);
    entries = std::move(directory.entries);
    firstEntryByName.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Lowered before it is hashed, since requests are hashed in lowered form.
        entries[i].name = asciiLowered(std::move(entries[i].name));
        const std::string& key = entries[i].name;
        // Different names can share a 32-bit hash, so the full names are compared as well. Going
        // through the entries in directory order makes the first of several equal names the one
        // that is found.
        firstEntryByName.insert(static_cast<uint32_t>(nameHash(key)), i,
                                [this, &key](size_t j) { return entries[j].name == key; });
    }
    // A file without an end record is an archive of no members, and a directory that runs out of
    // bytes ends there; only a directory out of reach or broken makes the source unusable.
    if (directory.end == ZipDirectoryEnd::outside) {
        setLastError(embers::ErrorCode::damaged,
                     "%s: the central directory lies beyond the end of the archive",
                     fileName.c_str());
        broken = true;
    } else if (directory.end == ZipDirectoryEnd::missingSignature ||
               directory.end == ZipDirectoryEnd::longName) {
        // The number counts from zero: with three entries read soundly before the break, the
        // reason says entry 3, the fourth in the directory.
        setLastError(
            embers::ErrorCode::damaged, "%s: the central directory is broken at entry %zu (%s)",
            fileName.c_str(), entries.size(),
            directory.end == ZipDirectoryEnd::missingSignature ? "no header signature"
                                                               : "a name of over 1023 bytes");
        broken = true;
    }
}

FileData* ZipFileSystem::getFile(const std::string& name) {
    // This hash has to equal the one readDirectory took of the lowered name, so lookupKey and
    // asciiLowered must agree on letters; if they drift apart, members that exist are reported as
    // not found.
    const int found =
        firstEntryByName.find(static_cast<uint32_t>(foldedNameHash(name, lookupKey)),
                              [this, &name](size_t i) { return isRequestFor(name, entries[i]); });
    if (found < 0) {
        setLastError(embers::ErrorCode::notFound, "%s: no member named %s", fileName.c_str(),
                     name.c_str());
        return nullptr;
    }
    return extract(entries[static_cast<size_t>(found)], name);
}

FileData* ZipFileSystem::extract(const ZipEntry& entry, const std::string& request) const {
    MallocBuffer member(nullptr, &std::free);
    // One zero byte after the member lets a text member serve as a zero-terminated string.
    const Refusal failure = extractZipMember(*archive, entry, [&member](uint32_t size) {
        // Widened before the addition so that it cannot wrap in 32 bits. An empty member still
        // asks for one byte, which keeps a null result meaning only that memory ran out.
        member.reset(static_cast<uint8_t*>(std::malloc(size_t{size} + 1)));
        if (member) {
            member.get()[size] = 0;
        }
        return member.get();
    });
    // A refusal can come after the buffer was filled, as with a failed CRC check; member then
    // frees it on return.
    if (failure.refuses()) {
        setLastError(failure.code, "%s: %s %s", fileName.c_str(), request.c_str(),
                     failure.words.c_str());
        return nullptr;
    }
    // The cast cannot turn negative: extractZipMember refuses sizes above the largest 32-bit
    // signed value before it asks for room.
    return new FileData(member.release(), static_cast<int>(entry.uncompressedSize()));
}

bool addZipSource(const char* archiveName) {
    // addFileSystem owns the new source from here and destroys it if its directory or opening
    // failed, so nothing is left to delete.
    return addFileSystem(new ZipFileSystem(archiveName != nullptr ? archiveName : ""));
}

bool addZipSource(const char* name, FileData* archive) {
    return addFileSystem(new ZipFileSystem(name != nullptr ? name : "", memorySource(archive)));
}
