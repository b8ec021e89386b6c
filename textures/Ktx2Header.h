#pragma once

// KTX 2.0: the header, the index, the level index, the data format descriptor and the key/value
// data, each checked against the others and against the file.

class FileData;
struct KtxImage;

// Fills image (whose name is set) from a file that starts with the KTX 2.0 identifier; false,
// with a reason, for one this reader does not take.
bool readKtx2Image(const FileData& file, KtxImage* image);
