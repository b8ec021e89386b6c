#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the test corpus of real files lives: tests/data/corpus, part of the tree.
std::string corpusDir();

// The project's source tree and the folder the project's programs are built into.
std::string sourceDir();
std::string binDir();

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dirPath; }
    // path() joined with a relative name, with "/".
    std::string file(const std::string& name) const;

  private:
    std::string dirPath;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFileText(const std::string& path, const std::string& text);

// Runs a shell command and gives its exit status and standard output.
struct CommandResult {
    int status;
    std::string output;
};
CommandResult runCommand(const std::string& command);
