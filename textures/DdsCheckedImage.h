#pragma once

// DDS files whose every size is checked against the data before anything is allocated: those with
// the DX10 extended header, and the BC4 and BC5 FourCCs (ATI1, BC4U, BC4S, ATI2, BC5U, BC5S). A
// file too short for what its header declares is refused, with the level it ends in as reason.

class FileData;
class Texture;
struct DdsHeader;

// The first face stored, with all its mip levels when the data is block-compressed; null, with a
// reason, when the file is not one this reader takes.
Texture* loadCheckedDds(FileData* file, const DdsHeader& header);

// The faces of a cube map, as DdsLoader::loadCubemap gives them. False, with a reason and the
// faces untouched, when the file is not a cube map this reader takes.
bool loadCheckedDdsCubemap(FileData* file, const DdsHeader& header, Texture* faces[6]);
