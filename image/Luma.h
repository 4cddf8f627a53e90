// The grey level of a colour, shared by every path that reduces colour to
// grey so that they give the same bytes.
#pragma once

// Luma weights 0.299, 0.587 and 0.114 in 8-bit fixed point, rounded so that
// they add up to 256 and white stays white; the 128 rounds integer samples
// (8- or 16-bit) to nearest, floats keep the fraction.
inline unsigned lumaOf(unsigned red, unsigned green, unsigned blue)
{
    return (77 * red + 151 * green + 28 * blue + 128) >> 8;
}
inline float lumaOf(float red, float green, float blue) { return (77 * red + 151 * green + 28 * blue) / 256; }

inline unsigned char greyOf(int red, int green, int blue)
{
    return (unsigned char)lumaOf(unsigned(red), unsigned(green), unsigned(blue));
}
