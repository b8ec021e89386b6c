#pragma once

// DDS files whose every size is checked against the data before anything is allocated: those with
// the DX10 extended header, and the BC4 and BC5 FourCCs (ATI1, BC4U, BC4S, ATI2, BC5U, BC5S). A
// file too short for what its header declares is refused, with the level it ends in as reason.

#include "embers/Image.h"

class DecodeTarget;
class FileData;
class Texture;
struct DdsHeader;

// The first face stored into the target: its top level of plain pixels, in the component count
// the target asks for, or every mip level of block data. False, with a reason, when the file is
// not one this reader takes.
bool decodeCheckedDds(const FileData& file, const DdsHeader& header, DecodeTarget& target);

// What the file holds, from its headers: the sizes it declares are checked against the data as
// for a decode.
bool describeCheckedDds(const FileData& file, const DdsHeader& header, embers::ImageInfo* info);

// The faces of a cube map, as DdsLoader::loadCubemap gives them. False, with a reason and the
// faces untouched, when the file is not a cube map this reader takes.
bool loadCheckedDdsCubemap(FileData* file, const DdsHeader& header, Texture* faces[6]);
