// A 3Dc normal-map file as the preview needs it: the blocks of every level
// the file holds, and what the file says about its conventions. Each
// container says it in its own way; the preview reads only this.
#pragma once

#include <optional>

#include "image/BlockOrder.h"
#include "image/Image.h"
#include "image/LoadResult.h"

// Where +Y points in the picture: toward the last row (Direct3D, bumpweld's
// default) or toward the first (OpenGL, bumpweld --flip-y).
enum class YDirection { DOWN, UP };

struct NormalMapFile {
    Image blocks;  // FORMAT_ATI2, the levels the file holds in full, level 0 first
    // The file's own channel order; a file that does not say is Y first.
    BlockOrder halves = BlockOrder::Y_FIRST;
    // Empty when the file does not say (DDS files never do).
    std::optional<YDirection> yDirection;
};

// Reads a 3Dc file. Anything else is refused with its reason, from the
// header where the header tells, before any pixels are read.
LoadResult readNormalMapFile(const char* fileName, NormalMapFile& file);
