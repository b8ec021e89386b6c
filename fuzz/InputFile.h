#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One temporary file of this process that holds the current input, for parsers that open their
// input by name. Removed when the object goes away.
class InputFile {
  public:
    // The name's last part starts with the prefix.
    explicit InputFile(const char* prefix);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Replaces the file's bytes with the input and gives its name.
    const std::string& write(const uint8_t* data, size_t size);

  private:
    std::string path_;
};
