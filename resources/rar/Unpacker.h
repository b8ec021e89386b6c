#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/Refusal.h"
#include "resources/rar/RarArchive.h"
#include "resources/rar/Unpack15.h"
#include "resources/rar/Unpack20.h"
#include "resources/rar/Unpack29.h"
#include "resources/rar/Unpack50.h"
#include "resources/rar/Window.h"

namespace rar {

// The whole decoding state of one stream of members: the dictionary and the packing methods'
// tables and models. It lives as long as the archive's source, so a solid stream can go on from
// the member it stands after; a member that does not continue the stream starts it afresh.
class Unpacker {
  public:
    Unpacker() = default;
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    bool isOk() const { return window.isOk(); }

    // Produces one member's bytes into out (or nowhere when out is null), going on from the
    // state the previous member left when this one continues a solid stream that has started.
    // False when the member cannot be decoded; the size and CRC-32 are the caller's to check.
    bool unpack(const Archive& archive, const Member& member, OutputBuffer* out);

    // The next member starts a stream, whatever its flags say.
    void restartStream() { streamStarted = false; }

    // The window never grows past bytes (Window::limitRing): a member that would need more fails,
    // and passedWindowLimit() says so.
    void limitWindow(uint64_t bytes) { window.limitRing(bytes); }
    bool passedWindowLimit() const { return window.passedLimit(); }
    // The memory a request may leave behind: the window's ring and the packed bytes of the last
    // member read from a file.
    uint64_t windowBytes() const { return window.capacity(); }
    // Lets go of a window larger than the first, small one, so the next member starts its stream
    // afresh, and of packed bytes beyond keepPacked. False when not even the small window could
    // be had: the decoder is then of no use.
    bool letGoOfWindow(size_t keepPacked);

    // After a failed unpack(), which bound on the work the archive asked for it passed (a failure
    // of kind limit), or null when it failed for another reason.
    const char* refusal() const { return unpack29.refusal(); }

    // Everything a stream standing between two members needs to go on from there, but the
    // window's bytes: the tables and distances of each method that may carry them on, and the
    // window's counts.
    struct Saved {
        Unpack15 unpack15;
        Unpack20 unpack20;
        Unpack50 unpack50;
        Window::Saved window;
    };
    // Whether the stream can be saved where it stands: it has produced a member, and the 2.9
    // method, whose PPM model may be hundreds of megabytes, has taken no part in it.
    bool canSave() const { return streamStarted && !usedMethod29; }
    // Only between two members, when canSave().
    std::unique_ptr<Saved> save() const;
    // Goes back to where saved was taken; the caller then writes the window's bytes from
    // saved.window.keptFrom up to produced() through history().runs(). False when the window
    // cannot be had: the next member must then start its stream afresh.
    bool restore(const Saved& saved);

    // The window of the stream, which a checkpoint reads and writes.
    Window& history() { return window; }
    // The bytes the stream has produced since it started.
    uint64_t produced() const { return window.produced(); }
    // Where the window stands between two members: among its counts, its dictionary and the first
    // byte the stream may still need, from which a checkpoint keeps the window's bytes.
    Window::Saved windowState() const { return window.save(); }

  private:
    // Window and every method's tables, models and filters as a stream's first member has them.
    void startStream(const Member& member);
    bool decode(const Member& member, BitReader& in, bool solid);

    Window window;
    Unpack15 unpack15;
    Unpack20 unpack20;
    Unpack29 unpack29;
    Unpack50 unpack50;
    std::vector<uint8_t> packed;
    // Has the current solid stream produced a member yet.
    bool streamStarted = false;
    // Has the 2.9 method decoded a member of it.
    bool usedMethod29 = false;
};

// Can this reader produce the member's bytes at all.
bool isExtractable(const Member& member);

// Whether decoding the member may leave megabytes of model behind in the decoder (the 2.9
// method's PPMd).
bool mayLeaveLargeModel(const Member& member);

// Why it cannot ("is encrypted", "is a directory", ...), for the reason a request fails with;
// nothing refused when it can.
Refusal whyNotExtractable(const Member& member);

// Does the member take part in a solid stream: directories and links carry no data, whatever
// their flags say.
bool carriesData(const Member& member);

// The member whose bytes the one at index gives: itself, or for a hard link or a file copy the
// member it names (followed through a short chain of such links), which must declare the link's
// size. -1 when a link names no such member.
int bytesSource(const Archive& archive, size_t index);

}  // namespace rar
