// Encoding of one 4x4 block of 8-bit values as an interpolated-alpha block
// (the first half of a DXT5 block, and each half of a 3Dc block).
#pragma once

#include <cstdint>

// values: the 16 texels, row by row. out: the 8-byte block, two endpoints and
// sixteen 3-bit indices, little-endian, texel 0 in the lowest bits.
// The endpoints and mode are searched for the least squared error against
// the block's exact levels, taken in real numbers: ((7 - i) * a0 + i * a1) / 7
// when a0 > a1, else ((5 - i) * a0 + i * a1) / 5 with 0 and 255 for the last
// two indices. The output is the same on every machine and code path.
void encodeAlphaBlock(const uint8_t values[16], uint8_t out[8]);
