// The interpolated-alpha halves of rows of 16-byte blocks: the first half
// of a DXT5 block, and each half of a 3Dc block.
#pragma once

#include "encode/BlockRows.h"

// The alpha bytes of a level: a plane of their own (stride 1), or the
// alpha of B, G, R, A pixels (the level's byte 3, stride 4).
struct AlphaPlane {
    const unsigned char* first;
    int stride;
};

// The interpolated-alpha halves alone of the block rows `rows`: each
// block's 8 bytes at the start of its 16 in `blocks`, the other 8 left as
// they are. A 3Dc block is two such halves, so an offset of 8 fills the
// second. Spread over `threads` workers (0: one per core); the output does
// not depend on the count.
void encodeAlphaHalves(AlphaPlane alpha, int width, int height, BlockRows rows, unsigned char* blocks, int threads);
