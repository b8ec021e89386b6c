#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace embers {

// What kind of failure a reason reports, to switch on; the reason's text says which file and what.
enum class ErrorCode : uint8_t {
    none,
    // No such file, member, folder or mount.
    notFound,
    // A file could not be opened or read, or a path is not allowed ("..", absolute, a link out).
    io,
    // The bytes are no archive, or no image, of any kind read.
    notAnArchive,
    // A header or a stream holds values no writer makes.
    damaged,
    // The data ends before what its headers promise.
    truncated,
    // A format, method, feature or request this reader does not handle.
    unsupported,
    encrypted,
    // The bytes decoded but differ from the checksum stored beside them.
    checksum,
    // A size or an amount of work beyond the bounds the reader keeps to.
    limit,
    outOfMemory,
    // The caller's request itself is wrong: a null name, a buffer too small, a mount not there.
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
