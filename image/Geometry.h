// Sizes of a mip chain, from the sides and format alone: level 0 is
// width x height, each further level halves both sides (never below 1), and
// the chain ends with its first 1x1 level.
#pragma once

#include "image/PixelFormat.h"

// Level count meaning "every level to the end of the chain".
constexpr int ALL_LEVELS = 0x7fffffff;

// Compressed formats store 4x4 blocks of pixels.
constexpr int BLOCK_SIDE = 4;

// A side at a level: side >> level, but never below 1.
int levelSide(int side, int level);

// Levels in the chain of a width x height picture; 0 for an empty one.
int mipLevelCount(int width, int height);

// Blocks along a side, the last one partly filled.
int blocksAcross(int side);

// Bytes of `count` levels from `firstLevel`, in 4x4 blocks for the
// compressed formats. -1 when the size does not fit an int.
int mipMappedSize(int width, int height, PixelFormat format, int firstLevel = 0, int count = ALL_LEVELS);

// Pixels of those levels (no block rounding); -1 when it does not fit.
int mipPixelCount(int width, int height, int firstLevel = 0, int count = ALL_LEVELS);

// The power of two nearest to n (half-way goes up); defined for 1..2^30.
int nearestPowerOfTwo(int n);
