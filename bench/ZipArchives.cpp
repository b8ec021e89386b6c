/*
 * Makes repeatable ZIP inputs with libzip. writeZipArchive derives each member's name and text
 * from its index, so a caller can work out both without opening the archive. writeStoredZipArchive
 * passes its single member through a temporary file, so only a chunk of it is in memory while it
 * is generated.
 */
#include "bench/ZipArchives.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/Prose.h"

std::string zipMemberName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "Data/Sub%02d/Member%06d.txt", index % 50, index);
    return name;
}

std::string zipMemberText(int index, MemberSize size) {
    if (size == MemberSize::line) {
        return prose(56, static_cast<uint32_t>(index));
    }
    // Sizes run from 1024 to 16383: index 2 gives 1024 + 15838 % 15360 = 1502. The cast precedes
    // the product, which could overflow an int.
    return prose(1024 + (static_cast<size_t>(index) * 7919) % 15360, static_cast<uint32_t>(index));
}

bool writeZipArchive(const std::string& path, int count, MemberSize size) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    // libzip reads the members' bytes only when the archive is closed.
    std::vector<std::string> texts;
    // The sources point into these strings, so reserving keeps them from moving as the vector
    // grows.
    texts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        texts.push_back(zipMemberText(i, size));
        zip_source_t* source =
            zip_source_buffer(archive, texts.back().data(), texts.back().size(), 0);
        if (source == nullptr || zip_file_add(archive, zipMemberName(i).c_str(), source, 0) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

bool writeStoredZipArchive(const std::string& path, const std::string& member, size_t size) {
    const std::string bytesPath = path + ".member";
    FILE* bytes = std::fopen(bytesPath.c_str(), "wb");
    if (bytes == nullptr) {
        return false;
    }
    // A generator's output, so no stretch repeats and a byte out of place would show.
    std::vector<uint8_t> chunk(size_t{1} << 20);
    uint32_t state = 0x2545F491;
    bool written = true;
    for (size_t done = 0; done < size && written; done += chunk.size()) {
        for (uint8_t& byte : chunk) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<uint8_t>(state >> 24);
        }
        const size_t count = std::min(chunk.size(), size - done);
        written = std::fwrite(chunk.data(), 1, count, bytes) == count;
    }
    // fclose is tested first so that the file is closed after a failed write too; it also reports
    // buffered bytes that could not be written.
    if (std::fclose(bytes) != 0 || !written) {
        return false;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source =
        archive != nullptr ? zip_source_file(archive, bytesPath.c_str(), 0, 0) : nullptr;
    const zip_int64_t index =
        source != nullptr ? zip_file_add(archive, member.c_str(), source, 0) : -1;
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    const bool closed = zip_close(archive) == 0;
    // The member file must outlast zip_close, which reads it. remove is tested first so that a
    // failed close still deletes it.
    return std::remove(bytesPath.c_str()) == 0 && closed;
}
