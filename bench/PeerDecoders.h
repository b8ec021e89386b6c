#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// The peers' decoders called as a program would call them: from bytes in memory into one plain
// buffer, rows top first, components as stored. Each gives an empty image when it fails.
struct PeerImage {
    int width = 0;
    int height = 0;
    int components = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels{nullptr, &std::free};
};

PeerImage decodeWithStbImage(const std::vector<uint8_t>& file);
// RGB, the library's default (accurate integer) DCT and smooth chroma upsampling.
PeerImage decodeWithLibjpeg(const std::vector<uint8_t>& file);
// Rows in the file's own layout, no transformations asked for.
PeerImage decodeWithLibpng(const std::vector<uint8_t>& file);
// RGBA, 8 bits per channel.
PeerImage decodeWithLibspng(const std::vector<uint8_t>& file);
// What any loader must at least do: hand out a copy of the bytes.
PeerImage copyBytes(const std::vector<uint8_t>& file);
// The floor of reading a KTX 2.0 file of Zstandard levels: libzstd decompressing each level, at
// the place its level index gives, into one buffer, with one context for them all.
PeerImage decompressKtx2Levels(const std::vector<uint8_t>& file);
