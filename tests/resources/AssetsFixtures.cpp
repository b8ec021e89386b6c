/*
 * Turns a FileTree of names and contents into test inputs: a directory on disk, a zip packed from
 * such a directory by the zip command, or the bytes of a RAR archive. The other helpers bring
 * results into strings and name lists that a test can compare directly.
 */
#include "AssetsFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ZipTestArchives.h"
#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

std::string writeTree(const TempDir& dir, const std::string& folder, const FileTree& files) {
    std::string root = dir.file(folder);
    mkdir(root.c_str(), 0755);
    for (const auto& [name, contents] : files) {
        // Makes each parent in turn, outermost first: a/b/c.txt needs a, then a/b. Files sharing a
        // parent repeat the mkdir, whose failure on an existing directory is ignored.
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            mkdir((root + "/" + name.substr(0, slash)).c_str(), 0755);
        }
        writeFileText(root + "/" + name, contents);
    }
    return root;
}

std::string zipOf(const TempDir& dir, const std::string& archive, const FileTree& files,
                  const std::string& options) {
    const std::string folder = archive + ".files";
    writeTree(dir, folder, files);
    std::string names;
    for (const auto& [name, contents] : files) {
        names += " '" + name + "'";
    }
    // Zipping from inside the folder keeps its name out of the member names. The options go in
    // unquoted so that they can hold several flags; names are in single quotes and so must contain
    // none.
    runIn(dir, "cd '" + folder + "' && zip -q -X " + options + " ../'" + archive + "'" + names);
    return dir.file(archive);
}

embers::Bytes rarOf(const FileTree& files) {
    std::vector<RarMemberSpec> members;
    for (const auto& [name, contents] : files) {
        RarMemberSpec member;
        member.name = name;
        member.bytes.assign(contents.begin(), contents.end());
        members.push_back(member);
    }
    return writeRarArchive(RarArchiveSpec(), members).bytes;
}

embers::Bytes rar5Of(const FileTree& files, bool stored) {
    std::vector<Rar5MemberSpec> members;
    for (const auto& [name, contents] : files) {
        Rar5MemberSpec member;
        member.name = name;
        member.bytes.assign(contents.begin(), contents.end());
        member.stored = stored;
        members.push_back(member);
    }
    return writeRar5Archive(Rar5ArchiveSpec(), members).bytes;
}

std::string textOf(const embers::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

embers::Bytes bytesOf(const std::string& text) {
    return embers::Bytes(text.begin(), text.end());
}

std::string readRest(embers::Reader& reader) {
    std::string rest;
    char chunk[4096];
    for (;;) {
        // A short read is not the end, only a count of 0 is. On an error the test is marked failed
        // and the bytes so far are returned, since ASSERT macros need a void function.
        const embers::Result<size_t> got = reader.read(chunk, sizeof chunk);
        if (!got) {
            ADD_FAILURE() << failureOf(got);
            return rest;
        }
        if (*got == 0) {
            return rest;
        }
        rest.append(chunk, *got);
    }
}

std::vector<std::string> namesOf(const std::vector<embers::EntryInfo>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const embers::EntryInfo& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}
