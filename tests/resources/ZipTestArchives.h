#pragma once

// Helpers for tests that build ZIP archives with real archivers and compare with unzip.

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestFiles.h"

// Runs a shell command in the folder and fails the current test when it does not exit with 0.
void runIn(const TempDir& dir, const std::string& command);

// Writes a Python script into the folder and runs it there.
void runPython(const TempDir& dir, const std::string& script);

// The member names of an archive, as unzip lists them.
std::vector<std::string> unzipNames(const std::string& archive);

// A member's bytes as unzip extracts them.
std::string unzipBytes(const std::string& archive, const std::string& member);

// Offsets of the central directory header of the first member of that exact stored name.
size_t centralHeaderOf(const std::vector<uint8_t>& archive, const std::string& name);

void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset);
