// embers-bench-libarchive-read-all ARCHIVE: the peer of embers-bench-rar-read-all, reading every
// member of ARCHIVE in archive order with libarchive's archive_read_next_header and
// archive_read_data, as a program that unpacks an archive sequentially does; timed as a whole
// process beside ours by rar_libarchive_timing.py. Prints one JSON object: the members read, their
// bytes, and a digest of them in archive order made as ours makes its own.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: embers-bench-libarchive-read-all ARCHIVE\n");
        return 2;
    }
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    if (archive_read_open_filename(reader, argv[1], size_t{1} << 16) != ARCHIVE_OK) {
        std::fprintf(stderr, "embers-bench-libarchive-read-all: %s\n",
                     archive_error_string(reader));
        archive_read_free(reader);
        return 1;
    }
    std::vector<unsigned char> member;
    uLong digest = crc32(0, Z_NULL, 0);
    unsigned long long members = 0;
    unsigned long long total = 0;
    int status = 0;
    archive_entry* entry = nullptr;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        // The whole member in one buffer, as ours hands it out.
        member.resize(static_cast<size_t>(archive_entry_size(entry)) + 1);
        size_t got = 0;
        for (la_ssize_t read = 0;
             (read = archive_read_data(reader, member.data() + got, member.size() - got)) > 0;) {
            got += static_cast<size_t>(read);
        }
        const auto crc = static_cast<uint32_t>(crc32(0, member.data(), static_cast<uInt>(got)));
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
            static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
        digest = crc32(digest, bytes, 4);
        ++members;
        total += got;
    }
    const bool ended = status == ARCHIVE_EOF;
    if (!ended) {
        std::fprintf(stderr, "embers-bench-libarchive-read-all: %s\n",
                     archive_error_string(reader));
    }
    archive_read_free(reader);
    if (!ended) {
        return 1;
    }
    std::printf("{\"members\": %llu, \"bytes\": %llu, \"digest\": %lu}\n", members, total, digest);
    return 0;
}
