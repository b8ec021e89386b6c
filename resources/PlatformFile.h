#pragma once

// The Windows run-time library's low-level file calls, mapped onto POSIX. The rest of the resource
// layer is written against these names; this header and PlatformFile.cpp are the only place that
// knows the platform underneath.
//
// Names reach these functions in the Windows form, with "\" as the directory separator. POSIX has
// only "/", so the name is converted (by withSeparators) when a file is opened or looked up, and
// nowhere else.

#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END, as on Windows

constexpr int _O_RDONLY = 0;
// POSIX never translates line ends, so binary mode needs no flag of its own.
constexpr int _O_BINARY = 0;

// What the run-time library's struct _stat64i32 reports, cut to the fields the resource layer uses.
struct FileStatus {
    int64_t size;
    bool isDirectory;
};

// A handle, or -1 when the file cannot be opened. Only read access is offered.
int _open(const char* name, int flags);
// Reads until count bytes arrived or the file ended; the number read, or -1 on an error.
int _read(int handle, void* buffer, unsigned int count);
// The new position from the start of the file, or -1.
int64_t _lseek(int handle, int64_t offset, int origin);
int _close(int handle);
// The length of the open file, or -1. 64-bit so that a caller can see a size it cannot hold.
int64_t _filelength(int handle);
// 0 when the name exists (directories included), -1 otherwise.
int _stat64i32(const char* name, FileStatus* info);
