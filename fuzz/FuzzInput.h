#pragma once

#include <cstddef>
#include <cstdint>

class FileData;

// Every fuzz target is one LLVMFuzzerTestOneInput; libFuzzer drives it in the fuzzing build and
// fuzz/Replay.cpp feeds it saved inputs in the normal one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A FileData that owns a malloc'ed copy of the input. An empty input still gets a one-byte buffer,
// as an empty file read from disk does, so the object is ok with a length of 0.
FileData* fileDataFromInput(const uint8_t* data, size_t size);

// Aborts with the message when a promise a parser made does not hold, so the fuzzer and the
// replay test both see it as a crash.
void requireThat(bool condition, const char* promise);
