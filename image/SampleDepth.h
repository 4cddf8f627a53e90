// Sample depth conversions shared by the greyscale and normal-map rules.
#pragma once

// A 16-bit sample as 8 bits, rounded: v * 255 / 65535.
inline unsigned char eightBitsOfSixteen(unsigned sample) { return (unsigned char)((sample * 255 + 32767) / 65535); }
