/*
 * Reads a file in 64 KiB chunks until fread gives nothing, so its size need not be known
 * beforehand.
 */
#include "tools/inspect/FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "resources/Errors.h"

embers::Result<embers::Bytes> readWholeFile(const char* path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "rb"), fclose);
    if (file == nullptr) {
        return fileError(path, errno);
    }
    embers::Bytes bytes;
    unsigned char chunk[1 << 16];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread gives 0 at the end and on an error alike; ferror tells them apart.
    if (ferror(file.get()) != 0) {
        return fileError(path, errno);
    }
    return bytes;
}
