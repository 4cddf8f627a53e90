// The grey level of an 8-bit colour, shared by every path that reduces
// colour to grey so that they give the same bytes.
#pragma once

#include <cstddef>

// Luma weights 0.299, 0.587 and 0.114 in 8-bit fixed point, rounded so that
// they add up to 256 and white stays 255; the 128 rounds to nearest.
inline unsigned char greyOf(int red, int green, int blue)
{
    return (unsigned char)((77 * red + 151 * green + 28 * blue + 128) >> 8);
}

// The grey of `count` pixels `step` bytes apart, green at byte 1 of each and
// red and blue at bytes `red` and `blue`. `grey` may be `pixels` itself.
inline void greyOfPixels(const unsigned char* pixels, size_t count, int step, int red, int blue, unsigned char* grey)
{
    for (size_t i = 0; i < count; ++i, pixels += step) grey[i] = greyOf(pixels[red], pixels[1], pixels[blue]);
}
