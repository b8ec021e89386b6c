/*
 * Works out how many bytes a legacy DDS decode would have to fill in for itself, and refuses the
 * file when that is too much for the data it holds. plainLegacyFaces or blockLegacyFaces first
 * describes how the faces lie in the file, then checkLegacyFaces measures that layout against the
 * bytes after the headers. Nothing is kept between calls, and a refusal sets the last error before
 * false is returned.
 */
#include "textures/DdsFaceBounds.h"

#include <algorithm>
#include <climits>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "textures/DdsHeader.h"
#include "textures/MipLevels.h"

namespace {

// Past any file a FileData can hold, so that sums up to it are exact and larger ones mean "beyond".
constexpr int64_t beyondAnyFile = int64_t(INT_MAX) * 2;

// The face stored at position `stored` in the file.
int faceAt(uint32_t mask, int stored) {
    // The position counts down only on set bits, since the bit is tested first. With mask 0b101001
    // and stored 1, face 0 takes it to 0 and face 3 is returned.
    for (int face = 0; face < 6; ++face) {
        if ((mask & (1u << face)) != 0 && stored-- == 0) {
            return face;
        }
    }
    // Reached when the position is not below the number of stored faces; the result is still a
    // valid face index.
    return 5;
}

// The faces a legacy cube map stores, by its caps2 bits.
uint32_t cubeFaceMask(const DdsHeader& header) {
    uint32_t mask = 0;
    for (int face = 0; face < 6; ++face) {
        if ((header.caps2 & ddsCaps2Faces[face]) != 0) {
            mask |= 1u << face;
        }
    }
    return mask;
}

// The faces and levels every legacy read shares.
LegacyFaces facesOf(const DdsHeader& header, bool cubeMap) {
    LegacyFaces faces{};
    faces.cubeMap = cubeMap;
    faces.mask = cubeMap ? cubeFaceMask(header) : 1;
    faces.width = static_cast<int>(header.width);
    faces.height = static_cast<int>(header.height);
    faces.levels = std::max<uint32_t>(header.mipMapCount, 1);
    return faces;
}

// Bytes the decode reads of each face that the file does not hold.
int64_t missingBytes(const LegacyFaces& faces, int count, int64_t available) {
    int64_t missing = 0;
    for (int stored = 0; stored < count; ++stored) {
        const int64_t start = std::min(stored * faces.strideBytes, beyondAnyFile);
        // A face that starts past the data gives a negative difference, which the clamp turns into
        // 0 bytes held. With 100 bytes read per face, a stride of 130 and 200 available, the
        // second face holds 70 and lacks 30.
        const int64_t held = std::clamp<int64_t>(available - start, 0, faces.readBytes);
        missing += faces.readBytes - held;
    }
    return missing;
}

// The level of the face's chain that holds byte `offset` of the face.
int64_t levelHolding(const LegacyFaces& faces, int64_t offset) {
    if (offset < faces.topBytes) {
        return 0;
    }
    const auto further = [&faces](int w, int h) { return faces.levelBytes(w, h); };
    // The top level is handled apart because its stored size may be a linear size that levelBytes
    // would not give. The search begins at the halved size, so its result counts from level 1.
    return 1 + mipLevelHolding(std::max(faces.width / 2, 1), std::max(faces.height / 2, 1),
                               faces.levels - 1, offset - faces.topBytes, further);
}

bool refuseUnreadBlocks(const DdsHeader& header, int64_t unread) {
    setLastError(embers::ErrorCode::damaged,
                 "%s: its header's linear size of %u bytes leaves %lld bytes of its levels unread",
                 header.name.c_str(), header.linearSize, static_cast<long long>(unread));
    return false;
}

bool refuseTruncated(const DdsHeader& header, const LegacyFaces& faces, int64_t available) {
    // The floor of 1 avoids a division by zero when a face has no stored bytes. With a stride of
    // 1000 and 2300 bytes available, the data ends in stored face 2, at its byte 300.
    const int endsIn = static_cast<int>(available / std::max<int64_t>(faces.strideBytes, 1));
    const long long level = levelHolding(faces, available - endsIn * faces.strideBytes);
    if (!faces.cubeMap) {
        setLastError(embers::ErrorCode::truncated, "%s: truncated in level %lld",
                     header.name.c_str(), level);
    } else {
        setLastError(embers::ErrorCode::truncated, "%s: truncated in level %lld of face %s",
                     header.name.c_str(), level, ddsFaceNames[faceAt(faces.mask, endsIn)]);
    }
    return false;
}

}  // namespace

int64_t LegacyFaces::levelBytes(int levelWidth, int levelHeight) const {
    if (filePixelBytes == 0) {
        return CompressedTexture::levelSize(levelWidth, levelHeight, glFormat);
    }
    return int64_t(levelHeight) * int64_t(paddedRowBytes(levelWidth, filePixelBytes));
}

LegacyFaces plainLegacyFaces(const DdsHeader& header, bool cubeMap, int filePixelBytes,
                             int components) {
    LegacyFaces faces = facesOf(header, cubeMap);
    // Must be set before levelBytes is called, which takes the block path while this is 0.
    faces.filePixelBytes = filePixelBytes;
    faces.topBytes = faces.levelBytes(faces.width, faces.height);
    faces.readBytes = faces.topBytes;
    faces.strideBytes = mipChainBytes(faces.width, faces.height, faces.levels, beyondAnyFile,
                                      [&faces](int w, int h) { return faces.levelBytes(w, h); });
    faces.keptBytes = int64_t(faces.width) * faces.height * components;
    return faces;
}

LegacyFaces blockLegacyFaces(const DdsHeader& header, bool cubeMap, GLenum glFormat,
                             int64_t storedBytes, int64_t allocatedBytes) {
    LegacyFaces faces = facesOf(header, cubeMap);
    faces.glFormat = glFormat;
    faces.topBytes = header.linearSize != 0 ? int64_t(header.linearSize)
                                            : faces.levelBytes(faces.width, faces.height);
    faces.readBytes = storedBytes;
    faces.strideBytes = storedBytes;
    faces.keptBytes = allocatedBytes;
    faces.unreadBytes = allocatedBytes - storedBytes;
    return faces;
}

int storedFaceCount(uint32_t mask) {
    int count = 0;
    for (int face = 0; face < 6; ++face) {
        count += (mask >> face) & 1;
    }
    return count;
}

bool cubeFacesFit(const DdsHeader& header, int count, int64_t faceBytes) {
    if (count * faceBytes <= maxCubeMapBytes) {
        return true;
    }
    setLastError(embers::ErrorCode::limit,
                 "%s: %d cube faces of %u × %u exceed the cube-map size limit", header.name.c_str(),
                 count, header.width, header.height);
    return false;
}

bool checkLegacyFaces(const FileData& file, const DdsHeader& header, const LegacyFaces& faces) {
    const int count = storedFaceCount(faces.mask);
    if (!cubeFacesFit(header, count, faces.keptBytes)) {
        return false;
    }
    const int64_t available = std::max<int64_t>(int64_t(file.getLength()) - header.dataOffset, 0);
    const int64_t missing = missingBytes(faces, count, available);
    const int64_t unread = count * faces.unreadBytes;
    const int64_t completed = missing + unread;
    // Completing 20 MiB needs at least 20 MiB of data after the headers, while completing 10 MiB
    // passes even with none.
    if (completed <= maxUnbackedZeroFill || completed <= available) {
        return true;
    }
    // The larger shortfall gives the reason, and a tie counts as truncation. On that path missing
    // is above 0, so the data does end short of what is read.
    return missing >= unread ? refuseTruncated(header, faces, available)
                             : refuseUnreadBlocks(header, unread);
}
