/*
 * Builds the reference chain by halving weighted means from level to level and storing a
 * renormalised copy of each. The next halving starts from the means and not from the unit copies;
 * otherwise a footprint of disagreeing normals, whose mean is short, would count too much further
 * down.
 */
#include "bench/mipquality/ReferenceChain.h"

#include <algorithm>
#include <cmath>

namespace {

// The source pixels and weights (out of 4) of one output along one side,
// the rule of the box chain.
struct Taps {
    int first, count;
    double weights[3];
};

// The weights add up to 4 in each case. For a side of 5, output 0 takes pixels 0 and 1 with
// weights 2, 2, and output 1 takes pixels 2, 3 and 4 with 1, 2, 1.
Taps tapsFor(int i, int side)
{
    if (side == 1) return {0, 1, {4, 0, 0}};
    if ((side & 1) && i == side / 2 - 1) return {2 * i, 3, {1, 2, 1}};
    return {2 * i, 2, {2, 2, 0}};
}

constexpr double TAP_WEIGHT_TOTAL = 16.0;  // 4 along each side

int nextSide(int side) { return side > 1 ? side / 2 : 1; }

NormalLevel renormalised(const NormalLevel& means)
{
    NormalLevel unit = means;
    for (size_t i = 0; i < unit.size(); ++i) {
        const double length = std::sqrt(means.x[i] * means.x[i] + means.y[i] * means.y[i] + means.z[i] * means.z[i]);
        // A footprint whose normals cancel has no direction: call it flat.
        if (length == 0) {
            unit.x[i] = unit.y[i] = 0;
            unit.z[i] = 1;
            continue;
        }
        unit.x[i] /= length;
        unit.y[i] /= length;
        unit.z[i] /= length;
    }
    return unit;
}

}  // namespace

NormalLevel halveMeans(const NormalLevel& level)
{
    const int w = level.width, h = level.height;
    NormalLevel next(nextSide(w), nextSide(h));
    for (int y = 0; y < next.height; ++y) {
        const Taps ty = tapsFor(y, h);
        for (int x = 0; x < next.width; ++x) {
            const Taps tx = tapsFor(x, w);
            double sx = 0, sy = 0, sz = 0;
            for (int j = 0; j < ty.count; ++j)
                for (int i = 0; i < tx.count; ++i) {
                    const double weight = ty.weights[j] * tx.weights[i];
                    const size_t at = size_t(ty.first + j) * w + tx.first + i;
                    sx += weight * level.x[at];
                    sy += weight * level.y[at];
                    sz += weight * level.z[at];
                }
            const size_t out = size_t(y) * next.width + x;
            next.x[out] = sx / TAP_WEIGHT_TOTAL;
            next.y[out] = sy / TAP_WEIGHT_TOTAL;
            next.z[out] = sz / TAP_WEIGHT_TOTAL;
        }
    }
    return next;
}

NormalChain referenceChain(const NormalLevel& levelZero)
{
    NormalChain chain{renormalised(levelZero)};
    // Halving a 1x1 level gives 1x1 again, which would add a second, surplus level.
    if (levelZero.width == 1 && levelZero.height == 1) return chain;
    NormalLevel means = halveMeans(levelZero);
    chain.push_back(renormalised(means));
    // Runs until both sides are 1; a side that gets there first stays at 1, as in 4x1, 2x1, 1x1.
    while (means.width > 1 || means.height > 1) {
        means = halveMeans(means);
        chain.push_back(renormalised(means));
    }
    return chain;
}
