/*
 * Gives tests their fixed folders, a temporary folder of their own, whole-file reads and writes,
 * and a way to run shell commands. The fixed folders are set when the tests are built. A TempDir
 * makes its folder on construction and removes it with all its contents on destruction, so paths
 * from file() are good only while the object lives.
 */
#include "TestFiles.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string corpusDir() {
    return EMBERS_CORPUS_DIR;
}

std::string sourceDir() {
    return EMBERS_SOURCE_DIR;
}
std::string binDir() {
    return EMBERS_BIN_DIR;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "embers-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    dirPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(dirPath, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return dirPath + "/" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Captures standard output only. A status of -1 means the shell did not start or did not exit
// normally.
CommandResult runCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.output.append(chunk, got);
    }
    // Output is read to its end before pclose waits, so a command that fills the pipe can finish.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
