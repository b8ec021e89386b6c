#pragma once

#include <cstdint>
#include <string>

// The complete bytes of one file or archive member in memory, with a read position. Created with
// new, never copied, deleted by whoever received it. The bytes come from malloc and are released
// with free; they are never modified through this object, and only pos changes after construction.
class FileData {
  public:
    // Reads the whole file. On failure the object exists but is not ok. fileName keeps the name
    // with every "/" turned into "\".
    explicit FileData(const char* name);
    // Takes over a malloc'ed buffer of bufferLength bytes without copying it.
    FileData(uint8_t* buffer, int bufferLength);
    ~FileData();

    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    bool isOk() const { return data != nullptr; }
    bool isEmpty() const { return pos >= length; }
    int getLength() const { return length; }

    // data + pos, unchecked: at the end it points just past the last byte.
    const uint8_t* pointerAt() const { return data + pos; }
    // data + offset, or null when offset is outside the bytes held.
    const uint8_t* pointerAt(int offset) const;

    // Both clamp the position to 0..length and give the new position.
    int seek(int offset);
    int skip(int delta);

    // The byte at pos (0..255) and advance, or -1 at the end.
    int getByte();
    // Copies up to count bytes to dest and advances; the number copied, or -1 at the end. A
    // negative count copies nothing.
    int read(void* dest, int count);
    // Reads text up to the terminator (not stored) or the end; with '\r' a following '\n' is
    // swallowed too. False at the end, s unchanged.
    bool getString(std::string& s, char terminator);

    uint8_t* data;
    int32_t length;
    int32_t pos;
    std::string fileName;
};

// The name a failure reason gives the file: its fileName as this platform spells it, or "image
// data" for bytes that came with no name.
std::string reasonName(const FileData& file);
