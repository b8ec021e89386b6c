// embers-inspect list --long, run as built: each column against what Python's zipfile says of a
// ZIP archive it wrote, and what lsar -L says of RAR archives of both formats.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/RarCorpus.h"

namespace {

std::string inspect(const std::string& arguments) {
    return binDir() + "/embers-inspect " + arguments;
}

// A line of the long form, split on its runs of two spaces or more: size, packed size, method,
// checksum, modification time, kind and name.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos && fields.size() < 6) {
        const size_t gap = line.find("  ", at);
        fields.push_back(line.substr(at, gap - at));
        at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    }
    if (at != std::string::npos) {
        fields.push_back(line.substr(at));
    }
    return fields;
}

std::vector<std::vector<std::string>> longListing(const std::string& archive) {
    const CommandResult listed = runCommand(inspect("list --long " + shellQuoted(archive)));
    EXPECT_EQ(listed.status, 0) << archive;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(fieldsOf(line));
    }
    return rows;
}

// What lsar -L says of each entry, by name (folders without their "/"), as key and value.
std::map<std::string, std::map<std::string, std::string>> lsarFields(const std::string& archive) {
    std::map<std::string, std::map<std::string, std::string>> entries;
    std::istringstream lines(runCommand("TZ=UTC lsar -L " + shellQuoted(archive)).output);
    std::string line;
    std::getline(lines, line);
    std::map<std::string, std::string>* entry = nullptr;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (!line.empty() && line[0] != ' ') {
            std::string name = line.substr(0, line.rfind(':'));
            if (!name.empty() && name.back() == '/') {
                name.pop_back();
            }
            entry = &entries[name];
        } else if (entry != nullptr && colon != std::string::npos &&
                   line.find_first_not_of(' ') < colon) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            (*entry)[line.substr(line.find_first_not_of(' '), colon - 2)] =
                value == std::string::npos ? "" : line.substr(value);
        }
    }
    return entries;
}

std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    EXPECT_NE(found, fields.end()) << "lsar gives no " << key;
    return found == fields.end() ? "" : found->second;
}

// "45.1 KB (45056 bytes)" or "814 bytes"; "" for no field.

std::string lsarBytes(const std::string& field) {
    const size_t open = field.find('(');
    return field.empty() ? ""
                         : std::to_string(std::stoull(
                               open == std::string::npos ? field : field.substr(open + 1)));
}

// "Normal v5.0 (0)" or "None" as list names the method.
std::string lsarMethod(const std::string& field) {
    const size_t version = field.find(" v");
    return field == "None"
               ? "stored"
               : "rar " + field.substr(version + 2, field.find(' ', version + 2) - version - 2);
}

const std::string header = "size|packed|method|checksum|modified (UTC)|kind|name";

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
        text += (text.empty() ? "" : "|") + field;
    }
    return text;
}

}  // namespace

// Stored and deflated members with times of their own, a folder entry, a folder only a path
// implies and a Unix link, as zipfile sees them; a link has the size of what it leads to.
TEST(InspectLongList, ZipColumnsAreWhatZipfileWrote) {
    TempDir dir;
    writeFileText(dir.file("make.py"), R"(
import zipfile
def member(name, when, method=zipfile.ZIP_STORED, mode=0o100644):
    info = zipfile.ZipInfo(name, when)
    info.compress_type = method
    info.create_system = 3
    info.external_attr = mode << 16
    return info
with zipfile.ZipFile('a.zip', 'w') as z:
    z.writestr(member('Docs/', (2001, 2, 3, 4, 5, 6), mode=0o40755), b'')
    z.writestr(member('Docs/Read Me.txt', (2019, 12, 31, 23, 59, 58), zipfile.ZIP_DEFLATED),
               b'read me first\n' * 200)
    z.writestr(member('maps/level1/layout.bin', (1999, 7, 1, 0, 0, 0)), bytes(range(256)))
    z.writestr(member('latest', (2024, 5, 6, 7, 8, 10), mode=0o120777), b'Docs/Read Me.txt')
sizes = {i.filename: i.file_size for i in zipfile.ZipFile('a.zip').infolist()}
rows = {('maps',): '0|-|-|-|-|directory|maps/', ('maps', 'level1'): '0|-|-|-|-|directory|maps/level1/'}
for i in zipfile.ZipFile('a.zip').infolist():
    link = (i.external_attr >> 16) & 0o170000 == 0o120000
    kind = 'directory' if i.is_dir() else 'link' if link else 'file'
    size = sizes['Docs/Read Me.txt'] if link else i.file_size
    method = 'deflate' if i.compress_type == zipfile.ZIP_DEFLATED else 'stored'
    when = '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time
    rows[tuple(i.filename.rstrip('/').split('/'))] = '|'.join(
        [str(size), str(i.compress_size), method, 'crc32', when, kind, i.filename])
with open('expected.txt', 'w') as out:
    out.write(''.join(rows[key] + '\n' for key in sorted(rows)))
)");
    const CommandResult made = runCommand("cd " + dir.path() + " && python3 make.py 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<std::vector<std::string>> rows = longListing(dir.file("a.zip"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(joined(rows[0]), header);
    std::string listed;
    for (size_t i = 1; i < rows.size(); ++i) {
        listed += joined(rows[i]) + "\n";
    }
    const std::vector<uint8_t> expected = readFileBytes(dir.file("expected.txt"));
    EXPECT_EQ(listed, std::string(expected.begin(), expected.end()));
}

// Every entry of RAR archives of both formats beside lsar -L: the sizes stored, the method, the
// checksums the headers carry, the time in UTC, and folders and links as such.
TEST(InspectLongList, RarColumnsAreWhatLsarSays) {
    TempDir dir;
    writeFileText(dir.file("notes.txt"), std::string(3000, 'n') + "otes\n");
    const CommandResult made = runCommand(
        "cd " + dir.path() + " && " + binDir() +
        "/embers-make-rar --rar5 --blake2sp both.rar 'Docs/Notes.txt=notes.txt' 2>&1 && " +
        binDir() + "/embers-make-rar --stored stored.rar notes.txt 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    int checked = 0;
    for (const std::string& archive :
         {rarCorpusDir() + "/Rar2.rar", rarCorpusDir("v29") + "/rar3-subdirs.rar",
          rar5CorpusDir() + "/Rar5.rar", rar5CorpusDir() + "/Rar5.crc_blake2.rar",
          rar5CorpusDir() + "/rar5-symlink.rar", dir.file("both.rar"), dir.file("stored.rar")}) {
        SCOPED_TRACE(archive);
        const auto lsar = lsarFields(archive);
        const std::vector<std::vector<std::string>> rows = longListing(archive);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(joined(rows[0]), header);
        for (size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string>& row = rows[i];
            ASSERT_EQ(row.size(), 7u) << joined(row);
            std::string name = row[6];
            const bool folder = name.back() == '/';
            if (folder) {
                name.pop_back();
            }
            SCOPED_TRACE(name);
            if (lsar.count(name) == 0) {
                // Only a folder a member's path implies is not stored: it has no fields.
                EXPECT_TRUE(folder);
                EXPECT_EQ(joined(row), "0|-|-|-|-|directory|" + row[6]);
                continue;
            }
            const std::map<std::string, std::string>& said = lsar.at(name);
            ++checked;
            const bool link = said.count("Is a link") != 0;
            EXPECT_EQ(row[5], folder ? "directory" : link ? "link" : "file");
            EXPECT_EQ(folder, said.count("Is a directory") != 0);
            if (!folder && !link) {
                EXPECT_EQ(row[0], lsarBytes(field(said, "Size")));
                EXPECT_EQ(row[2], lsarMethod(field(said, "Compression type")));
            }
            EXPECT_EQ(row[1], lsarBytes(field(said, "Compressed size")));
            // A packer may leave the time out: embers-make-rar does.
            const auto modified = said.find("Last modified");
            EXPECT_EQ(row[4] + " +0000", modified == said.end() ? "- +0000" : modified->second);
            if (folder) {
                // lsar leaves out a folder's CRC-32, though its header holds the field.
                continue;
            }
            const bool crc = said.count("RAR5CRC32") != 0 || said.count("RARCRC32") != 0;
            const bool blake2 = said.count("RAR5BLAKE2spHash") != 0;
            EXPECT_EQ(row[3], crc && blake2 ? "crc32+blake2sp"
                              : blake2      ? "blake2sp"
                              : crc         ? "crc32"
                                            : "-");
        }
    }
    EXPECT_GE(checked, 30);
}
