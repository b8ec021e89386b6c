#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embers/Bytes.h"
#include "embers/Error.h"
#include "embers/Image.h"

namespace embers {

// Names inside an Assets follow one set of rules in every kind of mount alike:
// - UTF-8, "/" between folders; "\" is taken for "/", and empty and "." parts are dropped, so
//   "a//b/./c/" is "a/b/c". "" is the root folder.
// - A name with a ".." part, one that starts with "/" (or "\"), and one holding a zero byte are
//   refused with ErrorCode::io, before any mount is asked: nothing outside a mount is reachable.
// - ASCII letters match without regard to case, in folders as in archives; other bytes match as
//   they are. When several entries match a name so, the one spelt exactly as asked wins, else the
//   first in byte order. A folder mount finds an exact spelling with one lstat, and scans each
//   folder of the path otherwise.
// - Names that differ only in case are one name: list and walk give it once, spelt as the first
//   in byte order, and an earlier mount's name shadows every spelling of it in later mounts.
// - Folders are implied by the names below them: an archive holding "a/b/c.png" has the folders
//   "a" and "a/b" whether or not it stores entries for them. A mount point implies its folders
//   too. Archive member names are read by the same rules; a member whose stored name has a ".."
//   part is left out, and a leading "/" is dropped.
// - Links are listed and stat'd as links, with the size of what they lead to; reading one reads
//   what it leads to, inside its own mount. A link leading out of its mount is refused with
//   ErrorCode::io, one leading nowhere with ErrorCode::notFound; so is a path through a folder
//   link that leads out. A link stored in a RAR 2.x archive is not followed (unsupported).
//
// What each failure is, to switch on (the message always says which name and why):
// - notFound: no mount holds the name; a mount's path that is not there.
// - invalidArgument: reading a folder, listing a file, a mount point that breaks the rules, a
//   handle that is not mounted, a seek past the end.
// - notAnArchive: a file mounted that is no folder, ZIP or RAR archive, whatever the options.
// - truncated, damaged, unsupported, encrypted: an archive refused at mount; as well, with
//   checksum, limit, io and outOfMemory, a member that cannot be read.

// rar is the 2.x to 4.x format (marker "Rar!" 1A 07 00), rar5 the 5.0 one.
enum class MountKind : uint8_t { folder, zip, rar, rar5 };
enum class EntryKind : uint8_t { file, directory, link };
enum class ChecksumKind : uint8_t { none, crc32, blake2sp, crc32AndBlake2sp };

// Stands for one mount of one Assets; 0 is none.
struct MountHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(MountHandle other) const { return id == other.id; }
    bool operator!=(MountHandle other) const { return id != other.id; }
};

struct MountOptions {
    // Searched before every mount already there, instead of after them.
    bool prepend = false;
    // Accepts the members listed before an archive's damage or truncation, as addZipSource and
    // addRarSource do, instead of refusing the archive. A ZIP archive whose end record is gone
    // has no directory left to list: it is accepted as empty. A file that is no archive at all is
    // refused all the same.
    bool acceptDamaged = false;
    // The bound of a solid RAR stream's cache of members, in bytes.
    size_t cacheLimit = size_t{64} << 20;
    // The bound of the temporary file that keeps what that cache lets go, in bytes; 0 makes none.
    uint64_t spillLimit = uint64_t{1} << 30;
    // The largest window a solid RAR stream keeps between requests, in bytes: a larger one goes
    // when its request ends, and the stream's next request decodes it again.
    uint64_t retainedWindow = uint64_t{256} << 20;
    // The largest window a RAR stream may grow to: a member whose stream needs more (its
    // dictionary, or all its bytes up to the member's end when they are fewer) gives an error of
    // kind limit.
    uint64_t windowLimit = uint64_t{1} << 30;
};

struct EntryInfo {
    // The full name in the Assets, mount point included, as the winning mount spells it.
    std::string name;
    EntryKind kind = EntryKind::file;
    uint64_t size = 0;
    MountHandle mount;
    MountKind mountKind = MountKind::folder;
    // Archive members only: the bytes stored, how, and what checks them.
    std::optional<uint64_t> packedSize;
    // "stored", "deflate", "rar 2.0", "rar 2.9", "rar 5.0", ...; empty for a folder's file.
    std::string method;
    ChecksumKind checksum = ChecksumKind::none;
    // Seconds since 1970 (UTC), when known. The DOS times of ZIP and RAR 2.x headers carry no
    // zone and are taken as UTC; a ZIP member's extended timestamp, when it has one, is used
    // instead.
    std::optional<int64_t> modified;
};

// Reads one file of an Assets. Stays valid after its mount is unmounted, and after the Assets is
// gone: it holds what it reads (the open file, the archive's bytes or its mount). A folder's file
// and a stored member stream from their file without being held whole, and a stored member read
// in order from its first byte to its last is checked against its CRC-32 on the way: the read
// that ends it fails on a mismatch (a RAR 5.0 member checked by BLAKE2sp alone is not checked so).
// A compressed member is decoded whole, and checked, on the first read. Not for two threads at
// once.
class Reader {
  public:
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    uint64_t size() const;
    uint64_t tell() const;
    // Up to count bytes into dest from the position, moving it on: the count read, 0 at the end.
    Result<size_t> read(void* dest, size_t count);
    // Offsets past the end are refused.
    Result<void> seek(uint64_t offset);
    // Does it stream, rather than hold the whole file once read.
    bool streams() const;

    // What a Reader reads from, which only the mounts make.
    class Source;
    explicit Reader(std::unique_ptr<Source> from);

  private:
    std::unique_ptr<Source> source;
    uint64_t position = 0;
};

// A set of mounts: folders, ZIP archives and RAR archives, on disk or in memory, searched in an
// order the caller controls; the first mount that holds a name answers for it, and one that does
// not (a folder included) leaves it to the next. Nothing outside the mounts is read: there is no
// working-directory lookup. Every member function may run on many threads at once, mount and
// unmount included: a search sees the mounts as they were before a change or after it.
class Assets {
  public:
    Assets();
    ~Assets();
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // Mounts a folder or an archive, told apart by content, with its names under the mount point
    // at ("" for the root, else a folder name such as "textures"). A directory is a folder; a
    // file is a ZIP archive by its end record or a local header at its start, a RAR archive by
    // either format's marker at its start, whatever its name. An archive whose directory is
    // damaged, truncated, or stops at a block this reader does not read is refused unless the
    // options accept it. path may use "\" or "/" between folders.
    Result<MountHandle> mount(const std::string& path, const std::string& at = "",
                              const MountOptions& options = {});
    // Mounts an archive from memory, such as one read from another mount; name is what reasons
    // call it.
    Result<MountHandle> mount(Bytes bytes, const std::string& name, const std::string& at = "",
                              const MountOptions& options = {});
    Result<void> unmount(MountHandle mount);

    // The mounts in search order.
    std::vector<MountHandle> mounts() const;

    // Does stat succeed.
    bool exists(std::string_view name) const;
    // The entry the first mount holding the name gives. "" is the root folder, with no mount when
    // nothing is mounted.
    Result<EntryInfo> stat(std::string_view name) const;
    // The entries directly in the folder dir ("" for the root), files and folders, over every
    // mount, the first mount in search order winning a name; sorted by name.
    Result<std::vector<EntryInfo>> list(std::string_view dir = {}) const;
    // Every entry below dir, at any depth, in the same order as a recursive list gives them (a
    // folder before what it holds); stops early when visit gives false.
    Result<void> walk(std::string_view dir,
                      const std::function<bool(const EntryInfo&)>& visit) const;

    Result<Bytes> read(std::string_view name) const;
    Result<Reader> open(std::string_view name) const;

    // Reads and decodes an image, as decodeImage does, with the name as its hint. Defined in
    // embers::images, which a program that calls it links.
    Result<Image> loadImage(std::string_view name, int components = 0) const;

  private:
    class State;
    std::unique_ptr<State> state;
};

}  // namespace embers
