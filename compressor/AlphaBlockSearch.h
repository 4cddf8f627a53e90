// Internal: the endpoint search of the alpha-block encoder, written once over
// an "evaluator" that prices endpoint pairs on one block. Evaluators return
// exact integers, so every evaluator leads the search along the same path and
// to the same bytes. Everything here has internal linkage: the file is
// compiled once per instruction set, and no copy may leak into another.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "AlphaBlockFit.h"

namespace alpha {
namespace {

struct Pair {
    int lo = 0, hi = 0, steps = EIGHT_LEVEL_STEPS;
};

// Portable evaluator: one texel at a time.
class ScalarEvaluator {
public:
    explicit ScalarEvaluator(const uint8_t values[16])
    {
        for (int i = 0; i < 16; ++i) v[i] = values[i];
    }

    uint32_t error(const Pair& p) const
    {
        const int r = p.hi - p.lo;
        uint32_t sum = 0;
        for (int i = 0; i < 16; ++i) {
            const int x = p.steps * (v[i] - p.lo);
            int e = x - nearestStep(x, r, p.steps) * r;
            e = e < 0 ? -e : e;
            if (p.steps == SIX_LEVEL_STEPS) {
                const int extreme = extremeDistance(v[i]);
                e = extreme < e ? extreme : e;
            }
            sum += uint32_t(e * e);
        }
        return sum * (p.steps == EIGHT_LEVEL_STEPS ? 25u : 49u);
    }

    Fit fit(const Pair& p) const
    {
        const int r = p.hi - p.lo;
        Fit f;
        uint32_t sum = 0;
        for (int i = 0; i < 16; ++i) {
            const int x = p.steps * (v[i] - p.lo);
            const int j = nearestStep(x, r, p.steps);
            int e = x - j * r;
            e = e < 0 ? -e : e;
            if (p.steps == SIX_LEVEL_STEPS && extremeDistance(v[i]) < e) {
                sum += uint32_t(extremeDistance(v[i]) * extremeDistance(v[i]));
                continue;
            }
            sum += uint32_t(e * e);
            f.count += 1;
            f.sumJ += j;
            f.sumJJ += j * j;
            f.sumV += v[i];
            f.sumJV += j * v[i];
        }
        f.error = sum * (p.steps == EIGHT_LEVEL_STEPS ? 25u : 49u);
        return f;
    }

private:
    int v[16];
};

// Division rounded to nearest (halves away from zero), for den > 0.
inline int64_t roundedDivide(int64_t num, int64_t den)
{
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Brings a pair into the valid range of its mode; false if that fails.
inline bool normalizePair(Pair& p)
{
    p.lo = p.lo < 0 ? 0 : p.lo > 255 ? 255 : p.lo;
    p.hi = p.hi < 0 ? 0 : p.hi > 255 ? 255 : p.hi;
    if (p.hi < p.lo) return false;
    if (p.steps == EIGHT_LEVEL_STEPS && p.hi == p.lo) {
        if (p.hi < 255) ++p.hi;
        else --p.lo;
    }
    return true;
}

// Least-squares endpoints for the index assignment summed up in `f`:
// v ~ lo + j * d, hi = lo + steps * d, rounded to integers.
inline bool refit(const Fit& f, int steps, Pair& next)
{
    const int64_t det = int64_t(f.count) * f.sumJJ - int64_t(f.sumJ) * f.sumJ;
    if (det <= 0) return false;
    const int64_t loNum = int64_t(f.sumV) * f.sumJJ - int64_t(f.sumJ) * f.sumJV;
    const int64_t stepNum = int64_t(f.count) * f.sumJV - int64_t(f.sumJ) * f.sumV;
    const int64_t lo = roundedDivide(loNum, det), hi = roundedDivide(loNum + steps * stepNum, det);
    if (lo < -255 || lo > 510 || hi < -255 || hi > 510) return false;
    next.lo = int(lo);
    next.hi = int(hi);
    next.steps = steps;
    return normalizePair(next);
}

// Remembers which pairs a refinement already went through in this block: a
// chain that reaches one of them would repeat an earlier chain, so it stops.
class VisitedPairs {
public:
    VisitedPairs() { std::memset(keys, 0, sizeof keys); }
    // True if `p` was seen before; records it otherwise.
    bool checkAndMark(const Pair& p)
    {
        const uint32_t key = uint32_t(p.lo) | uint32_t(p.hi) << 8 | uint32_t(p.steps) << 16;
        uint32_t& slot = keys[(key * 0x9E3779B1u) >> 26];
        if (slot == key + 1) return true;
        slot = key + 1;
        return false;
    }

private:
    uint32_t keys[64];
};

template <class Evaluator>
class EndpointSearch {
public:
    EndpointSearch(const Evaluator& evaluator, const uint8_t values[16], int lowest, int highest)
        : ev(evaluator), values(values), low(lowest), high(highest)
    {
    }

    struct Result {
        Pair pair;
        uint32_t error = UINT32_MAX;
    };

    Result run()
    {
        const int span = high - low;
        // Near the extremes of the block: where smooth blocks find their optimum.
        consider({low, high, EIGHT_LEVEL_STEPS});
        if (best.error == 0) return best;
        if (span <= 48) {
            for (int lo = low - 3; lo <= low + 1; ++lo)
                for (int hi = high - 1; hi <= high + 3; ++hi) consider({lo, hi, EIGHT_LEVEL_STEPS});
            if (best.error == 0) return best;
        }

        // Alternating assignment and least-squares refits from spread starts.
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                refine({low + a * span / 10, high + b * span / 10, EIGHT_LEVEL_STEPS});
        for (int a = 0; a <= 1; ++a)
            for (int b = 0; b <= 1; ++b)
                refine({low + (2 * a - 1) * span / 20, high + (2 * b - 1) * span / 20, SIX_LEVEL_STEPS});

        // Six-level starts that leave some outermost values to the levels 0
        // and 255: each such start is priced, the cheapest ones refined.
        if (low < 64 || high > 191) {
            int smallest[4], largest[4];
            outerValues(smallest, largest);
            Result first, second;
            for (int below = 0; below < 4 && (below == 0 || smallest[below - 1] < 64); ++below) {
                for (int above = 0; above < 4 && (above == 0 || largest[above - 1] > 191); ++above) {
                    const Pair p{smallest[below], largest[above], SIX_LEVEL_STEPS};
                    if (below + above == 0 || p.lo > p.hi) continue;
                    const uint32_t e = ev.error(p);
                    if (e < second.error) {
                        second = {p, e};
                        if (e < first.error) std::swap(first, second);
                    }
                }
            }
            if (first.error < best.error) best = first;
            if (first.error != UINT32_MAX) refine(first.pair);
            if (second.error != UINT32_MAX) refine(second.pair);
        }

        // Starts that put the extremes on inner levels: blocks of a few
        // clusters are matched best by a wider grid through all of them.
        if (span > 20 && distinctValuesAtMost(8)) {
            for (int steps : {EIGHT_LEVEL_STEPS, SIX_LEVEL_STEPS}) {
                for (int first = 0; first < steps; ++first) {
                    for (int last = first + 1; last <= steps; ++last) {
                        if (first == 0 && last == steps) continue;
                        const int gaps = last - first;
                        // lo = low - first * span / gaps, rounded; skip grids off the range.
                        const int64_t loNum = int64_t(low) * gaps - int64_t(first) * span;
                        const int64_t hiNum = loNum + int64_t(steps) * span;
                        if (loNum * 2 < -gaps || hiNum * 2 > int64_t(511) * gaps) continue;
                        refine({int(roundedDivide(loNum, gaps)), int(roundedDivide(hiNum, gaps)), steps});
                    }
                }
            }
        }

        // Finally a descent over the neighbouring integer pairs.
        for (;;) {
            const Pair centre = best.pair;
            for (int dl = -1; dl <= 1; ++dl)
                for (int dh = -1; dh <= 1; ++dh)
                    if (dl != 0 || dh != 0) consider({centre.lo + dl, centre.hi + dh, centre.steps});
            if (best.pair.lo == centre.lo && best.pair.hi == centre.hi) break;
        }
        return best;
    }

private:
    void consider(Pair p)
    {
        if (p.lo < 0 || p.hi > 255 || p.lo > p.hi || (p.steps == EIGHT_LEVEL_STEPS && p.lo == p.hi)) return;
        const uint32_t e = ev.error(p);
        if (e < best.error) best = {p, e};
    }

    void refine(Pair p)
    {
        if (!normalizePair(p)) return;
        for (int iteration = 0; iteration < 8; ++iteration) {
            if (visited.checkAndMark(p)) return;
            const Fit f = ev.fit(p);
            if (f.error < best.error) best = {p, f.error};
            Pair next;
            if (!refit(f, p.steps, next)) return;
            if (next.lo == p.lo && next.hi == p.hi) return;
            p = next;
        }
    }

    // The four smallest and four largest values, from the outside in.
    void outerValues(int smallest[4], int largest[4]) const
    {
        for (int k = 0; k < 4; ++k) smallest[k] = 256, largest[k] = -1;
        for (int i = 0; i < 16; ++i) {
            int v = values[i], w = values[i];
            for (int k = 0; k < 4; ++k) {
                if (v < smallest[k]) std::swap(v, smallest[k]);
                if (w > largest[k]) std::swap(w, largest[k]);
            }
        }
    }

    bool distinctValuesAtMost(int limit) const
    {
        int distinct = 0;
        for (int i = 0; i < 16; ++i) {
            int k = 0;
            while (k < i && values[k] != values[i]) ++k;
            if (k == i && ++distinct > limit) return false;
        }
        return true;
    }

    const Evaluator& ev;
    const uint8_t* values;
    int low, high;
    Result best;
    VisitedPairs visited;
};

// Writes the block for `pair`, each texel on its nearest level.
inline void writeBlock(const uint8_t values[16], const Pair& pair, uint8_t out[8])
{
    const int r = pair.hi - pair.lo;
    const bool eight = pair.steps == EIGHT_LEVEL_STEPS;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = pair.steps * (values[i] - pair.lo);
        const int j = nearestStep(x, r, pair.steps);
        int index;
        if (eight) {
            index = j == EIGHT_LEVEL_STEPS ? 0 : j == 0 ? 1 : 8 - j;
        } else {
            const int e = x - j * r < 0 ? j * r - x : x - j * r;
            if (extremeDistance(values[i]) < e) index = values[i] < 128 ? 6 : 7;
            else index = j == 0 ? 0 : j == SIX_LEVEL_STEPS ? 1 : j + 1;
        }
        bits |= uint64_t(index) << (3 * i);
    }
    out[0] = uint8_t(eight ? pair.hi : pair.lo);
    out[1] = uint8_t(eight ? pair.lo : pair.hi);
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

template <class Evaluator>
void encodeBlock(const uint8_t values[16], uint8_t out[8])
{
    int low = 255, high = 0;
    for (int i = 0; i < 16; ++i) {
        low = values[i] < low ? values[i] : low;
        high = values[i] > high ? values[i] : high;
    }
    if (high - low <= EIGHT_LEVEL_STEPS) {
        // Seven unit steps hold every value exactly; a flat block needs only a0 = a1.
        Pair exact{low, high, SIX_LEVEL_STEPS};
        if (high != low) {
            exact.lo = low <= 255 - EIGHT_LEVEL_STEPS ? low : 255 - EIGHT_LEVEL_STEPS;
            exact = {exact.lo, exact.lo + EIGHT_LEVEL_STEPS, EIGHT_LEVEL_STEPS};
        }
        writeBlock(values, exact, out);
        return;
    }
    const Evaluator evaluator(values);
    EndpointSearch<Evaluator> search(evaluator, values, low, high);
    writeBlock(values, search.run().pair, out);
}

} // namespace
} // namespace alpha
