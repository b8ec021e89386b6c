#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace embers {

// What kind of failure a reason reports, to switch on; the reason's text says which file and what.
// Every failure has one kind, and the rules below say which. Where the words of a reason and the
// facts differ (an archive cut inside its "damaged main header"), the code follows the facts.
enum class ErrorCode : uint8_t {
    none,
    // The name leads to nothing: no such file, member, folder or mount. A lookup that searched
    // several places is notFound only when none of them holds the name; when one holds it but
    // cannot give it, the lookup takes the kind of the first such place (damaged, checksum,
    // encrypted, ...), whose words its reason quotes.
    notFound,
    // A file that is there could not be opened, read or written: no permission, a failing read,
    // a directory (or a directory member) where a file was asked for; or a path is not allowed
    // ("..", absolute, a link out).
    io,
    // The bytes are of no kind the reader asked reads, though they may be a sound file of another
    // kind: not a RAR or RAR 5.0 archive, not a PNG, BMP, JPEG or DDS file (a bad signature), not
    // a cube map where one is asked for, or bytes a loader refused without saying why.
    notAnArchive,
    // A header or a stream holds values no writer makes: a bad header CRC, a header shorter than
    // its fields, impossible sizes or counts, a stream that does not decode, a hard link to a
    // member that is not there, a member of a solid stream that the one asked for needs, an
    // archive of no members (which no writer makes).
    damaged,
    // The data ends before what its headers promise ("truncated in IDAT", an archive cut inside a
    // header, a pixel offset beyond the end of the file), or a file is empty where an image was
    // asked for.
    truncated,
    // A sound file, or a request, that uses what this reader does not handle: a compression
    // method, volumes, comments, links, a pixel format, an image type, an extension that no
    // loader is registered for, a GL feature the driver lacks.
    unsupported,
    // Encrypted members or headers; no password is taken.
    encrypted,
    // The bytes decoded but differ from the checksum stored beside them: ZIP and RAR CRC-32s,
    // BLAKE2sp, a PNG chunk's CRC, zlib's Adler-32 of PNG image data.
    checksum,
    // A size or an amount of work beyond the bounds the reader keeps to: the texture size limit,
    // a member or file too large to hold, the RAR filters' work bounds, a RAR window past its
    // limit, JPEG scans, libpng's user limits, a colour map longer than its indices reach.
    limit,
    // Memory for pixels, a member, a listing or a decoder could not be had, for a size within
    // the bounds.
    outOfMemory,
    // The caller's request itself is wrong: a null name, a buffer too small, a mount not there, a
    // file name with no extension or an extension too long, a loader's key already taken, a null
    // or unreadable FileData handed to an archive source, a face size below 1.
    invalidArgument,
};

// "not found", "truncated", ...: the code in words.
const char* errorCodeName(ErrorCode code);

// A failure: its code and its reason, "NAME: what was wrong".
struct Error {
    ErrorCode code = ErrorCode::none;
    std::string message;
};

// A value, or the Error that stopped it. Nothing in the API throws: a caller tests ok() (or the
// result itself) before taking value().
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T result) : state(std::move(result)) {}        // NOLINT(google-explicit-constructor)
    Result(Error failure) : state(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Require ok().
    T& value() & { return *checked(); }
    const T& value() const& { return *checked(); }
    T&& value() && { return std::move(*checked()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return checked(); }
    const T* operator->() const { return checked(); }

    // The failure; a code of none when the result is ok.
    const Error& error() const { return ok() ? noError() : std::get<1>(state); }

  private:
    T* checked() {
        assert(ok());
        return std::get_if<0>(&state);
    }
    const T* checked() const {
        assert(ok());
        return std::get_if<0>(&state);
    }
    static const Error& noError() {
        static const Error none;
        return none;
    }

    std::variant<T, Error> state;
};

// A step that gives no value: ok, or the Error that stopped it.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error failure) : failed(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return failed.code == ErrorCode::none; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return failed; }

  private:
    Error failed;
};

}  // namespace embers
