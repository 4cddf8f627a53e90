// The grey level of an 8-bit colour, shared by every path that reduces
// colour to grey so that they give the same bytes.
#pragma once

// Luma weights 0.299, 0.587 and 0.114 in 8-bit fixed point, rounded so that
// they add up to 256 and white stays 255; the 128 rounds to nearest.
inline unsigned char greyOf(int red, int green, int blue)
{
    return (unsigned char)((77 * red + 151 * green + 28 * blue + 128) >> 8);
}
