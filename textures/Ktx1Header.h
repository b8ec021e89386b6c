#pragma once

// KTX 1.1: the header in either byte order, the key/value data, and each level's imageSize with
// the row, cube-face and level padding of the format.

class FileData;
struct KtxImage;

// Fills image (whose name is set) from a file that starts with the KTX 1.1 identifier; false,
// with a reason, for one this reader does not take.
bool readKtx1Image(const FileData& file, KtxImage* image);
