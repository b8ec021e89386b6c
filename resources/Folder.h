#pragma once

#include <string>

#include "resources/FileSystem.h"

// A directory on disk as a source. It answers every name, so it ends any search that reaches it.
class Folder : public FileSystem {
  public:
    explicit Folder(const std::string& directory) : path(directory) {}

    bool isOk() const override { return true; }
    // Never null: a file that cannot be read gives a FileData that is not ok.
    FileData* getFile(const std::string& name) override;

    std::string path;
};
