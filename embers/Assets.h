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

// Names inside an Assets, in every kind of mount alike: UTF-8, "/" between folders ("\" is taken
// for "/"), no leading "/", and ASCII letters matched without regard to case. When several
// entries match a name after folding, the one spelt exactly so wins, else the first in byte order.
// Directories are implied by the names below them, "" being the root.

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
    // Accepts the members listed before an archive's damage or truncation, as the Parts' sources
    // do, instead of refusing the archive.
    bool acceptDamaged = false;
    // The bound of a solid RAR stream's cache of members, in bytes.
    size_t cacheLimit = size_t{64} << 20;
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
    // Seconds since 1970 (UTC), when known.
    std::optional<int64_t> modified;
};

// Reads one file of an Assets. Stays valid after its mount is unmounted, and after the Assets is
// gone. A folder's file and a stored member stream from their file without being held whole; a
// compressed member is decoded whole on the first read. Not for two threads at once.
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

    class Source;
    explicit Reader(std::unique_ptr<Source> source);

  private:
    std::unique_ptr<Source> source;
};

// A set of mounts: folders, ZIP archives and RAR archives, on disk or in memory, searched in an
// order the caller controls. Nothing outside the mounts is read: there is no working-directory
// lookup. Every member function may run on many threads at once, mount and unmount included: a
// search sees the mounts as they were before a change or after it.
class Assets {
  public:
    Assets();
    ~Assets();
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // Mounts a folder or an archive, told apart by content, with its names under the mount point
    // at ("" for the root, else a folder name such as "textures"). An archive whose directory is
    // damaged or truncated is refused unless the options accept it.
    Result<MountHandle> mount(const std::string& path, const std::string& at = "",
                              const MountOptions& options = {});
    // Mounts an archive from memory, such as one read from another mount; name is what reasons
    // call it.
    Result<MountHandle> mount(Bytes bytes, const std::string& name, const std::string& at = "",
                              const MountOptions& options = {});
    Result<void> unmount(MountHandle mount);

    // The mounts in search order.
    std::vector<MountHandle> mounts() const;

    bool exists(std::string_view name) const;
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
