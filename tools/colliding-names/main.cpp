// embers-make-colliding-names DIR COUNT...: for each COUNT, the archives the name-index benchmarks
// read, in DIR: names-FORMAT-KIND-COUNT.rar (FORMAT rar2 or rar5) and .zip, KIND plain or
// colliding, one stored member a name holding the name and a line end, each beside a .list of its
// names, one a line, in archive order.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/colliding-names/CollidingNames.h"
#include "tools/colliding-names/NameArchives.h"

namespace {

struct Output {
    NameArchiveFormat format;
    const char* formatName;
    const char* extension;
};

constexpr Output outputs[] = {{NameArchiveFormat::rar2, "rar2", ".rar"},
                              {NameArchiveFormat::rar5, "rar5", ".rar"},
                              {NameArchiveFormat::zip, "zip", ".zip"}};

bool writeList(const std::string& path, const std::vector<std::string>& names) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = true;
    for (const std::string& name : names) {
        written = written && std::fprintf(file, "%s\n", name.c_str()) > 0;
    }
    return std::fclose(file) == 0 && written;
}

bool writeSet(const std::string& dir, size_t count, NameKind kind) {
    const char* kindName = kind == NameKind::plain ? "plain" : "colliding";
    for (const Output& output : outputs) {
        const std::vector<std::string> names = output.format == NameArchiveFormat::zip
                                                   ? zipIndexNames(count, kind)
                                                   : rarIndexNames(count, kind);
        const std::string stem =
            dir + "/names-" + output.formatName + "-" + kindName + "-" + std::to_string(count);
        if (names.size() != count) {
            std::fprintf(stderr, "embers-make-colliding-names: no %s names for this compiler\n",
                         output.formatName);
            return false;
        }
        if (!writeNameArchive(output.format, membersHoldingTheirNames(names),
                              stem + output.extension) ||
            !writeList(stem + ".list", names)) {
            std::fprintf(stderr, "embers-make-colliding-names: cannot write %s%s\n", stem.c_str(),
                         output.extension);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: embers-make-colliding-names DIR COUNT...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const size_t count = std::strtoull(argv[i], nullptr, 10);
        if (count == 0 || !writeSet(argv[1], count, NameKind::plain) ||
            !writeSet(argv[1], count, NameKind::colliding)) {
            return 1;
        }
    }
    return 0;
}
