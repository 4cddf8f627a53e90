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

// Whether every pixel of the level has the same B, G, R (alpha aside); if so
// `bgr` takes them.
bool findConstantColour(const unsigned char* rgba, int width, int height, unsigned char bgr[3]);

// The colour half (last 8 bytes) that encodeDxt5Level gives every block of a
// level whose colour is B, G, R `bgr` throughout.
void encodeConstantColourHalf(const unsigned char bgr[3], unsigned char out[8]);

// The blocks encodeDxt5Level gives a level of constant colour, from the
// level's alpha alone (one byte a pixel) and that colour's half.
void encodeDxt5AlphaLevel(const unsigned char* alpha, int width, int height, const unsigned char colourHalf[8],
                          unsigned char* blocks, int threads);
