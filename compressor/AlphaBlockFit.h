// Internal: what an endpoint pair costs on one block, in exact integers.
//
// A pair is described by its lower and upper interpolated values lo <= hi and
// its number of steps: 7 for the eight-level mode (block a0 = hi > a1 = lo),
// 5 for the six-level mode (a0 = lo <= a1 = hi, plus the levels 0 and 255).
// Level j (0..steps) lies at lo + j * (hi - lo) / steps. Scaling a texel's
// offset x = v - lo by `steps` keeps everything integral: the texel's error
// is (steps * x - j * r)^2 / steps^2 with r = hi - lo. Errors are reported
// multiplied by 1225 = 7^2 * 5^2, so the two modes compare exactly.
#pragma once

#include <cstdint>

namespace alpha {

constexpr int EIGHT_LEVEL_STEPS = 7;
constexpr int SIX_LEVEL_STEPS = 5;

// Error of a pair plus the sums that the least-squares refit needs, over the
// texels that take an interpolated level (in six-level mode, texels nearer to
// 0 or 255 than to every interpolated level are left out).
struct Fit {
    uint32_t error = 0; // squared error * 1225
    int count = 0, sumJ = 0, sumJJ = 0, sumV = 0, sumJV = 0;
};

// The interpolated level index of a texel: the nearest one, the lower on a
// tie. scaledOffset = steps * (v - lo), range = hi - lo.
inline int nearestStep(int scaledOffset, int range, int steps)
{
    if (range == 0) return 0;
    const int numerator = 2 * scaledOffset + range - 1;
    if (numerator < 0) return 0;
    const int j = numerator / (2 * range);
    return j < steps ? j : steps;
}

// Error to the nearer of the extreme levels 0 and 255, in the six-level
// mode's scaled units (5 * distance).
inline int extremeDistance(int v)
{
    return SIX_LEVEL_STEPS * (v < 255 - v ? v : 255 - v);
}

} // namespace alpha
