// The full-precision unit normals of a height map, by the tool's rule
// (normals/NormalMap.cpp) but in double precision throughout: Sobel sums
// dx = left - right and dy = previous row - next row, the normal along
// (strength * dx, strength * dy, 256), +Y toward the last row. 16-bit
// heights count in steps of 1/257, so 257 * b stands for the 8-bit height b.
#pragma once

#include "bench/mipquality/UnitNormals.h"
#include "image/Image.h"

enum class HeightEdges { WRAP, CLAMP };

// `heights`: level 0 of 8- or 16-bit grey (FORMAT_I8 or FORMAT_I16).
NormalLevel heightNormals(const Image& heights, double strength, HeightEdges edges);
