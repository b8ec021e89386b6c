#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FileData;

// Random-access, read-only bytes: an archive file on disk or an archive already in memory. The
// archive sources read through this seam alone, so neither knows where its bytes live. The size
// is measured once, when the source is made.
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    int64_t size() const { return byteCount; }

    // Copies exactly count bytes starting at offset into dest. False, with dest's contents
    // unspecified, when the range does not lie wholly inside the source or the read fails.
    virtual bool readAt(int64_t offset, void* dest, size_t count) const = 0;

    // Copies up to count bytes starting at offset into dest, stopping early only where the bytes
    // end, as a file that shrank since its size was measured does: the number copied, or -1 when
    // the read fails or the offset is negative. Nothing is copied from past the end.
    virtual int64_t readUpTo(int64_t offset, void* dest, size_t count) const = 0;

    // The bytes of a range in place when the source holds them in memory, else null. Lets a
    // decoder read a memory archive without copying it.
    virtual const uint8_t* view(int64_t offset, size_t count) const { return nullptr; }

    // Is [offset, offset + count) wholly inside the source, without overflow.
    bool holds(int64_t offset, uint64_t count) const {
        return offset >= 0 && offset <= byteCount &&
               count <= static_cast<uint64_t>(byteCount - offset);
    }

  protected:
    explicit ByteSource(int64_t size) : byteCount(size) {}

  private:
    int64_t byteCount;
};

// The file opened once, read-only and untranslated, and closed when the source goes away; null
// when it cannot be opened or is a directory, with errno saying why (EISDIR for a directory). The
// name may use "\" or "/" between folders.
std::unique_ptr<ByteSource> openFileSource(const char* name);

// Takes over the bytes of a FileData (which it deletes); null for a null or not-ok FileData.
std::unique_ptr<ByteSource> memorySource(FileData* file);
// Takes over a buffer.
std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes);
