/*
 * Builds a table of eight levels from the two end bytes, then reads each texel's level through its
 * index.
 */
#include "testsupport/AlphaBlockDecoding.h"

void decodeAlphaBlockExact(const uint8_t block[8], double values[16])
{
    const int a0 = block[0], a1 = block[1];
    double levels[8] = {double(a0), double(a1)};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) levels[i + 1] = ((7 - i) * a0 + i * a1) / 7.0;
    } else {
        for (int i = 1; i < 5; ++i) levels[i + 1] = ((5 - i) * a0 + i * a1) / 5.0;
        levels[6] = 0;
        levels[7] = 255;
    }
    uint64_t indices = 0;  // sixteen 3-bit indices, texel 0 in the lowest bits
    // Byte 2 goes lowest, so texel 2's index, bits 6 to 8, spans bytes 2 and 3.
    for (int i = 0; i < 6; ++i) indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) values[t] = levels[(indices >> (3 * t)) & 7];
}
