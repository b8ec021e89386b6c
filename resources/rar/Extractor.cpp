#include "resources/rar/Extractor.h"

#include <blake2.h>

#include <algorithm>
#include <limits>
#include <string>

#include "resources/Crc32.h"
#include "resources/Errors.h"

namespace rar {

namespace {

bool crcMatches(const OutputBuffer& out, uint32_t expected) {
    if (out.size() == 0) {
        return expected == 0;
    }
    return crc32Of(out.data(), out.size()) == expected;
}

bool blake2spMatches(const OutputBuffer& out, const std::array<uint8_t, 32>& expected) {
    std::array<uint8_t, 32> digest{};
    return blake2sp(digest.data(), out.data(), nullptr, digest.size(), out.size(), 0) == 0 &&
           digest == expected;
}

// Every check the member's header carries: a 5.0 member may have a CRC-32, a BLAKE2sp hash,
// both or neither.
bool checksMatch(const OutputBuffer& out, const Member& member) {
    return (!member.hasCrc || crcMatches(out, member.crc)) &&
           (!member.hasBlake2sp || blake2spMatches(out, member.blake2sp));
}

// Directories and links take no part in a stream; a member that does not continue the stream
// begins one, and so does the first member, whatever its flags.
std::vector<uint32_t> streamStartsOf(const std::vector<Member>& members) {
    std::vector<uint32_t> starts(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const bool continues = members[i].continuesStream || !carriesData(members[i]);
        starts[i] = i > 0 && continues ? starts[i - 1] : static_cast<uint32_t>(i);
    }
    return starts;
}

// Stored members pass the window by, untouched.
std::vector<uint64_t> streamBytesOf(const std::vector<Member>& members,
                                    const std::vector<uint32_t>& starts) {
    std::vector<uint64_t> through(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t before = starts[i] == i ? 0 : through[i - 1];
        const Member& member = members[i];
        const uint64_t own = carriesData(member) && !member.isStored() ? member.unpackedSize : 0;
        through[i] = before + std::min(own, UINT64_MAX - before);
    }
    return through;
}

std::string mebibytes(uint64_t bytes) {
    return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

// The size cap of a member handed out holds for one decoded as history too: its bytes pass
// through the same window and would be as large.
Refusal whyRefused(const Member& member) {
    if (member.unpackedSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return {embers::ErrorCode::limit,
                "is too large to hold (" + std::to_string(member.unpackedSize) + " bytes)"};
    }
    return whyNotExtractable(member);
}

}  // namespace

Extractor::Extractor(const Archive& opened, size_t cacheLimit, uint64_t spillLimit)
    : archive(opened),
      streamStarts(archive.isSolid() ? streamStartsOf(archive.members()) : std::vector<uint32_t>{}),
      streamBytesThrough(streamBytesOf(archive.members(), streamStarts)),
      checkpoints(archive, streamStarts),
      cache(cacheLimit),
      spill(spillLimit) {
    if (archive.isSolid()) {
        handedOut.assign(archive.members().size(), false);
    }
}

void Extractor::setCacheLimit(size_t bytes) {
    const std::lock_guard<std::mutex> streamLock(streamMutex);
    checkpoints.trimHeapTo(bytes / 4);
    std::vector<MemberCache::Evicted> evicted;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        evicted = cache.setReserved(checkpoints.heapBytes());
        for (MemberCache::Evicted& more : cache.setLimit(bytes)) {
            evicted.push_back(std::move(more));
        }
    }
    spillEvicted(evicted);
}

size_t Extractor::cacheLimit() const {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    return cache.limit();
}

void Extractor::setSpillLimit(uint64_t bytes) {
    const std::lock_guard<std::mutex> streamLock(streamMutex);
    checkpoints.dropSpilled();
    spill.setLimit(bytes);
    reserveForCheckpoints();
}

uint64_t Extractor::spillLimit() const {
    return spill.limit();
}

void Extractor::setRetainedWindow(uint64_t bytes) {
    const std::lock_guard<std::mutex> streamLock(streamMutex);
    retainedWindowBytes = bytes;
    letGoOfLargeWindow();
}

void Extractor::setWindowLimit(uint64_t bytes) {
    const std::lock_guard<std::mutex> streamLock(streamMutex);
    windowLimitBytes = bytes;
    if (streamUnpacker != nullptr) {
        streamUnpacker->limitWindow(bytes);
    }
}

ExtractCounts Extractor::counts() const {
    ExtractCounts now;
    now.decoded = decodedCount.load();
    now.restarts = restartCount.load();
    now.resumes = resumeCount.load();
    now.cacheHits = cacheHitCount.load();
    now.spillHits = spillHitCount.load();
    now.spilled = spilledCount.load();
    now.checkpoints = checkpointCount.load();
    return now;
}

bool Extractor::extract(size_t asked, OutputBuffer& out) {
    if (extractChecked(asked, out)) {
        return true;
    }
    const int source = bytesSource(archive, asked);
    const Member& member = archive.members()[source < 0 ? asked : static_cast<size_t>(source)];
    if (getLastErrorCode() == embers::ErrorCode::damaged && member.unreadableHash &&
        !member.hasCrc && !member.hasBlake2sp) {
        // Copied first: the reason is rewritten in the buffer it is read from.
        const std::string reason = getLastError();
        setLastError("%s (no checksum could be read)", reason.c_str());
    }
    return false;
}

bool Extractor::extractChecked(size_t asked, OutputBuffer& out) {
    const char* archiveName = archive.name().c_str();
    const int source = bytesSource(archive, asked);
    if (source < 0) {
        setLastError(embers::ErrorCode::damaged, "%s: %s links to no member of its size",
                     archiveName, archive.members()[asked].name.c_str());
        return false;
    }
    const size_t index = static_cast<size_t>(source);
    const Member& member = archive.members()[index];
    if (const Refusal why = whyRefused(member); why.refuses()) {
        setLastError(why.code, "%s: %s %s", archiveName, member.name.c_str(), why.words.c_str());
        return false;
    }
    // A link's bytes name another file; handing them out as the member's contents would give the
    // caller a path in place of a resource. It still takes its part in a solid stream.
    if (member.isSymbolicLink()) {
        setLastError(embers::ErrorCode::unsupported, "%s: %s is a symbolic link", archiveName,
                     member.name.c_str());
        return false;
    }
    return archive.isSolid() ? extractFromStream(index, out) : extractAlone(index, out);
}

bool Extractor::extractAlone(size_t index, OutputBuffer& out) {
    std::unique_ptr<Unpacker> unpacker = pool.take();
    if (unpacker == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: no memory for the dictionary",
                     archive.name().c_str());
        return false;
    }
    unpacker->limitWindow(windowLimitBytes);
    const bool decoded =
        decodeMember(*unpacker, index, &out) || failDecoding(*unpacker, index, index);
    // The 2.9 method may leave a PPMd model of up to 256 MiB behind. Nothing goes on from it in
    // a non-solid archive, so it goes with the decoder rather than stay for the source's life;
    // so do a grown window and a large member's packed bytes, which waiting decoders would keep.
    if (!mayLeaveLargeModel(archive.members()[index]) &&
        unpacker->letGoOfWindow(largestKeptPacked)) {
        pool.giveBack(std::move(unpacker));
    }
    return decoded && checkResult(archive.members()[index], out);
}

bool Extractor::extractFromStream(size_t index, OutputBuffer& out) {
    if (fromRetained(index, out)) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(streamMutex);
    // The request that held the stream while this one waited may have kept the member.
    if (fromRetained(index, out)) {
        return true;
    }
    if (streamUnpacker == nullptr) {
        // The dictionary and tables are megabytes: made once, on the first request.
        auto made = std::make_unique<Unpacker>();
        if (!made->isOk()) {
            setLastError(embers::ErrorCode::outOfMemory, "%s: no memory for the dictionary",
                         archive.name().c_str());
            return false;
        }
        streamUnpacker = std::move(made);
        streamUnpacker->limitWindow(windowLimitBytes);
    }
    const bool decoded = decodeFromStream(index, out);
    letGoOfLargeWindow();
    return decoded;
}

void Extractor::markBroken(size_t start, size_t broken) {
    // A stream stopped by the window limit is sound: a larger limit may still decode it.
    if (!streamUnpacker->passedWindowLimit()) {
        brokenFrom[start] = broken;
    }
    stream = none;
}

void Extractor::letGoOfLargeWindow() {
    if (streamUnpacker == nullptr || streamUnpacker->windowBytes() <= retainedWindowBytes) {
        return;
    }
    // The stream's next request starts it again, or goes on from a checkpoint.
    stream = none;
    if (!streamUnpacker->letGoOfWindow(static_cast<size_t>(retainedWindowBytes.load()))) {
        streamUnpacker.reset();
    }
}

bool Extractor::passesWindowLimit(size_t index) const {
    const Member& first = archive.members()[streamStarts[index]];
    const uint64_t dictionary =
        first.format == Format::rar5 ? first.dictionarySize : uint64_t{Window::size};
    const uint64_t needed = Window::ringFor(dictionary, streamBytesThrough[index]);
    if (needed <= windowLimitBytes) {
        return false;
    }
    setLastError(embers::ErrorCode::limit,
                 "%s: %s needs a window of %s, past the window limit of %s", archive.name().c_str(),
                 archive.members()[index].name.c_str(), mebibytes(needed).c_str(),
                 mebibytes(windowLimitBytes).c_str());
    return true;
}

bool Extractor::fromRetained(size_t index, OutputBuffer& out) {
    std::optional<OutputBuffer> held;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        held = cache.take(index);
        if (held) {
            handedOut[index] = true;
        }
    }
    // Only members whose size and checks were right are kept, in the cache or the spill.
    if (held) {
        ++cacheHitCount;
        out = std::move(*held);
        return true;
    }
    if (spill.get(index, out)) {
        ++spillHitCount;
        return true;
    }
    return false;
}

bool Extractor::decodeFromStream(size_t index, OutputBuffer& out) {
    const size_t start = streamStarts[index];
    const auto broken = brokenFrom.find(start);
    if (broken != brokenFrom.end() && index >= broken->second) {
        return failBroken(index, broken->second);
    }
    if (passesWindowLimit(index)) {
        return false;
    }
    if (stream != start || next > index || skipsAhead(start, index)) {
        goBackFor(start, index);
    }
    if (!advanceTo(index)) {
        return false;
    }
    next = index + 1;
    if (!decodeMember(*streamUnpacker, index, &out)) {
        markBroken(start, index);
        return failDecoding(*streamUnpacker, index, index);
    }
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        handedOut[index] = true;
    }
    return checkResult(archive.members()[index], out);
}

bool Extractor::skipsAhead(size_t start, size_t index) {
    const std::optional<size_t> ahead = checkpoints.latest(start, index);
    if (!ahead || *ahead <= next) {
        return false;
    }
    // With the spill full, members passed go nowhere but to the cache, which keeps only the last
    // ones before the request: going on from the checkpoint nearer to it saves decoding the rest.
    return !spill.hasRoomFor(archive.members()[next].unpackedSize);
}

void Extractor::goBackFor(size_t start, size_t index) {
    const bool behind = stream != none && (start < stream || (start == stream && index < next));
    stream = start;
    if (const std::optional<size_t> from =
            checkpoints.resume(start, index, *streamUnpacker, spill.file())) {
        ++resumeCount;
        next = *from;
        return;
    }
    if (behind) {
        ++restartCount;
    }
    streamUnpacker->restartStream();
    next = start;
}

bool Extractor::advanceTo(size_t index) {
    const std::vector<Member>& members = archive.members();
    const bool passing = next < index;
    const size_t lastingFrom = firstLasting(next, index);
    for (; next < index; ++next) {
        const Member& member = members[next];
        if (!carriesData(member)) {
            continue;
        }
        const Keep keep = keepFor(next, next >= lastingFrom);
        // The spill keeps a member for good, so no checkpoint is needed to decode it again; one
        // lands before the next member it does not take.
        if (keep != Keep::inSpill) {
            checkpointIfDue(next);
        }
        OutputBuffer kept(keep != Keep::nothing ? member.unpackedSize : 0);
        if (whyRefused(member).refuses() ||
            !decodeMember(*streamUnpacker, next, keep != Keep::nothing ? &kept : nullptr)) {
            const size_t broken = next;
            markBroken(stream, broken);
            return failDecoding(*streamUnpacker, index, broken);
        }
        // A member that decodes but fails its own check leaves the stream going: later members
        // have their own checks to tell whether they came out right.
        if (keep != Keep::nothing && kept.size() == member.unpackedSize &&
            checksMatch(kept, member)) {
            retain(next, keep, std::move(kept));
        }
    }
    // Where a request had to pass members, the next may want to come back to its own.
    if (passing) {
        checkpointIfDue(index);
    }
    return true;
}

size_t Extractor::firstLasting(size_t from, size_t target) {
    const std::vector<Member>& members = archive.members();
    const std::lock_guard<std::mutex> lock(cacheMutex);
    // Every member kept on the way is newer in the cache than those kept before it, so those that
    // last are the ones that fit together, counted back from the target.
    uint64_t kept = 0;
    size_t first = target;
    for (; first > from; --first) {
        const size_t passed = first - 1;
        const uint64_t size = members[passed].unpackedSize;
        if (!carriesData(members[passed]) || handedOut[passed] || cache.contains(passed) ||
            spill.contains(passed)) {
            continue;
        }
        if (!cache.admits(size) || !cache.admits(kept + size)) {
            break;
        }
        kept += size;
    }
    return first;
}

Extractor::Keep Extractor::keepFor(size_t passed, bool lasts) {
    const uint64_t size = archive.members()[passed].unpackedSize;
    if (spill.contains(passed)) {
        return Keep::nothing;
    }
    const bool spillable = spill.hasRoomFor(size);
    std::vector<MemberCache::Evicted> evicted;
    Keep keep = Keep::nothing;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        if (handedOut[passed] || cache.contains(passed)) {
            return Keep::nothing;
        }
        if (lasts || (spillable && cache.admits(size))) {
            // Room first, so that decoding the member into memory does not pass the bound. A
            // member that would not last evicts only members older still, which would not last
            // either.
            evicted = cache.makeRoomFor(size);
            keep = lasts ? Keep::inCache : Keep::inSpill;
        } else if (spillable && size <= largestUncachedSpill) {
            keep = Keep::inSpill;
        }
    }
    spillEvicted(evicted);
    return keep;
}

void Extractor::retain(size_t index, Keep keep, OutputBuffer kept) {
    if (keep == Keep::inSpill) {
        if (spill.put(index, kept.data(), kept.size())) {
            ++spilledCount;
        }
        return;
    }
    std::vector<MemberCache::Evicted> evicted;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        evicted = cache.put(index, std::move(kept));
    }
    spillEvicted(evicted);
}

void Extractor::spillEvicted(const std::vector<MemberCache::Evicted>& evicted) {
    for (const MemberCache::Evicted& member : evicted) {
        if (!spill.contains(member.index) && spill.hasRoomFor(member.bytes.size()) &&
            spill.put(member.index, member.bytes.data(), member.bytes.size())) {
            ++spilledCount;
        }
    }
}

void Extractor::checkpointIfDue(size_t member) {
    size_t share = 0;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        share = cache.limit() / 4;
    }
    // The windows go to the spill's last quarter while it takes writes, else to memory.
    const SpillFile& file = spill.file();
    const uint64_t windowRoom =
        file.hasRoomFor(0) ? std::max<uint64_t>(file.limit() / 4, share) : share;
    if (!checkpoints.due(member, *streamUnpacker, windowRoom)) {
        return;
    }
    const size_t room = share - std::min(share, checkpoints.heapBytes());
    if (checkpoints.take(member, *streamUnpacker, spill.file(), room)) {
        ++checkpointCount;
        reserveForCheckpoints();
    }
}

void Extractor::reserveForCheckpoints() {
    std::vector<MemberCache::Evicted> evicted;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        evicted = cache.setReserved(checkpoints.heapBytes());
    }
    spillEvicted(evicted);
}

bool Extractor::decodeMember(Unpacker& unpacker, size_t index, OutputBuffer* out) {
    ++decodedCount;
    return unpacker.unpack(archive, archive.members()[index], out);
}

bool Extractor::checkResult(const Member& member, const OutputBuffer& out) const {
    if (out.size() != member.unpackedSize) {
        setLastError(embers::ErrorCode::damaged, "%s: %s is damaged (%zu of %llu bytes)",
                     archive.name().c_str(), member.name.c_str(), out.size(),
                     static_cast<unsigned long long>(member.unpackedSize));
        return false;
    }
    if (member.hasCrc && !crcMatches(out, member.crc)) {
        setLastError(embers::ErrorCode::checksum, "%s: %s fails its CRC check",
                     archive.name().c_str(), member.name.c_str());
        return false;
    }
    if (member.hasBlake2sp && !blake2spMatches(out, member.blake2sp)) {
        setLastError(embers::ErrorCode::checksum, "%s: %s fails its BLAKE2sp check",
                     archive.name().c_str(), member.name.c_str());
        return false;
    }
    return true;
}

bool Extractor::failBroken(size_t index, size_t broken) const {
    const std::vector<Member>& members = archive.members();
    const char* archiveName = archive.name().c_str();
    // A member the stream needs and this reader cannot decode (encrypted, packed by an unknown
    // method) tells its own kind; one that failed in decoding is damaged.
    Refusal why = whyRefused(members[broken]);
    if (!why.refuses()) {
        why = {embers::ErrorCode::damaged, "is damaged"};
    }
    if (index == broken) {
        setLastError(embers::ErrorCode::damaged, "%s: %s is damaged", archiveName,
                     members[index].name.c_str());
    } else {
        setLastError(why.code, "%s: %s needs %s, which %s", archiveName,
                     members[index].name.c_str(), members[broken].name.c_str(), why.words.c_str());
    }
    return false;
}

bool Extractor::failDecoding(const Unpacker& unpacker, size_t index, size_t broken) const {
    if (unpacker.passedWindowLimit()) {
        setLastError(embers::ErrorCode::limit, "%s: %s needs a window past the window limit of %s",
                     archive.name().c_str(), archive.members()[index].name.c_str(),
                     mebibytes(windowLimitBytes).c_str());
        return false;
    }
    const char* refusal = unpacker.refusal();
    if (refusal == nullptr) {
        return failBroken(index, broken);
    }
    const std::vector<Member>& members = archive.members();
    if (index == broken) {
        setLastError(embers::ErrorCode::limit, "%s: %s %s", archive.name().c_str(),
                     members[index].name.c_str(), refusal);
    } else {
        setLastError(embers::ErrorCode::limit, "%s: %s needs %s, which %s", archive.name().c_str(),
                     members[index].name.c_str(), members[broken].name.c_str(), refusal);
    }
    return false;
}

}  // namespace rar
