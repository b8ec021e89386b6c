/*
 * Keeps one temporary file for the life of the object: the constructor creates it under a unique
 * name, write refills it and the destructor removes it. Failing to create, open or fill it aborts
 * through requireThat.
 */
#include "fuzz/InputFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

InputFile::InputFile(const char* prefix) {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + prefix +
            "-XXXXXX";
    // mkstemp fills in the X's in place, so path_ holds the real name from here on.
    const int handle = mkstemp(path_.data());
    requireThat(handle >= 0, "a temporary input file can be made");
    close(handle);
}

InputFile::~InputFile() {
    std::remove(path_.c_str());
}

const std::string& InputFile::write(const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    requireThat(out != nullptr, "the temporary input file can be written");
    requireThat(size == 0 || std::fwrite(data, 1, size, out) == size,
                "the whole input reaches the temporary input file");
    std::fclose(out);
    return path_;
}
