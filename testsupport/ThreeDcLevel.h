// Test and benchmark support: a level of a 3Dc (ATI2) file decoded to the
// exact X and Y its blocks stand for. Each 16-byte block holds the Y half,
// then the X half, each an interpolated-alpha block (decodeAlphaBlockExact).
#pragma once

#include <vector>

struct ThreeDcLevel {
    int width = 0, height = 0;
    std::vector<double> x, y;  // row by row, width * height each
};

// `blocks`: the level's blocks row by row, ceil(width / 4) x ceil(height / 4)
// of them; texels past the picture's edge are dropped.
ThreeDcLevel decodeThreeDcLevel(const unsigned char* blocks, int width, int height);

// Summed squared difference between decoded values and the values they
// stand for: as many, row by row, `stride` bytes apart (3 for one channel of
// an RGB8 normal map, 1 for a plane).
double squaredErrorAgainst(const std::vector<double>& decoded, const unsigned char* values, int stride);
