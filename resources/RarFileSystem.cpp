/*
 * Serves the members of one RAR archive, on disk or in memory, as FileData objects. Both
 * constructors hand their bytes to start, which opens the archive, lists its members in entries
 * and creates the extractor. getFile then finds a name's index in the archive and has the
 * extractor unpack that member. If opening fails, broken stays true and neither archive nor
 * extractor exists, so the other methods check for that first.
 */
#include "resources/RarFileSystem.h"

#include <algorithm>
#include <cerrno>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/FileErrorCode.h"
#include "resources/Resources.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/RarArchive.h"

RarFileSystem::RarFileSystem(const std::string& archiveName)
    : fileName(archiveName), broken(true), archive(std::make_unique<rar::Archive>()) {
    std::unique_ptr<ByteSource> source = openFileSource(fileName.c_str());
    // errno is read before anything else can change it.
    const embers::ErrorCode unopened =
        source == nullptr ? fileErrorCode(errno) : embers::ErrorCode::none;
    start(std::move(source), unopened);
}

RarFileSystem::RarFileSystem(const std::string& name, std::unique_ptr<ByteSource> source)
    : fileName(name), broken(true), archive(std::make_unique<rar::Archive>()) {
    // No bytes at all: a null or unreadable FileData was handed over.
    start(std::move(source), embers::ErrorCode::invalidArgument);
}

void RarFileSystem::start(std::unique_ptr<ByteSource> source, embers::ErrorCode unopened) {
    if (!archive->open(std::move(source), fileName, unopened)) {
        // Kept in the object because the last error belongs to one thread and changes with its
        // next failure, while getFile may be called much later or on another thread.
        whyBroken = getLastErrorCode();
        archive.reset();
        return;
    }
    broken = false;
    entries.reserve(archive->members().size());
    for (const rar::Member& member : archive->members()) {
        // Directories hold no bytes, whatever their header says.
        const uint64_t size = member.isDirectory() ? 0 : member.unpackedSize;
        // Sizes beyond 32 bits are listed as 4294967295 rather than wrapped: a member of
        // 4294967301 bytes would otherwise show as 5.
        entries.push_back(
            {member.name, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX))});
    }
    // Made last, since it works on the opened archive, which must stay in place as long as the
    // extractor is used.
    extractor = std::make_unique<rar::Extractor>(*archive, defaultCacheLimit, defaultSpillLimit);
}

// Defined here, where rar::Archive and rar::Extractor are complete types, as deleting them through
// unique_ptr requires.
RarFileSystem::~RarFileSystem() = default;

FileData* RarFileSystem::getFile(const std::string& name) {
    // Must come before any use of archive, which is null when broken.
    if (broken) {
        setLastError(whyBroken, "%s: not a usable RAR archive", fileName.c_str());
        return nullptr;
    }
    const int index = archive->find(name);
    if (index < 0) {
        setLastError(embers::ErrorCode::notFound, "%s: no member %s", fileName.c_str(),
                     name.c_str());
        return nullptr;
    }
    rar::OutputBuffer out(archive->members()[static_cast<size_t>(index)].unpackedSize);
    if (!extractor->extract(static_cast<size_t>(index), out)) {
        // Nothing is recorded here, so the last error stays as extract left it.
        return nullptr;
    }
    // The size is read before release gives the bytes away to the new FileData.
    const int length = static_cast<int>(out.size());
    uint8_t* bytes = out.release();
    if (bytes == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: no memory for %s", fileName.c_str(),
                     name.c_str());
        return nullptr;
    }
    // The extractor never hands out more than a FileData can count.
    return new FileData(bytes, length);
}

// Without an extractor the value is dropped, not remembered: after setCacheLimit(1000) on a broken
// archive, cacheLimit still gives defaultCacheLimit. The other limits below work the same way.
void RarFileSystem::setCacheLimit(size_t bytes) {
    if (extractor != nullptr) {
        extractor->setCacheLimit(bytes);
    }
}

size_t RarFileSystem::cacheLimit() const {
    return extractor != nullptr ? extractor->cacheLimit() : defaultCacheLimit;
}

void RarFileSystem::setSpillLimit(uint64_t bytes) {
    if (extractor != nullptr) {
        extractor->setSpillLimit(bytes);
    }
}

uint64_t RarFileSystem::spillLimit() const {
    return extractor != nullptr ? extractor->spillLimit() : defaultSpillLimit;
}

void RarFileSystem::setRetainedWindow(uint64_t bytes) {
    if (extractor != nullptr) {
        extractor->setRetainedWindow(bytes);
    }
}

uint64_t RarFileSystem::retainedWindow() const {
    return extractor != nullptr ? extractor->retainedWindow() : defaultRetainedWindow;
}

void RarFileSystem::setWindowLimit(uint64_t bytes) {
    if (extractor != nullptr) {
        extractor->setWindowLimit(bytes);
    }
}

uint64_t RarFileSystem::windowLimit() const {
    return extractor != nullptr ? extractor->windowLimit() : defaultWindowLimit;
}

bool addRarSource(const char* archiveName) {
    // A null name becomes "", because a std::string must not be built from null.
    return addFileSystem(new RarFileSystem(archiveName != nullptr ? archiveName : ""));
}

bool addRarSource(const char* name, FileData* archive) {
    // memorySource takes over and deletes the FileData, so the caller must not touch archive
    // afterwards, whatever the result.
    return addFileSystem(new RarFileSystem(name != nullptr ? name : "", memorySource(archive)));
}
