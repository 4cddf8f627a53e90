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

// No default member values: the search keeps arrays of these that it fills
// before use, and zeroing them would cost more than the searching.
struct Pair {
    int lo, hi, steps;
};

// The block's index of level j: a0 and a1 first, then the inner levels.
constexpr uint8_t EIGHT_LEVEL_INDEX[8] = {1, 7, 6, 5, 4, 3, 2, 0};
constexpr uint8_t SIX_LEVEL_INDEX[6] = {0, 2, 3, 4, 5, 1};

// Block indices of the sixteen texels for `pair`, each on its nearest level.
inline void blockIndicesOf(const uint8_t values[16], int lo, int hi, int steps, uint8_t out[16])
{
    const int r = hi - lo;
    for (int i = 0; i < 16; ++i) {
        const int x = steps * (values[i] - lo);
        const int j = nearestStep(x, r, steps);
        if (steps == EIGHT_LEVEL_STEPS) {
            out[i] = EIGHT_LEVEL_INDEX[j];
        } else {
            const int e = x - j * r < 0 ? j * r - x : x - j * r;
            out[i] = extremeDistance(values[i]) < e ? (values[i] < 128 ? 6 : 7) : SIX_LEVEL_INDEX[j];
        }
    }
}

// Positions of the three smallest of errors[0..count), the earlier one on a
// tie, smallest first; -1 where count is below three.
inline void smallestThreeOf(const uint32_t* errors, int count, int out[3])
{
    uint64_t top[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    for (int i = 0; i < count; ++i) {
        const uint64_t key = uint64_t(errors[i]) << 8 | uint64_t(i);
        if (key >= top[2]) continue;
        if (key >= top[1]) {
            top[2] = key;
        } else {
            top[2] = top[1];
            if (key >= top[0]) {
                top[1] = key;
            } else {
                top[1] = top[0];
                top[0] = key;
            }
        }
    }
    for (int k = 0; k < 3; ++k) out[k] = top[k] == UINT64_MAX ? -1 : int(top[k] & 0xFF);
}

// Portable evaluator: one pair and one texel at a time.
class ScalarEvaluator {
public:
    explicit ScalarEvaluator(const uint8_t values[16]) : bytes(values)
    {
        for (int i = 0; i < 16; ++i) v[i] = values[i];
    }

    void blockIndices(int lo, int hi, int steps, uint8_t out[16]) const { blockIndicesOf(bytes, lo, hi, steps, out); }

    void smallestThree(const uint32_t* errors, int count, int out[3]) const { smallestThreeOf(errors, count, out); }

    void errors(const PairBatch& batch, uint32_t* out) const
    {
        for (int i = 0; i < batch.count; ++i) out[i] = fit(batch.lo[i], batch.hi[i], batch.steps[i]).error;
    }

    void fits(const PairBatch& batch, FitBatch& out) const
    {
        for (int i = 0; i < batch.count; ++i) {
            const Fit f = fit(batch.lo[i], batch.hi[i], batch.steps[i]);
            out.error[i] = f.error;
            leastSquaresPair(f, batch.steps[i], out.nextLo[i], out.nextHi[i]);
        }
    }

private:
    Fit fit(int lo, int hi, int steps) const
    {
        const int r = hi - lo;
        Fit f{0, 0, 0, 0, 0, 0};
        uint32_t sum = 0;
        for (int i = 0; i < 16; ++i) {
            const int x = steps * (v[i] - lo);
            const int j = nearestStep(x, r, steps);
            int e = x - j * r;
            e = e < 0 ? -e : e;
            if (steps == SIX_LEVEL_STEPS && extremeDistance(v[i]) < e) {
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
        f.error = sum * (steps == EIGHT_LEVEL_STEPS ? 25u : 49u);
        return f;
    }

    const uint8_t* bytes;
    int v[16];
};

// Positions of the lowest and highest set bit of a non-zero word.
inline int lowestBit(uint64_t word)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(word);
#else
    int bit = 0;
    while (!(word >> bit & 1)) ++bit;
    return bit;
#endif
}

inline int highestBit(uint64_t word)
{
#if defined(__GNUC__) || defined(__clang__)
    return 63 - __builtin_clzll(word);
#else
    int bit = 63;
    while (!(word >> bit & 1)) --bit;
    return bit;
#endif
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

// The search for one block whose values span low..high (more than 7 apart).
// For given endpoints each texel takes its nearest level, so the search is
// over endpoint pairs of both modes. The error over pairs has many local
// minima, so it starts from several places and refines each:
//  - a grid of 37 eight-level pairs around (low, high) and six-level pairs
//    that leave the outermost values to the levels 0 and 255, all priced at
//    once; the cheapest of each set become starts;
//  - six-level pairs near (low, high), and for blocks of few values spread
//    wide, pairs that put low and high on inner levels;
//  - each start is refined by alternating the nearest-level assignment with
//    the least-squares endpoints for that assignment, rounded to integers;
//  - the best pair found then descends over its integer neighbours.
template <class Evaluator>
class EndpointSearch {
public:
    EndpointSearch(const Evaluator& evaluator, const uint8_t values[16], int lowest, int highest)
        : ev(evaluator), values(values), low(lowest), high(highest)
    {
    }

    struct Result {
        Pair pair;
        uint32_t error;
    };

    Result run()
    {
        const int span = high - low;
        const int distinct = distinctValues();
        if (distinct <= 2) return {{low, high, EIGHT_LEVEL_STEPS}, 0}; // both on end levels

        // Two sets of candidates, priced together: a grid of pairs around the
        // block's extremes, spaced by 1/24 of the span, and six-level pairs
        // that leave some outermost values to the levels 0 and 255. The
        // cheapest three of the grid and two of the others start refinement
        // chains.
        batch.count = 0;
        pushGrid(span);
        const int gridCount = batch.count;
        if (low < 64 || high > 191) pushOuterValuePairs();
        batch.pad();
        ev.errors(batch, errors);
        int gridTop[3], outerTop[3];
        ev.smallestThree(errors, gridCount, gridTop);
        ev.smallestThree(errors + gridCount, batch.count - gridCount, outerTop);
        int starts = 0;
        for (int i : gridTop)
            if (i >= 0) chains[starts++] = {batch.lo[i], batch.hi[i], EIGHT_LEVEL_STEPS};
        if (gridTop[0] >= 0 && errors[gridTop[0]] < best.error) best = {chains[0], errors[gridTop[0]]};
        if (best.error == 0) return best;

        // Six-level starts near the extremes, for blocks with some repeated
        // values (six levels rarely serve sixteen scattered ones better).
        if (distinct <= 12) {
            chains[starts++] = {low - span / 20, high + span / 20, SIX_LEVEL_STEPS};
            chains[starts++] = {low + span / 20, high - span / 20, SIX_LEVEL_STEPS};
        }
        for (int k = 0; k < 2; ++k) {
            const int i = gridCount + outerTop[k];
            if (outerTop[k] >= 0) chains[starts++] = {batch.lo[i], batch.hi[i], SIX_LEVEL_STEPS};
        }

        // Starts that put the extremes on inner levels: blocks of a few
        // clusters (few values, spread wide) are matched best by a wider grid
        // through all of them. With up to 8 values over a span above 20,
        // every choice of the extremes' levels is tried (also for the ranges
        // left when the outermost values go to 0 and 255); otherwise one
        // level beyond either end.
        if (distinct <= 12 && span >= 2 * distinct) {
            const bool all = span > 20 && distinct <= 8;
            starts = innerLevelStarts(low, high, EIGHT_LEVEL_STEPS, all, starts);
            starts = innerLevelStarts(low, high, SIX_LEVEL_STEPS, all, starts);
            for (int k = 0; all && k < 2; ++k) {
                if (outerTop[k] < 0) continue;
                const int i = gridCount + outerTop[k];
                starts = innerLevelStarts(batch.lo[i], batch.hi[i], SIX_LEVEL_STEPS, true, starts);
            }
        }
        refineChains(starts);

        // Finally a descent over the neighbouring integer pairs.
        for (;;) {
            const Pair centre = best.pair;
            batch.count = 0;
            for (int dl = -1; dl <= 1; ++dl)
                for (int dh = -1; dh <= 1; ++dh)
                    if (dl != 0 || dh != 0) pushIfValid(centre.lo + dl, centre.hi + dh, centre.steps);
            priceBatch();
            if (best.pair.lo == centre.lo && best.pair.hi == centre.hi) break;
        }
        return best;
    }

private:
    // 3 grid starts, 2 six-level ones, 2 for values left to 0 and 255, and
    // 27 + 14 + 2 * 14 that put the extremes on inner levels.
    static constexpr int MAX_CHAINS = 76;

    void pushIfValid(int lo, int hi, int steps)
    {
        if (lo >= 0 && hi <= 255 && lo <= hi && (steps != EIGHT_LEVEL_STEPS || lo < hi)) batch.push(lo, hi, steps);
    }

    // Prices the batch and keeps its first cheapest pair in `best`.
    void priceBatch()
    {
        batch.pad();
        ev.errors(batch, errors);
        for (int i = 0; i < batch.count; ++i)
            if (errors[i] < best.error) best = {{batch.lo[i], batch.hi[i], batch.steps[i]}, errors[i]};
    }

    // The grid: 37 pairs with offsets (a, b) steps from (low, high), |a| and
    // |b| at most 3 and |a| + |b| at most 4. Pairs off the range are clamped
    // to it; with span > 7, three steps from each end never make lo reach hi.
    void pushGrid(int span)
    {
        const int step = span / 24 > 1 ? span / 24 : 1;
        // The tables run on to 48 entries so the loop has no remainder; the
        // entries past 37 are overwritten.
        static constexpr int32_t A[48] = {-3, -3, -3, -2, -2, -2, -2, -2, -1, -1, -1, -1, -1, -1, -1, 0,
                                          0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,
                                          2,  2,  3,  3,  3,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
        static constexpr int32_t B[48] = {-1, 0,  1, -2, -1, 0, 1, 2, -3, -2, -1, 0, 1, 2, 3, -3,
                                          -2, -1, 0, 1,  2,  3, -3, -2, -1, 0, 1, 2, 3, -2, -1, 0,
                                          1,  2,  -1, 0, 1,  0, 0,  0,  0,  0, 0, 0, 0, 0,  0,  0};
        for (int k = 0; k < 48; ++k) {
            const int lo = low + A[k] * step, hi = high + B[k] * step;
            batch.lo[k] = lo < 0 ? 0 : lo;
            batch.hi[k] = hi > 255 ? 255 : hi;
            batch.steps[k] = EIGHT_LEVEL_STEPS;
        }
        batch.count = 37;
    }

    // Appends starts that put `from` on level `first` and `to` on level
    // `last` (first < last, other than 0 and steps): all such choices, or
    // only those one level beyond either end or both. Returns the new number
    // of starts.
    int innerLevelStarts(int from, int to, int steps, bool all, int starts)
    {
        const int span = to - from;
        for (int first = 0; first < steps; ++first) {
            for (int last = first + 1; last <= steps; ++last) {
                if (first == 0 && last == steps) continue;
                if (!all && first + (steps - last) != 1 && !(first == 1 && last == steps - 1)) continue;
                const int gaps = last - first;
                // lo = from - first * span / gaps, rounded; skip grids off the range.
                const int loNum = from * gaps - first * span, hiNum = loNum + steps * span;
                if (loNum * 2 < -gaps || hiNum * 2 > 511 * gaps) continue;
                chains[starts++] = {roundedDivide(loNum, gaps), roundedDivide(hiNum, gaps), steps};
            }
        }
        return starts;
    }

    // Six-level pairs from the smallest and largest values of the block that
    // leave up to three values at either end to the levels 0 and 255.
    void pushOuterValuePairs()
    {
        int smallest[4], largest[4];
        outerValues(smallest, largest);
        for (int below = 0; below < 4 && (below == 0 || smallest[below - 1] < 64); ++below)
            for (int above = 0; above < 4 && (above == 0 || largest[above - 1] > 191); ++above)
                if (below + above > 0 && smallest[below] <= largest[above])
                    batch.push(smallest[below], largest[above], SIX_LEVEL_STEPS);
    }

    // Runs the refinement chains in chains[0..count) side by side, one step
    // of each at a time, priced together. A chain ends when its refit stands
    // still or fails, when it reaches a pair that some chain has been through
    // already, or after three steps (further ones rarely gain anything).
    void refineChains(int count)
    {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            Pair p = chains[i];
            if (normalizePair(p)) chains[n++] = p;
        }
        for (int step = 0; step < 3 && n > 0; ++step) {
            batch.count = 0;
            for (int i = 0; i < n; ++i)
                if (!visited.checkAndMark(chains[i])) batch.push(chains[i].lo, chains[i].hi, chains[i].steps);
            batch.pad();
            ev.fits(batch, fits);
            n = 0;
            for (int i = 0; i < batch.count; ++i) {
                const Pair p{batch.lo[i], batch.hi[i], batch.steps[i]};
                if (fits.error[i] < best.error) best = {p, fits.error[i]};
                Pair next{fits.nextLo[i], fits.nextHi[i], p.steps};
                if (next.lo < -255 || next.lo > 510 || next.hi < -255 || next.hi > 510) continue;
                if (normalizePair(next) && (next.lo != p.lo || next.hi != p.hi)) chains[n++] = next;
            }
        }
    }

    // The four smallest and four largest distinct values, from the outside
    // in (repeating the innermost one when there are fewer).
    void outerValues(int smallest[4], int largest[4]) const
    {
        int n = 0;
        for (int w = 0; w < 4 && n < 4; ++w)
            for (uint64_t word = seen[w]; word != 0 && n < 4; word &= word - 1) smallest[n++] = 64 * w + lowestBit(word);
        for (; n < 4; ++n) smallest[n] = smallest[n - 1];
        n = 0;
        for (int w = 3; w >= 0 && n < 4; --w)
            for (uint64_t word = seen[w]; word != 0 && n < 4; word &= ~(uint64_t(1) << highestBit(word)))
                largest[n++] = 64 * w + highestBit(word);
        for (; n < 4; ++n) largest[n] = largest[n - 1];
    }

    // Marks the values present in seen[] and counts them.
    int distinctValues()
    {
        seen[0] = seen[1] = seen[2] = seen[3] = 0;
        for (int i = 0; i < 16; ++i) seen[values[i] >> 6] |= uint64_t(1) << (values[i] & 63);
        int distinct = 0;
        for (uint64_t word : seen)
            for (; word != 0; word &= word - 1) ++distinct;
        return distinct;
    }

    const Evaluator& ev;
    const uint8_t* values;
    int low, high;
    Result best{{0, 0, EIGHT_LEVEL_STEPS}, UINT32_MAX};
    VisitedPairs visited;
    uint64_t seen[4]; // bit v set when some texel has value v
    // Scratch space, filled before each use.
    Pair chains[MAX_CHAINS];
    PairBatch batch;
    alignas(64) uint32_t errors[PairBatch::CAPACITY + 16];
    FitBatch fits;
};

// Writes the block for `pair` from the block indices of its texels.
inline void writeBlock(const Pair& pair, const uint8_t indices[16], uint8_t out[8])
{
    const bool eight = pair.steps == EIGHT_LEVEL_STEPS;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(indices[i]) << (3 * i);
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
        uint8_t indices[16];
        blockIndicesOf(values, exact.lo, exact.hi, exact.steps, indices);
        writeBlock(exact, indices, out);
        return;
    }
    const Evaluator evaluator(values);
    EndpointSearch<Evaluator> search(evaluator, values, low, high);
    const Pair best = search.run().pair;
    uint8_t indices[16];
    evaluator.blockIndices(best.lo, best.hi, best.steps, indices);
    writeBlock(best, indices, out);
}

} // namespace
} // namespace alpha
