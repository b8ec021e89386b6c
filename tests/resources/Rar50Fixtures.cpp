/*
 * Finds the members of a RAR 5.0 archive held in memory, decodes them, and compares what outside
 * tools extract with expected bytes. The walk records packed data as offsets, so decoding must be
 * given the same bytes that were walked. Members are decoded in archive order because one window
 * and one unpacker carry the solid stream between them. The check by outside tools stands apart
 * and works on files in a temporary folder.
 */
#include "Rar50Fixtures.h"

#include <fstream>

#include "resources/Crc32.h"
#include "resources/rar/Unpack50.h"
#include "support/TestFiles.h"

namespace {

constexpr uint64_t fileHeaderType = 2;
constexpr uint64_t endHeaderType = 5;

// A failed read clears ok, which no later read sets again, and gives 0, so several reads can run
// in a row before ok is tested.
struct Cursor {
    const std::vector<uint8_t>& bytes;
    size_t at;
    bool ok = true;

    // Seven bits a byte, lowest first, with the top bit set while more follow: 0x85 0x01 gives 5 +
    // (1 << 7) = 133. Running out of bytes, or a tenth byte that still asks for more, fails.
    uint64_t vint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= bytes.size()) {
                break;
            }
            const uint8_t byte = bytes[at++];
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        ok = false;
        return 0;
    }
    uint32_t u32() {
        if (bytes.size() - at < 4 || at > bytes.size()) {
            ok = false;
            return 0;
        }
        // The top byte is made unsigned first, since 0x80 or more shifted by 24 does not fit in an
        // int.
        const uint32_t value = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                               static_cast<uint32_t>(bytes[at + 3]) << 24;
        at += 4;
        return value;
    }
};

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

bool walkRar5(const std::vector<uint8_t>& archive, std::vector<Rar5FixtureMember>& members) {
    static const uint8_t signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    if (archive.size() < 8 || !std::equal(signature, signature + 8, archive.begin())) {
        return false;
    }
    Cursor in{archive, 8};
    while (in.ok && in.at < archive.size()) {
        in.u32();
        const uint64_t headerSize = in.vint();
        // The size counts from just after its own field, so the end must be taken before the next
        // read moves the cursor.
        const size_t headerEnd = in.at + headerSize;
        const uint64_t type = in.vint();
        const uint64_t flags = in.vint();
        if ((flags & 1) != 0) {
            in.vint();
        }
        const uint64_t dataSize = (flags & 2) != 0 ? in.vint() : 0;
        if (!in.ok || headerEnd > archive.size() || dataSize > archive.size() - headerEnd) {
            return false;
        }
        if (type == fileHeaderType) {
            Rar5FixtureMember member;
            const uint64_t fileFlags = in.vint();
            member.directory = (fileFlags & 1) != 0;
            member.unpackedSize = in.vint();
            in.vint();
            if ((fileFlags & 2) != 0) {
                in.u32();
            }
            if ((fileFlags & 4) != 0) {
                member.crc = in.u32();
            }
            // For example, 0xDC0 is version 0, solid, method 3 and a dictionary of 128 KiB << 3 =
            // 1 MiB.
            const uint64_t compression = in.vint();
            member.version = static_cast<int>(compression & 0x3F);
            member.solid = (compression & 0x40) != 0;
            member.method = static_cast<int>((compression >> 7) & 7);
            member.dictionarySize = uint64_t{1} << 17 << ((compression >> 10) & 15);
            in.vint();
            const uint64_t nameSize = in.vint();
            if (!in.ok || nameSize > headerEnd - in.at) {
                return false;
            }
            member.name.assign(archive.begin() + static_cast<long>(in.at),
                               archive.begin() + static_cast<long>(in.at + nameSize));
            member.dataOffset = headerEnd;
            member.dataSize = static_cast<size_t>(dataSize);
            members.push_back(member);
        }
        // Jumping past the data also skips header fields left unread, and blocks of other types
        // whole.
        in.at = headerEnd + static_cast<size_t>(dataSize);
        if (type == endHeaderType) {
            return true;
        }
    }
    // Bytes that run out before an end header count as failure, though members found so far stay
    // in the list.
    return false;
}

std::vector<std::optional<std::vector<uint8_t>>> decodeRar5Members(
    const std::vector<uint8_t>& archive, const std::vector<Rar5FixtureMember>& members) {
    std::vector<std::optional<std::vector<uint8_t>>> results;
    rar::Window window;
    rar::Unpack50 unpack;
    bool streamStarted = false;
    for (const Rar5FixtureMember& member : members) {
        // Directories and stored members take no part in the packed stream; another method's
        // member ends it.
        if (member.directory || member.method == 0 || member.version != 0) {
            // The empty entry keeps results in step with members, index for index.
            results.emplace_back();
            streamStarted = streamStarted && member.version == 0;
            continue;
        }
        // A solid member with no stream before it is decoded as a fresh start.
        const bool solid = member.solid && streamStarted;
        if (!solid) {
            window.reset(member.dictionarySize);
        }
        rar::OutputBuffer out(member.unpackedSize);
        window.beginMember(member.unpackedSize, &out);
        rar::BitReader in(archive.data() + member.dataOffset, member.dataSize);
        bool ok = unpack.decode(in, window, solid);
        // endMember stands first so that it runs even when decode failed; after ok, the && would
        // skip it.
        ok = window.endMember() && ok && window.remaining() == 0;
        streamStarted = true;
        std::vector<uint8_t> bytes(out.data(), out.data() + out.size());
        const uint32_t crc = crc32Of(bytes.data(), bytes.size());
        if (ok && member.crc && *member.crc != crc) {
            ok = false;
        }
        results.push_back(ok ? std::optional<std::vector<uint8_t>>(bytes) : std::nullopt);
    }
    return results;
}

PeerCheck checkWithPeers(const std::vector<uint8_t>& archive,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                         bool withBsdtar) {
    TempDir dir;
    const std::string path = dir.file("check.rar");
    writeFileBytes(path, archive);
    for (const char* lister : {"lsar -t ", "bsdtar -tf "}) {
        if (!withBsdtar && std::string(lister) == "bsdtar -tf ") {
            continue;
        }
        const CommandResult listed = runCommand(lister + quoted(path) + " 2>&1");
        if (listed.status != 0) {
            return {false, std::string(lister) + "fails: " + listed.output};
        }
    }
    // Both extract to folders: bsdtar -O gives an endless stream for some empty members.
    const std::string unarDir = dir.file("unar");
    const std::string bsdtarDir = dir.file("bsdtar");
    // The order matters: index 0 is unar and 1 is bsdtar, here and in the folder choice below.
    // bsdtar needs its folder made beforehand, and -D keeps unar from wrapping the files in a
    // folder of its own.
    const std::string commands[] = {
        "unar -q -f -D -o " + quoted(unarDir) + " " + quoted(path) + " 2>&1",
        "mkdir " + quoted(bsdtarDir) + " && bsdtar -xf " + quoted(path) + " -C " +
            quoted(bsdtarDir) + " 2>&1"};
    for (int peer = 0; peer < (withBsdtar ? 2 : 1); ++peer) {
        const CommandResult extracted = runCommand(commands[peer]);
        if (extracted.status != 0) {
            return {false, commands[peer] + " fails: " + extracted.output};
        }
        const std::string& folder = peer == 0 ? unarDir : bsdtarDir;
        for (const auto& [name, bytes] : files) {
            const std::string file = folder + "/" + name;
            // The open is tried first, so a missing file counts as a difference before its bytes
            // are asked for.
            if (!std::ifstream(file).good() || readFileBytes(file) != bytes) {
                return {false, std::string(peer == 0 ? "unar" : "bsdtar") +
                                   " gives other bytes for " + name};
            }
        }
    }
    return {true, ""};
}
