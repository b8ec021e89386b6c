#pragma once

#include <string>

class FileData;

// A source of named resources consulted by loadResource after the disk. Sources are owned by the
// resource lookup's list once accepted by addFileSystem. getFile is called from whichever threads
// load, several at once, so a source guards whatever state its requests share.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Can this source be used at all.
    virtual bool isOk() const { return false; }
    // A new FileData for the name (the caller deletes it), or null when this source lacks it. A
    // source that gives null leaves a reason naming itself ("a.zip: x.png is not in the
    // archive"); loadResource gathers them into its own.
    virtual FileData* getFile(const std::string& name) = 0;
};
