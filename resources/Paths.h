#pragma once

#include <string>

// The name with every "/" and "\" made the given separator: "\" for the Windows form the resource
// layer keeps names in, "/" for the POSIX calls and for ZIP member names. The one place the two
// separators are converted.
std::string withSeparators(std::string name, char separator);

// Joins a directory and a name with "\" (unless the directory already ends in "\", "/" or ":") and
// turns every "/" into "\". An empty directory gives the name untouched.
std::string buildPath(const std::string& path, const std::string& name);

// For these three, "/", "\" and ":" all separate.
// The name up to and including its last separator; "" when there is none.
std::string getFilePath(const std::string& name);
// The name after its last separator; the whole name when there is none.
std::string getFileName(const std::string& name);
// getFileName of the name, cut before its first ".".
std::string getNameWithoutExtension(const std::string& name);
