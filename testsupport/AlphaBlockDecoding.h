// Test and benchmark support: the exact levels an interpolated-alpha block
// (the first half of a DXT5 block, each half of a 3Dc block) stands for, in
// real numbers, as the encoder measures its error against them.
#pragma once

#include <cstdint>

// values: the 16 texels of `block`, row by row. With a0 > a1 the levels are
// a0, a1 and ((7 - i) * a0 + i * a1) / 7 for i = 1..6; otherwise a0, a1,
// ((5 - i) * a0 + i * a1) / 5 for i = 1..4, then 0 and 255.
void decodeAlphaBlockExact(const uint8_t block[8], double values[16]);
