// DXT5 encoding of levels of four-byte pixels stored B, G, R, A, as DDS
// files hold them, whole or a band of block rows at a time. Blocks are
// spread over `threads` workers (0: one per core); the output does not
// depend on the count.
#pragma once

#include <cstddef>

// Bytes of DXT5 blocks for a w x h level.
size_t dxt5LevelSize(int width, int height);

// Rows of 4 x 4 blocks in a level `height` pixels high.
int blockRowsOf(int height);

// Block rows [first, end) of a level.
struct BlockRows {
    int first, end;
};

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

// The alpha bytes of a level: a plane of their own (stride 1), or the
// alpha of B, G, R, A pixels (the level's byte 3, stride 4).
struct AlphaPlane {
    const unsigned char* first;
    int stride;
};

// The interpolated-alpha halves alone of the block rows `rows`: each
// block's 8 bytes at the start of its 16 in `blocks`, the other 8 left as
// they are. A 3Dc block is two such halves, so an offset of 8 fills the
// second.
void encodeAlphaHalves(AlphaPlane alpha, int width, int height, BlockRows rows, unsigned char* blocks, int threads);

// The blocks encodeDxt5Rows gives the block rows `rows` of a level of
// constant colour, from the level's alpha alone and that colour's half.
void encodeDxt5AlphaRows(AlphaPlane alpha, int width, int height, BlockRows rows, const unsigned char colourHalf[8],
                         unsigned char* blocks, int threads);
