#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/Pictures.h"

// The members of the RAR read-all and lookup cases. embers-bench-inputs writes them as files
// with lists that embers-make-rar --files-from packs into archives at bench time; the benchmark
// programs read the names back from the same lists.

// Read-all: 1 to 8 KiB each, by turns text, picture rows, binary records and sampled sound, all
// from fixed seeds.
std::string rarMemberName(int index);
std::vector<uint8_t> rarMemberBytes(int index, const Picture& picture);

// Writes the read-all members under dir/folder and the list of NAME=PATH lines (paths relative to
// dir) to dir/list; false when a file cannot be written.
bool writeRarReadAllInputs(const std::string& dir, const std::string& folder,
                           const std::string& list, int count, const Picture& picture);

// Writes one line of text to dir/lineFile and a list naming count members that all hold it.
bool writeRarLookupInputs(const std::string& dir, const std::string& lineFile,
                          const std::string& list, int count);

// The member names of a list (each line's part before "="), in its order.
std::vector<std::string> readRarListNames(const std::string& path);
