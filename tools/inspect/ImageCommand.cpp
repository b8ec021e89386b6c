/*
 * Runs the image subcommand: parses the arguments, reads the whole file into memory, then either
 * reads its headers alone or decodes it, and prints a summary from the ImageInfo that both ways
 * give. The long form looks the file up a second time, through loadResource, to add the KTX
 * fields. Raw pixels are written last, so a failed write gives status 1 after the summary has been
 * printed.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "embers/Image.h"
#include "resources/FileData.h"
#include "resources/Resources.h"
#include "textures/KtxLoader.h"
#include "tools/inspect/Commands.h"
#include "tools/inspect/FileBytes.h"

namespace {

// False when the file cannot be opened, the write is short or the closing fails. A failure after
// opening can leave a partial file at path.
bool writeRaw(const embers::Image& image, const char* path) {
    FILE* out = fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    const embers::ByteView stored = image.pixels();
    const bool written = fwrite(stored.data, 1, stored.size, out) == stored.size;
    // fclose comes first in the condition so that it runs even after a short write. It also
    // flushes what is still buffered, so a full disk may show only here.
    return fclose(out) == 0 && written;
}

const char* storage(const embers::ImageInfo& info) {
    return info.compressed ? "compressed" : "plain";
}

// One line that scripts read: width height components format levels storage.
void printSummary(const embers::ImageInfo& info) {
    printf("%u %u %d 0x%04X %d %s\n", info.width, info.height, info.components, info.glFormat,
           info.levels, storage(info));
}

// The same fields, one named field a line, for people.
void printLongSummary(const embers::ImageInfo& info) {
    printf("width: %u\nheight: %u\ncomponents: %d\nformat: 0x%04X\nlevels: %d\nstorage: %s\n",
           info.width, info.height, info.components, info.glFormat, info.levels, storage(info));
}

// What a KTX file says beyond its texture: the container, the format by its Vulkan name, the
// supercompression and the orientation its key/value data gives.
void printKtxFields(const char* file) {
    const std::unique_ptr<FileData> data(loadResource(file));
    KtxDescription ktx;
    // A file that is not KTX, or cannot be described, adds no lines and does not change the exit
    // status.
    if (data == nullptr || !data->isOk() || !isKtxFile(*data) || !describeKtxFile(*data, &ktx)) {
        return;
    }
    printf("container: %s\ncontainer format: %s\nsupercompression: %s\norientation: %s\n",
           ktx.container.c_str(), ktx.format.c_str(), ktx.supercompression.c_str(),
           ktx.orientation.empty() ? "(none)" : ktx.orientation.c_str());
}

// The pointers point into argv and stay null until given, which is how the parser notices a second
// file or --raw.
struct ImageArguments {
    const char* file = nullptr;
    const char* rawPath = nullptr;
    bool longForm = false;
    bool headersOnly = false;
};

// Takes the file and the options in any order, each at most once; a repeat matches no branch but
// the last and is refused. With "--raw out.bin a.ktx", the first pass takes out.bin as rawPath and
// steps over it, and the next takes a.ktx as the file. The argument after --raw is taken as it
// stands, even when it starts with '-'; a --raw that comes last is refused.
bool parseImageArguments(int argc, char** argv, ImageArguments& arguments) {
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--raw") == 0 && i + 1 < argc && arguments.rawPath == nullptr) {
            arguments.rawPath = argv[++i];
        } else if (strcmp(argv[i], "--long") == 0 && !arguments.longForm) {
            arguments.longForm = true;
        } else if (strcmp(argv[i], "--info") == 0 && !arguments.headersOnly) {
            arguments.headersOnly = true;
        } else if (argv[i][0] != '-' && arguments.file == nullptr) {
            arguments.file = argv[i];
        } else {
            return false;
        }
    }
    // --info decodes nothing, so it has no pixels to write.
    return arguments.file != nullptr && !(arguments.headersOnly && arguments.rawPath != nullptr);
}

void printInfo(const ImageArguments& arguments, const embers::ImageInfo& info) {
    if (arguments.longForm) {
        printLongSummary(info);
        printKtxFields(arguments.file);
    } else {
        printSummary(info);
    }
}

int runImage(int argc, char** argv) {
    ImageArguments arguments;
    if (!parseImageArguments(argc, argv, arguments)) {
        return usageError(imageCommand);
    }
    const embers::Result<embers::Bytes> bytes = readWholeFile(arguments.file);
    if (!bytes) {
        printFailure(bytes.error());
        return 1;
    }
    if (arguments.headersOnly) {
        const embers::Result<embers::ImageInfo> info = embers::imageInfo(*bytes, arguments.file);
        if (!info) {
            printFailure(info.error());
            return 1;
        }
        printInfo(arguments, *info);
        return 0;
    }
    const embers::Result<embers::Image> image = embers::decodeImage(*bytes, arguments.file);
    if (!image) {
        printFailure(image.error());
        return 1;
    }
    printInfo(arguments, image->info());
    // A warning comes with an image that did decode, so it leaves the status at 0.
    if (!image->warning().empty()) {
        printMessage(image->warning());
    }
    if (arguments.rawPath != nullptr && !writeRaw(*image, arguments.rawPath)) {
        fprintf(stderr, "embers-inspect: cannot write %s\n", arguments.rawPath);
        return 1;
    }
    return 0;
}

}  // namespace

const Subcommand imageCommand = {
    "image", "FILE [--raw OUT] [--long] [--info]",
    "Decodes an image file with embers::decodeImage, its format told by its first bytes (a TGA\n"
    "file by its name), and prints \"WIDTH HEIGHT COMPONENTS FORMAT LEVELS KIND\": the file's\n"
    "own components, its GL format, the levels stored, KIND plain or compressed. --long prints\n"
    "one named field a line. --raw OUT writes the pixels as stored, rows bottom first, or a\n"
    "compressed image's stored levels (a cube map's first face). --info reads the headers alone\n"
    "(embers::imageInfo), decoding nothing. A decode that completes with a warning prints it.\n",
    runImage};
