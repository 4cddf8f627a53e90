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
#include <cstring>

namespace alpha {
// Internal linkage throughout: the vector paths compile this file with their
// own instruction sets, and no such copy may stand in for the portable one.
namespace {

constexpr int EIGHT_LEVEL_STEPS = 7;
constexpr int SIX_LEVEL_STEPS = 5;

// What a mode's squared scaled error is multiplied by to count in units of
// 1 / 1225: 1225 / steps^2.
constexpr uint32_t EIGHT_LEVEL_WEIGHT = 25;
constexpr uint32_t SIX_LEVEL_WEIGHT = 49;
static_assert(EIGHT_LEVEL_WEIGHT * EIGHT_LEVEL_STEPS * EIGHT_LEVEL_STEPS == 1225 &&
              SIX_LEVEL_WEIGHT * SIX_LEVEL_STEPS * SIX_LEVEL_STEPS == 1225);
// A block's error in these units fits 32 bits: 16 texels, each at most
// steps * 255 in scaled units from its level.
static_assert(16ull * (EIGHT_LEVEL_STEPS * 255) * (EIGHT_LEVEL_STEPS * 255) * EIGHT_LEVEL_WEIGHT <= UINT32_MAX &&
              16ull * (SIX_LEVEL_STEPS * 255) * (SIX_LEVEL_STEPS * 255) * SIX_LEVEL_WEIGHT <= UINT32_MAX);

// Error of a pair plus the sums that the least-squares refit needs, over the
// texels that take an interpolated level (in six-level mode, texels nearer to
// 0 or 255 than to every interpolated level are left out).
struct Fit {
    uint32_t error;  // squared error * 1225
    int count, sumJ, sumJJ, sumV, sumJV;
};

// Multipliers that divide by 2 * r: for 0 <= n < 4096,
// n / (2 * r) == (n * m) >> 24 with m = ceil(2^24 / (2 * r)), because
// n * (m * 2 * r - 2^24) < 4096 * 510 < 2^24. The entry for r = 0 is 0.
static_assert(4096 * 510 < 1 << 24);
struct HalvingDivisors {
    constexpr HalvingDivisors() : of()
    {
        for (uint32_t r = 1; r < 256; ++r) of[r] = ((uint32_t(1) << 24) + 2 * r - 1) / (2 * r);
    }
    uint32_t of[256];
};
constexpr HalvingDivisors HALVING_DIVISORS;

// The interpolated level index of a texel: the nearest one, the lower on a
// tie. scaledOffset = steps * (v - lo), range = hi - lo, both in 0..255 * 7.
inline int nearestStep(int scaledOffset, int range, int steps)
{
    // Clamping to the ends first keeps 2x + r - 1 below 4096.
    const int top = steps * range;
    const int x = scaledOffset < 0 ? 0 : scaledOffset > top ? top : scaledOffset;
    const uint64_t numerator = uint64_t(2 * x + range - (range > 0));
    return int((numerator * HALVING_DIVISORS.of[range]) >> 24);
}

// Error to the nearer of the extreme levels 0 and 255, in the six-level
// mode's scaled units (5 * distance).
inline int extremeDistance(int v) { return SIX_LEVEL_STEPS * (v < 255 - v ? v : 255 - v); }

// Endpoint pairs as a structure of arrays, so that vector evaluators load
// one field of many pairs at once. pad() puts a harmless pair into the
// PADDING lanes after the last one, so that whole vectors can always be read.
struct PairBatch {
    // The most pairs priced at once; AlphaBlockSearch.h asserts that every
    // batch it makes fits.
    static constexpr int CAPACITY = 80;
    // The widest vector: sixteen 32-bit lanes.
    static constexpr int PADDING = 16;
    alignas(64) int32_t lo[CAPACITY + PADDING];
    alignas(64) int32_t hi[CAPACITY + PADDING];
    alignas(64) int32_t steps[CAPACITY + PADDING];
    int count;

    void push(int l, int h, int s)
    {
        lo[count] = l;
        hi[count] = h;
        steps[count] = s;
        ++count;
    }
    // The pair (0, 1) of the eight-level mode.
    void pad()
    {
        static constexpr int32_t zeros[PADDING] = {}, ones[PADDING] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                 sevens[PADDING] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        std::memcpy(lo + count, zeros, sizeof zeros);
        std::memcpy(hi + count, ones, sizeof ones);
        std::memcpy(steps + count, sevens, sizeof sevens);
    }
};

// Division rounded to nearest (halves away from zero), for den > 0.
inline int roundedDivide(int num, int den)
{
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Marks a fit whose assignment has no unique least-squares line.
constexpr int NO_REFIT = -10000;

// The least-squares endpoints for the index assignment that `f` sums up:
// v ~ lo + j * d and hi = lo + steps * d, rounded to integers (not yet
// brought into range). All terms stay far inside 32 bits: sums of at most 16
// values of 255 and indices of at most 7.
inline void leastSquaresPair(const Fit& f, int steps, int& lo, int& hi)
{
    const int det = f.count * f.sumJJ - f.sumJ * f.sumJ;
    if (det <= 0) {
        lo = hi = NO_REFIT;
        return;
    }
    const int loNum = f.sumV * f.sumJJ - f.sumJ * f.sumJV;
    const int stepNum = f.count * f.sumJV - f.sumJ * f.sumV;
    lo = roundedDivide(loNum, det);
    hi = roundedDivide(loNum + steps * stepNum, det);
}

// Prices of a batch of pairs with their least-squares refits, one array per
// field (room for whole vectors).
struct FitBatch {
    alignas(64) uint32_t error[PairBatch::CAPACITY + PairBatch::PADDING];
    alignas(64) int32_t nextLo[PairBatch::CAPACITY + PairBatch::PADDING];
    alignas(64) int32_t nextHi[PairBatch::CAPACITY + PairBatch::PADDING];
};

}  // namespace
}  // namespace alpha
