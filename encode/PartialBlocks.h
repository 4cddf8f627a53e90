// The texels of a partial block that lie outside the picture, at the right
// and bottom edges of a level whose sides are not whole blocks. The
// encoder fits each block with the edge texels repeated there; this gives
// those texels the index of the real texel NVIDIA Texture Tools repeats
// instead (column x % w, row y % h of the block's w x h real part), for
// readers that show them (GIMP 2.10, for levels narrower than 4). The
// endpoints and the real texels' indices stay as they are.
#pragma once

#include <cstdint>

#include "encode/BlockRows.h"

// One interpolated-alpha block (8 bytes) whose top-left realWidth x
// realHeight texels (1 to 4 each) are in the picture.
void repeatRealTexelIndices(uint8_t block[8], int realWidth, int realHeight);

// Every partial 3Dc block (16 bytes, two halves) of the block rows `rows` of
// a level `width` x `height`, held in `blocks` from its start.
void repeatRealTexelsInPartialBlocks(unsigned char* blocks, int width, int height, BlockRows rows);
