// A normal map's 3Dc file body made in the process that holds the normal
// map: X and Y each go through the box-filtered chain and the alpha-block
// search that the DXT5 compressor gives a channel file, and the two halves
// of every block are written side by side, a band of block rows at a time.
// The bytes are those of the two compressor runs and the join (partial
// blocks as encoded).
#pragma once

#include <cstddef>
#include <functional>

#include "image/BlockOrder.h"

// Level 0 of a normal map: `channels` bytes a pixel, X in the first byte
// and Y in the second. `release` is called once the level below is made,
// whatever the outcome, so the caller's buffer goes as early as it can.
struct NormalLevelZero {
    const unsigned char* pixels;
    int channels;
    int width, height;
    std::function<void()> release;
};

// What the texels of a partial block outside the picture (at the right and
// bottom edges of a level whose sides are not whole blocks) decode to.
enum class BlockPadding {
    // The encoder's fit of the edge texels repeated there: the bytes of the
    // two-process route.
    AS_ENCODED,
    // The real texel NVIDIA Texture Tools repeats there (encode/PartialBlocks.h);
    // the real texels keep their bytes.
    REPEATED_TEXELS,
};

enum class ChainOutcome { WRITTEN, OUT_OF_MEMORY, WRITE_FAILED };

// Takes the blocks of consecutive block rows of level `level`, in order:
// level 0 first, each level's rows top first. False stops the chain.
using ChainBlocks = std::function<bool(int level, const unsigned char* blocks, size_t bytes)>;

// Fills the X and Y planes (one byte a texel, width x height each) of
// level `level`, 1 and on, for a chain whose levels below 0 come from
// elsewhere than the box filter of X and Y. False: out of memory.
using LowerLevelPlanes = std::function<bool(int level, int width, int height, unsigned char* x, unsigned char* y)>;

// Hands the blocks of every level, level 0 first and 1 x 1 last, to
// `take`, a band of block rows at a time (the container around them is
// the caller's). Blocks are encoded on `threads` workers (0: one per
// core); the bytes do not depend on the count. Levels below 0 are the box
// filter's unless `lowerLevels` makes them.
ChainOutcome makeThreeDcChain(NormalLevelZero level, BlockOrder order, BlockPadding padding, int threads,
                              const ChainBlocks& take, const LowerLevelPlanes& lowerLevels = nullptr);
// The same, partial blocks as encoded.
ChainOutcome makeThreeDcChain(NormalLevelZero level, BlockOrder order, int threads, const ChainBlocks& take);
