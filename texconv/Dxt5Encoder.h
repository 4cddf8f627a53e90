// DXT5 encoding of levels of four-byte pixels stored B, G, R, A, as DDS
// files hold them, whole or a band of block rows at a time. Blocks are
// spread over `threads` workers (0: one per core); the output does not
// depend on the count.
#pragma once

#include <cstddef>

#include "encode/AlphaHalves.h"
#include "encode/BlockRows.h"

// Bytes of DXT5 blocks for a w x h level.
inline size_t dxt5LevelSize(int width, int height) { return sixteenByteBlocksSize(width, height); }

// Fills `blocks` (dxt5LevelSize bytes) with the level's blocks, rows of
// blocks top first.
void encodeDxt5Level(const unsigned char* bgra, int width, int height, unsigned char* blocks, int threads);

// The same for the block rows `rows` alone, into `blocks` from its start.
void encodeDxt5Rows(const unsigned char* bgra, int width, int height, BlockRows rows, unsigned char* blocks,
                    int threads);

// Whether all `count` pixels have the same B, G, R (alpha aside); if so
// `bgr` takes them.
bool hasConstantColour(const unsigned char* bgra, size_t count, unsigned char bgr[3], int threads);

// The colour half (last 8 bytes) that encodeDxt5Level gives every block of a
// level whose colour is B, G, R `bgr` throughout.
void encodeConstantColourHalf(const unsigned char bgr[3], unsigned char out[8]);

// The blocks encodeDxt5Rows gives the block rows `rows` of a level of
// constant colour, from the level's alpha alone and that colour's half.
void encodeDxt5AlphaRows(AlphaPlane alpha, int width, int height, BlockRows rows, const unsigned char colourHalf[8],
                         unsigned char* blocks, int threads);
