// Decoders for the 4x4 block-compressed formats BC1 to BC5, to RGBA bytes.
//
// Layout: every multi-byte field is little-endian. Texel i of a block is
// row i / 4, column i % 4; its index sits in the lowest bits first.
//
// BC1: 5:6:5 endpoints widened by bit replication. c0 > c1 (as 16-bit words)
//   picks four colours c0, c1, (2c0+c1)/3, (c0+2c1)/3; otherwise three colours
//   c0, c1, (c0+c1)/2, and index 3 is transparent black (0,0,0,0).
//   Interpolation is per 8-bit channel, rounded: (2a+b+1)/3 and (a+b+1)/2.
// BC2: a 4-bit alpha per texel (texel 0 in the low nibble of byte 0), times 17,
//   then a BC1 colour block that is always read in four-colour mode.
// BC3: a BC4-style alpha block, then a BC1 colour block in four-colour mode.
// BC4: endpoints a0, a1, then 3-bit indices (0 -> a0, 1 -> a1). a0 > a1 gives
//   six interpolants ((7-i)a0 + i*a1 + 3)/7; otherwise four interpolants
//   ((5-i)a0 + i*a1 + 2)/5, then index 6 -> 0 and index 7 -> 255.
//   The value is written to R, G and B (grey) with alpha 255.
// BC4 signed: int8 endpoints, -128 read as -127, compared as signed. The same
//   two modes, the six-value one ending in -127 and 127. Interpolants are
//   rounded to the nearest integer v, then v maps to round((v+127)*255/254):
//   -127 -> 0, 0 -> 128, 127 -> 255.
// BC5: two BC4 blocks; the first gives R, the second G; B = 0, A = 255.

#pragma once

#include <cstddef>
#include <cstdint>

#include "image/PixelFormat.h"

enum class BlockKind { BC1, BC2, BC3, BC4_UNSIGNED, BC4_SIGNED, BC5_UNSIGNED, BC5_SIGNED };

// The kind of the blocks an image record of `format` holds; false for a
// format of pixels.
bool blockKindOf(PixelFormat format, BlockKind& kind);

// Bytes in one block: 8 for BC1 and BC4, 16 for the others.
int blockBytes(BlockKind kind);

// One block of blockBytes(kind) bytes to 16 RGBA texels, rows top to bottom.
void decodeBlock(BlockKind kind, const uint8_t* block, uint8_t rgba[64]);

// A whole level: ceil(width/4) * ceil(height/4) blocks in row order, decoded
// into width * height RGBA texels (row stride width * 4), edge blocks cropped.
// Returns false and writes nothing when a side is below 1, a pointer is null,
// or either buffer is smaller than the level needs.
bool decodeBlockLevel(BlockKind kind, const uint8_t* blocks, size_t blocksSize, int width, int height, uint8_t* rgba,
                      size_t rgbaSize);
