// DXT5 encoding of one level of four-byte pixels stored B, G, R, A, as
// DDS files hold them.
#pragma once

#include <cstddef>

// Bytes of DXT5 blocks for a w x h level.
size_t dxt5LevelSize(int width, int height);

// Fills `blocks` (dxt5LevelSize bytes) with the level's blocks, rows of
// blocks top first. Blocks are spread over `threads` workers (0: one per
// core); the output does not depend on the count.
void encodeDxt5Level(const unsigned char* rgba, int width, int height, unsigned char* blocks, int threads);
