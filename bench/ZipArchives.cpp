/*
 * Writes ZIP archives through libzip whose member names and texts depend only on index and size
 * class, so readers can rebuild the names without a list.
 */
#include "bench/ZipArchives.h"

#include <zip.h>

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
    // The multiplier scatters sizes over 1024 to 16383 bytes; index 2 gives 1024 + 478 = 1502.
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
    // The sources point into these strings without copying, so reserving keeps them from moving as
    // the vector grows.
    texts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        texts.push_back(zipMemberText(i, size));
        zip_source_t* source =
            zip_source_buffer(archive, texts.back().data(), texts.back().size(), 0);
        if (source == nullptr || zip_file_add(archive, zipMemberName(i).c_str(), source, 0) < 0) {
            // libzip takes over a source only when adding succeeds, so a refused one is freed
            // here.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
