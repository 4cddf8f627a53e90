// Encoding of one 4x4 block of 8-bit values as an interpolated-alpha block
// (the first half of a DXT5 block, and each half of a 3Dc block).
#pragma once

#include <cstddef>
#include <cstdint>

// values: the 16 texels, row by row. out: the 8-byte block, two endpoints and
// sixteen 3-bit indices, little-endian, texel 0 in the lowest bits.
// The endpoints and mode are searched for the least squared error against
// the exact levels that decodeAlphaBlockExact gives; the output is the same
// on every machine and code path.
void encodeAlphaBlock(const uint8_t values[16], uint8_t out[8]);

// Encodes `count` blocks: 16 values each in `values`, 8 bytes each in `out`.
void encodeAlphaBlocks(const uint8_t* values, size_t count, uint8_t* out);

// Decodes a block to the exact (real-valued) levels the encoder aims for:
// ((7 - i) * a0 + i * a1) / 7 when a0 > a1, else ((5 - i) * a0 + i * a1) / 5
// with 0 and 255 for the last two indices.
void decodeAlphaBlockExact(const uint8_t block[8], double values[16]);
