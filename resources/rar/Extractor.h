#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "resources/rar/MemberCache.h"
#include "resources/rar/RarArchive.h"
#include "resources/rar/Unpacker.h"
#include "resources/rar/UnpackerPool.h"

namespace rar {

// What an Extractor has done, for tests and benchmarks to see how requests were served.
struct ExtractCounts {
    // Members run through a method decoder or copied from a stored member, targets included.
    uint64_t decoded = 0;
    // Requests that lay behind the position of their solid stream and were not in the cache, so
    // that the stream was decoded again from its first member.
    uint64_t restarts = 0;
    // Requests served from the cache.
    uint64_t cacheHits = 0;
};

// Extracts the members of one archive for as long as it lives, keeping the decoding state
// between requests.
//
// In a solid archive a request for a member ahead of where its stream stands goes on decoding
// from there; the members passed on the way are kept in a MemberCache bounded in bytes. A member
// behind the stream's position comes from the cache or, failing that, from decoding the stream
// again from its first member. A member already handed out is not kept again when such a pass
// goes by it: the caller has had its bytes, and the room is worth more to members not yet asked
// for (reading an archive in random order with a cache a third of its size restarts about a
// third as often so). A member whose decoding fails makes it and every later member of
// its stream fail from then on, without decoding again, and never a member before it.
//
// Members of a non-solid archive need nothing before them, so they decode on their own and are
// never cached: the caller already holds what it asked for, and a second request costs no more
// than the first.
//
// Every call may come from any number of threads at once. Members of a non-solid archive decode
// in parallel, each request with a decoder of its own from a small pool. A solid archive has one
// decoder, which one request at a time drives: the others wait for it, unless the cache holds
// their member, which they copy without waiting. A request that waits never fails for it; only
// a member that does not decode marks its stream broken.
class Extractor {
  public:
    static constexpr size_t defaultCacheLimit = size_t{64} << 20;

    explicit Extractor(const Archive& opened, size_t cacheLimit = defaultCacheLimit);
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // 0 keeps nothing; members held beyond a lowered limit are let go at once.
    void setCacheLimit(size_t bytes);
    size_t cacheLimit() const;

    // The member at index into out (sized for its unpacked size): exactly its bytes, their
    // CRC-32 and BLAKE2sp hash the header's; for a hard link or a file copy, the bytes of the
    // member it names. False, with the reason set, when they cannot be produced.
    bool extract(size_t index, OutputBuffer& out);

    // What the requests so far have done, as they stood when asked.
    ExtractCounts counts() const;

  private:
    bool extractAlone(size_t index, OutputBuffer& out);
    bool extractFromStream(size_t index, OutputBuffer& out);
    // The member's bytes when the cache holds them, else a view of null.
    MemberCache::View cached(size_t index);
    bool copyCached(size_t index, const MemberCache::View& held, OutputBuffer& out);
    // The rest of extractFromStream, with streamMutex held.
    bool decodeFromStream(size_t index, OutputBuffer& out);
    // Decodes the members from the stream's position up to index, keeping what the cache admits.
    bool advanceTo(size_t index);
    bool decodeMember(Unpacker& unpacker, size_t index, OutputBuffer* out);
    bool checkResult(const Member& member, const OutputBuffer& out) const;
    // The reason for a member that needs broken, which cannot be decoded; false.
    bool failBroken(size_t index, size_t broken) const;
    // The same right after the decoder failed on broken, naming the bound it refused if any.
    bool failDecoding(const Unpacker& unpacker, size_t index, size_t broken) const;

    const Archive& archive;
    // Each member's first member of its solid stream.
    std::vector<uint32_t> streamStarts;

    // A non-solid archive's decoders.
    UnpackerPool pool;

    // A solid archive's decoder and where it stands, which one request at a time may touch.
    std::mutex streamMutex;
    std::unique_ptr<Unpacker> streamUnpacker;
    // The stream the decoder stands in, and the member it would decode next; none before the
    // first request of a solid archive.
    static constexpr size_t none = SIZE_MAX;
    size_t stream = none;
    size_t next = 0;
    // Which members of a solid archive have been handed out at least once.
    std::vector<bool> handedOut;
    // The first member of each stream that cannot be decoded, by the stream's first member.
    std::unordered_map<size_t, size_t> brokenFrom;

    // Taken after streamMutex when both are held, never before it.
    mutable std::mutex cacheMutex;
    MemberCache cache;

    std::atomic<uint64_t> decodedCount{0};
    std::atomic<uint64_t> restartCount{0};
    std::atomic<uint64_t> cacheHitCount{0};
};

}  // namespace rar
