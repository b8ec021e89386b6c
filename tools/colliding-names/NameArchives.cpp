#include "tools/colliding-names/NameArchives.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>

#include "tools/common/WriteFile.h"
#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool writeRar2(const std::vector<NamedMember>& members, const std::string& path) {
    std::vector<RarMemberSpec> specs(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        specs[i].name = members[i].name;
        specs[i].bytes = bytesOf(members[i].bytes);
        specs[i].packing = RarPacking::stored;
    }
    const RarWriteResult archive = writeRarArchive(RarArchiveSpec(), specs);
    return archive.written() && writeFile(path, archive.bytes);
}

bool writeRar5(const std::vector<NamedMember>& members, const std::string& path) {
    std::vector<Rar5MemberSpec> specs(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        specs[i].name = members[i].name;
        specs[i].bytes = bytesOf(members[i].bytes);
        specs[i].stored = true;
    }
    const RarWriteResult archive = writeRar5Archive(Rar5ArchiveSpec(), specs);
    return archive.written() && writeFile(path, archive.bytes);
}

// libzip reads the members' bytes when the archive is closed, from the members themselves.
bool writeZip(const std::vector<NamedMember>& members, const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    for (const NamedMember& member : members) {
        zip_source_t* source =
            zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
        const zip_int64_t index =
            source != nullptr ? zip_file_add(archive, member.name.c_str(), source, 0) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) !=
            0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

}  // namespace

std::vector<NamedMember> membersHoldingTheirNames(const std::vector<std::string>& names) {
    std::vector<NamedMember> members;
    members.reserve(names.size());
    for (const std::string& name : names) {
        members.push_back({name, name + "\n"});
    }
    return members;
}

bool writeNameArchive(NameArchiveFormat format, const std::vector<NamedMember>& members,
                      const std::string& path) {
    switch (format) {
        case NameArchiveFormat::rar2:
            return writeRar2(members, path);
        case NameArchiveFormat::rar5:
            return writeRar5(members, path);
        case NameArchiveFormat::zip:
            return writeZip(members, path);
    }
    return false;
}
