#pragma once

#include <cstdint>

namespace rar {

// The transforms the 2.9 method's packer runs over blocks of its input before compressing them,
// undone here after decoding. Archives carry each one as a small program; only these known
// programs are accepted, recognised by their checksum, and run as native code.
enum class FilterKind : uint8_t {
    // Relative x86 call (and jump) targets made absolute again.
    x86Calls,
    x86CallsAndJumps,
    // Relative branch targets in IA-64 instruction bundles.
    itanium,
    // Bytes stored as differences from the previous byte of the same channel.
    delta,
    // 24-bit pixels predicted from their left and upper neighbours, green taken from red and blue.
    rgb,
    // Interleaved 8-bit audio channels with adaptive linear prediction.
    audio,
};

// The largest block each kind works on. The program the packer sends runs in a fixed memory,
// so a larger block would never have been filtered; real archives stay far below.
uint32_t maxFilterBlock(FilterKind kind);

// What one filtered block needs besides its bytes.
struct FilterParameters {
    // Channels for delta and audio; bytes per pixel row plus 3 for rgb.
    uint32_t channels;
    // For rgb: which byte of a pixel holds red (0 to 2).
    uint32_t redOffset;
    // Where the block lies in the member's output: branch targets are relative to it.
    uint32_t fileOffset;
};

// Undoes the filter over data[0, length). Filters that reorder bytes write to out (length bytes,
// not overlapping data) and return out; the others work in place and return data. Returns null
// when the parameters make no sense for the block (too many channels, a row wider than it).
uint8_t* applyFilter(FilterKind kind, const FilterParameters& parameters, uint8_t* data,
                     uint32_t length, uint8_t* out);

// Undoes the x86 transform over data[0, length) in place. The packer made the 32-bit target after
// each E8 opcode (and E9, with jumpsToo) absolute by adding the position after the opcode:
// fileOffset, where the block lies in its member, plus the place in the block. The 5.0 method
// takes that position modulo the 16 MiB file the transform assumes (wrapPositions); the 2.9
// method takes it whole. The two agree on every block that ends within a member's first 16 MiB.
void undoX86(uint8_t* data, uint32_t length, uint32_t fileOffset, bool jumpsToo,
             bool wrapPositions);

}  // namespace rar
