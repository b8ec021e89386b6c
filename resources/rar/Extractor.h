#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "resources/rar/Checkpoints.h"
#include "resources/rar/MemberCache.h"
#include "resources/rar/MemberSpill.h"
#include "resources/rar/RarArchive.h"
#include "resources/rar/Unpacker.h"
#include "resources/rar/UnpackerPool.h"

namespace rar {

// What an Extractor has done, for tests and benchmarks to see how requests were served.
struct ExtractCounts {
    // Members run through a method decoder or copied from a stored member, targets included.
    uint64_t decoded = 0;
    // Requests that lay behind the position of their solid stream and were held nowhere, with no
    // checkpoint before them, so that the stream was decoded again from its first member.
    uint64_t restarts = 0;
    // Requests that went on from a checkpoint of their stream instead.
    uint64_t resumes = 0;
    // Requests served from the cache, and from the spill file.
    uint64_t cacheHits = 0;
    uint64_t spillHits = 0;
    // Members written to the spill file, and checkpoints taken.
    uint64_t spilled = 0;
    uint64_t checkpoints = 0;
};

// Extracts the members of one archive for as long as it lives, keeping the decoding state
// between requests.
//
// In a solid archive a request for a member ahead of where its stream stands goes on decoding
// from there. The members passed on the way are kept: in a MemberCache bounded in bytes, and when
// they leave it (or never fit it) in a spill file of bounded size. So a member behind the
// stream's position usually costs nothing (the cache hands its buffer over) or a read. When
// neither holds it, decoding goes on from
// the nearest checkpoint before it, a saved decoding state the stream left on an earlier pass
// (Checkpoints), and only without one from the stream's first member. Checkpoints are taken only
// on the way to a request, where members are passed without being asked for, and not before a
// member the spill takes: a stream read in archive order needs none and pays for none. Once the
// spill is full, a request ahead of the stream goes on from the latest checkpoint before it when
// that lies ahead too, rather than decode members nothing would keep. A checkpoint's tables, and
// its window when the spill has no room for it, count inside the cache's bound.
//
// A member already handed out is not kept again, in the cache or when a pass goes by it: the
// caller has had its bytes, and the room is worth more to members not yet asked for. The spill
// only grows, so what it holds stays. A member whose decoding
// fails makes it and every later member of its stream fail from then on, without decoding again,
// and never a member before it. Nothing the cache, the spill or a checkpoint holds is needed for
// a right result: a spill that cannot be written or read back only costs decoding again.
//
// Members of a non-solid archive need nothing before them, so they decode on their own and are
// never kept: the caller already holds what it asked for, and a second request costs no more
// than the first.
//
// A window larger than the retained bound is let go of when the request that grew it ends, so
// that between requests the extractor holds the cache and at most that window. A stream whose
// window would pass the window limit by a member's end is refused for that member before any
// decoding, from the members' declared sizes and the stream's dictionary.
//
// Every call may come from any number of threads at once. Members of a non-solid archive decode
// in parallel, each request with a decoder of its own from a small pool. A solid archive has one
// decoder, which one request at a time drives: the others wait for it, unless the cache or the
// spill holds their member, which they take without waiting. A request that waits never fails
// for it; only a member that does not decode marks its stream broken.
class Extractor {
  public:
    static constexpr size_t defaultCacheLimit = size_t{64} << 20;
    static constexpr uint64_t defaultSpillLimit = uint64_t{1} << 30;
    // A member passed on the way that the cache cannot take is decoded whole into memory before
    // it goes to the spill; a larger one is not kept, so that the memory it takes stays small.
    static constexpr uint64_t largestUncachedSpill = uint64_t{8} << 20;
    // The largest window a solid stream keeps between requests, and the largest it may grow to
    // during one: no archive of the field needs a window of a gibibyte, which only a stream of
    // that many bytes with a dictionary as large fills.
    static constexpr uint64_t defaultRetainedWindow = uint64_t{256} << 20;
    static constexpr uint64_t defaultWindowLimit = uint64_t{1} << 30;

    explicit Extractor(const Archive& opened, size_t cacheLimit = defaultCacheLimit,
                       uint64_t spillLimit = defaultSpillLimit);
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // 0 keeps nothing; members held beyond a lowered limit are let go at once.
    void setCacheLimit(size_t bytes);
    size_t cacheLimit() const;
    // The spill file's bound; 0 makes none. Changing it lets go of the spill made so far.
    void setSpillLimit(uint64_t bytes);
    uint64_t spillLimit() const;
    // A window larger than this is let go of when its request ends; the stream's next request
    // starts it again (or goes on from a checkpoint).
    void setRetainedWindow(uint64_t bytes);
    uint64_t retainedWindow() const { return retainedWindowBytes.load(); }
    // A member whose stream needs a larger window gives null, with the reason naming the limit.
    void setWindowLimit(uint64_t bytes);
    uint64_t windowLimit() const { return windowLimitBytes.load(); }

    // The member at index into out (sized for its unpacked size): exactly its bytes, their
    // CRC-32 and BLAKE2sp hash the header's; for a hard link or a file copy, the bytes of the
    // member it names. False, with the reason set, when they cannot be produced.
    bool extract(size_t index, OutputBuffer& out);

    // What the requests so far have done, as they stood when asked.
    ExtractCounts counts() const;

  private:
    enum class Keep { nothing, inCache, inSpill };

    // A waiting decoder keeps the packed bytes it read from a file up to this size, which most
    // members fit, and lets go of a larger buffer.
    static constexpr size_t largestKeptPacked = size_t{1} << 20;

    // extract() but for what a failure's reason adds about the member's checks.
    bool extractChecked(size_t asked, OutputBuffer& out);
    bool extractAlone(size_t index, OutputBuffer& out);
    bool extractFromStream(size_t index, OutputBuffer& out);
    // Whether the cache or the spill held the member, whose bytes out then has.
    bool fromRetained(size_t index, OutputBuffer& out);
    // The rest of extractFromStream, with streamMutex held.
    bool decodeFromStream(size_t index, OutputBuffer& out);
    // After the member broken of the stream that starts at start did not decode.
    void markBroken(size_t start, size_t broken);
    // A window larger than the retained one goes when the request that grew it ends.
    void letGoOfLargeWindow();
    // Whether the member's stream would need a window past the limit by the member's end; the
    // reason is set when it would.
    bool passesWindowLimit(size_t index) const;
    // Whether a request ahead of the stream's position had better go on from a checkpoint
    // nearer to it: when passing the members up to that one would keep none of them.
    bool skipsAhead(size_t start, size_t index);
    // Brings the decoder to a place in the stream that starts at start from which index can be
    // reached: the latest checkpoint before it, or the stream's first member.
    void goBackFor(size_t start, size_t index);
    // Decodes the members from the stream's position up to index, keeping what is worth keeping.
    bool advanceTo(size_t index);
    // The first of the members from `from` up to target that would all still be in the cache when
    // the pass reached target, were each kept there as it went by.
    size_t firstLasting(size_t from, size_t target);
    // Where a member passed on the way goes: to the cache when it lasts there, else to the spill
    // while it has room.
    Keep keepFor(size_t passed, bool lasts);
    void retain(size_t index, Keep keep, OutputBuffer kept);
    // Members the cache let go of that no request has had go to the spill while it has room.
    void spillEvicted(const std::vector<MemberCache::Evicted>& evicted);
    void checkpointIfDue(size_t member);
    // The cache's members give way to the memory the checkpoints hold.
    void reserveForCheckpoints();
    bool decodeMember(Unpacker& unpacker, size_t index, OutputBuffer* out);
    bool checkResult(const Member& member, const OutputBuffer& out) const;
    // The reason for a member that needs broken, which cannot be decoded; false.
    bool failBroken(size_t index, size_t broken) const;
    // The same right after the decoder failed on broken, naming the bound it refused if any.
    bool failDecoding(const Unpacker& unpacker, size_t index, size_t broken) const;

    const Archive& archive;
    // Each member's first member of its solid stream.
    std::vector<uint32_t> streamStarts;
    // The bytes a solid stream has produced by each member's end.
    std::vector<uint64_t> streamBytesThrough;
    std::atomic<uint64_t> retainedWindowBytes{defaultRetainedWindow};
    std::atomic<uint64_t> windowLimitBytes{defaultWindowLimit};

    // A non-solid archive's decoders.
    UnpackerPool pool;

    // A solid archive's decoder and where it stands, which one request at a time may touch, with
    // the checkpoints it takes and goes back to.
    std::mutex streamMutex;
    std::unique_ptr<Unpacker> streamUnpacker;
    // The stream the decoder stands in, and the member it would decode next; none before the
    // first request of a solid archive.
    static constexpr size_t none = SIZE_MAX;
    size_t stream = none;
    size_t next = 0;
    // The first member of each stream that cannot be decoded, by the stream's first member.
    std::unordered_map<size_t, size_t> brokenFrom;
    Checkpoints checkpoints;

    // Taken after streamMutex when both are held, never before it.
    mutable std::mutex cacheMutex;
    MemberCache cache;
    // Which members of a solid archive have been handed out at least once, by a decoder or the
    // cache.
    std::vector<bool> handedOut;
    // Locked itself, after cacheMutex when both are held; only the request holding streamMutex
    // writes to it.
    MemberSpill spill;

    std::atomic<uint64_t> decodedCount{0};
    std::atomic<uint64_t> restartCount{0};
    std::atomic<uint64_t> resumeCount{0};
    std::atomic<uint64_t> cacheHitCount{0};
    std::atomic<uint64_t> spillHitCount{0};
    std::atomic<uint64_t> spilledCount{0};
    std::atomic<uint64_t> checkpointCount{0};
};

}  // namespace rar
