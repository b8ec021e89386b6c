#pragma once

class FileSystem;
class FileData;

// Every function here may run on any number of threads at once, registrations included: a lookup
// searches the sources as they stood before a registration or after it, never half of one.

// The one way a named resource is read: the disk first (when the name exists there, even if it
// cannot be read), then every accepted source in the order it was accepted. A new FileData the
// caller deletes, or null when nobody has the name.
FileData* loadResource(const char* name);

// Takes ownership of the source: kept when it is ok, destroyed at once otherwise (false). Null is
// refused.
bool addFileSystem(FileSystem* source);

// A Folder for the directory; always accepted.
bool addFolderSource(const char* directory);

// Does the name exist on disk (directories count).
bool fileExists(const char* name);
