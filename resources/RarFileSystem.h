#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "embers/Error.h"
#include "resources/FileSystem.h"

class ByteSource;

namespace rar {
class Archive;
class Extractor;
}  // namespace rar

// One member as the archive's listing reports it.
struct RarEntry {
    // As listed: UTF-8 where the archive stores a Unicode name.
    std::string name;
    // The unpacked size; a size beyond 32 bits reads as the largest 32-bit value.
    uint32_t size;
};

// Serves the members of one RAR archive, on disk or in memory. The archive is opened and its
// directory parsed once, on construction, and both are kept for the source's life; a request
// finds its member through a hash of the names (without regard to ASCII case, "/" and "\"
// alike, the first member of a name winning) and extracts it.
//
// In a solid archive the decoder's state is kept between requests as well: a member ahead of
// where the stream stands is decoded from there, and the members passed on the way are kept in a
// cache of at most cacheLimit() bytes (64 MiB unless setCacheLimit says otherwise; 0 keeps none),
// least recently used first out, and those it lets go in a temporary file of at most spillLimit()
// bytes (1 GiB unless setSpillLimit says otherwise; 0 makes none), removed when the source goes.
// A member behind the stream's position comes from the cache or the file, or else from decoding
// again from a checkpoint the stream left on the way, and only failing that from its start. So
// reading every member costs one pass over the stream in archive order, and in any order when the
// members fit the cache and the file. Members of a non-solid archive decode on their own and are
// never kept. Between requests the source holds at most the cache and a window of
// retainedWindow() bytes; during one a window grows to windowLimit() at most.
//
// getFile may run on many threads at once. Members of a non-solid archive then decode in
// parallel; a solid stream is decoded by one request at a time, and the others wait for it or are
// served from the cache or the spill file.
//
// Failures set the reason (getLastError). Nothing is printed.
class RarFileSystem : public FileSystem {
  public:
    static constexpr size_t defaultCacheLimit = size_t{64} << 20;
    static constexpr uint64_t defaultSpillLimit = uint64_t{1} << 30;
    static constexpr uint64_t defaultRetainedWindow = uint64_t{256} << 20;
    static constexpr uint64_t defaultWindowLimit = uint64_t{1} << 30;

    // Opens the archive file of that name.
    explicit RarFileSystem(const std::string& archiveName);
    // Reads the archive from source (null gives a source that is not ok); name is its fileName.
    RarFileSystem(const std::string& name, std::unique_ptr<ByteSource> source);
    ~RarFileSystem() override;

    bool isOk() const override { return !broken; }
    // The member's bytes, or null when no member has the name or it cannot be extracted.
    FileData* getFile(const std::string& name) override;

    // The bound of the solid-stream cache, in bytes of members and checkpoints held in memory; set
    // it before the source is handed to addFileSystem to give that source its own.
    void setCacheLimit(size_t bytes);
    size_t cacheLimit() const;
    // The bound of the temporary file that keeps what the cache lets go; the same. The file is
    // made in TMPDIR (or /tmp) when first needed and unlinked at once. One that cannot be made or
    // written only costs decoding again.
    void setSpillLimit(uint64_t bytes);
    uint64_t spillLimit() const;
    // The largest window a solid stream keeps between requests (256 MiB unless set): a larger one
    // is let go of when its request ends, and the stream's next request decodes it again.
    void setRetainedWindow(uint64_t bytes);
    uint64_t retainedWindow() const;
    // The largest window a stream may grow to (1 GiB unless set): a member whose stream needs more
    // (its dictionary, or all its bytes up to the member's end when they are fewer) gives null,
    // with the reason naming the limit.
    void setWindowLimit(uint64_t bytes);
    uint64_t windowLimit() const;

    std::string fileName;
    std::vector<RarEntry> entries;
    bool broken;

  private:
    // Opens the archive over source; with no source, records why, of the kind given.
    void start(std::unique_ptr<ByteSource> source, embers::ErrorCode unopened);

    // The kind of the failure that left the source broken, for every request after it.
    embers::ErrorCode whyBroken = embers::ErrorCode::none;
    std::unique_ptr<rar::Archive> archive;
    std::unique_ptr<rar::Extractor> extractor;
};

// Creates a RarFileSystem for the archive and hands it to addFileSystem: true when accepted.
bool addRarSource(const char* archiveName);

// The same for an archive already in memory: the source takes the FileData over (it is deleted
// also when the source is refused) and reads it in place, without a copy. name is what the source
// is called, in its fileName and in reasons.
bool addRarSource(const char* name, FileData* archive);
