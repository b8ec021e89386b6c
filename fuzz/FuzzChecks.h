#pragma once

#include <cstddef>
#include <cstdint>

class FileData;
class Texture;
class TextureLoader;

// Every fuzz target is one LLVMFuzzerTestOneInput; libFuzzer drives it in the fuzzing build and
// fuzz/Replay.cpp feeds it saved inputs in the normal one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A FileData that owns a malloc'ed copy of the input. An empty input still gets a one-byte buffer,
// as an empty file read from disk does, so the object is ok with a length of 0.
FileData* fileDataFromInput(const uint8_t* data, size_t size);

// Aborts with the message when a promise a parser made does not hold, so the fuzzer and the
// replay test both see it as a crash.
void requireThat(bool condition, const char* promise);

// Checks what a loader promises of a texture it returns and reads every byte that an upload would
// read, so that a pixel array shorter than its header says shows up under AddressSanitizer.
void checkTexture(const Texture& texture);

// A DDS input of the extended header or of a BC4/BC5 FourCC, whose sizes the loader checks against
// the data: a texture read from it holds no more than the input backs (its blocks, or plain pixels
// widened to at most 3 bytes from 1).
bool isCheckedDdsInput(const uint8_t* data, size_t size);
void checkBackedByInput(const Texture& texture, size_t inputSize);

// Loads the input as one image file and checks whatever texture comes back.
void fuzzLoader(TextureLoader& loader, const uint8_t* data, size_t size);
