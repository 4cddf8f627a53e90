// Internal: the endpoint search of the alpha-block encoder, written once over
// an "evaluator" that prices endpoint pairs on one block. Evaluators return
// exact integers, so every evaluator leads the search along the same path and
// to the same bytes. Everything here has internal linkage: the file is
// compiled once per instruction set, and no copy may leak into another.
//
// An evaluator is made from the block's 16 values and answers:
//   blockIndices(lo, hi, steps, out)  the block index of each texel for a pair;
//   smallestThree(errors, count, out) the positions of the three least of
//                                     count <= MAX_RANKED_ERRORS errors, the
//                                     earlier one on a tie, -1 past count;
//   errors(batch, out)                each pair's error (see AlphaBlockFit.h);
//   fits(batch, out)                  errors and least-squares refits.
// Each code path has one: AlphaBlockEncoderPortable.cpp, ...Avx2.cpp and
// ...Avx512.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "encode/AlphaBlockFit.h"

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
// The six-level mode's indices of its fixed levels.
constexpr uint8_t INDEX_OF_ZERO = 6, INDEX_OF_255 = 7;

// Block indices of the sixteen texels for the pair (lo, hi, steps), each on
// its nearest level.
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
            const uint8_t extremeIndex = values[i] < 128 ? INDEX_OF_ZERO : INDEX_OF_255;
            out[i] = extremeDistance(values[i]) < e ? extremeIndex : SIX_LEVEL_INDEX[j];
        }
    }
}

// The most errors an evaluator ranks at once.
constexpr int MAX_RANKED_ERRORS = 64;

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
// Each slot keeps the last pair hashed to it, so an earlier one can be
// forgotten: its chain then runs on, which costs time and nothing else.
class VisitedPairs {
public:
    VisitedPairs() { std::memset(keys_, 0, sizeof keys_); }
    // True if `p` was seen before; records it otherwise.
    bool checkAndMark(const Pair& p)
    {
        const uint32_t key = uint32_t(p.lo) | uint32_t(p.hi) << 8 | uint32_t(p.steps) << 16;
        uint32_t& slot = keys_[(key * 0x9E3779B1u) >> (32 - SLOT_BITS)];
        if (slot == key + 1) return true;
        slot = key + 1;
        return false;
    }

private:
    // Slots are chosen by the top bits of a multiplicative hash.
    static constexpr int SLOT_BITS = 6;
    uint32_t keys_[1 << SLOT_BITS];  // key + 1 of the pair in each slot, 0 when empty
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
//  - in blocks of few values over a wide span, every grid pair is refined
//    too;
//  - the best pair found then descends over its integer neighbours.
template <class Evaluator>
class EndpointSearch {
public:
    EndpointSearch(const Evaluator& evaluator, const uint8_t values[16], int lowest, int highest)
        : evaluator_(evaluator), values_(values), low_(lowest), high_(highest)
    {}

    struct Result {
        Pair pair;
        uint32_t error;
    };

    Result run()
    {
        const int span = high_ - low_;
        const int distinct = distinctValues();
        if (distinct <= 2) return {{low_, high_, EIGHT_LEVEL_STEPS}, 0};  // both on end levels

        // Two sets of candidates, priced together: a grid of pairs around the
        // block's extremes, spaced by 1/24 of the span, and six-level pairs
        // that leave some outermost values to the levels 0 and 255. The
        // cheapest three of the grid and two of the others start refinement
        // chains.
        batch_.count = 0;
        pushGrid(span);
        const int gridCount = batch_.count;
        for (int k = 0; k < GRID_PAIRS; ++k) gridPairs_[k] = {batch_.lo[k], batch_.hi[k], EIGHT_LEVEL_STEPS};
        if (low_ < 64 || high_ > 191) pushOuterValuePairs();
        batch_.pad();
        evaluator_.errors(batch_, errors_);
        int gridTop[3], outerTop[3];
        evaluator_.smallestThree(errors_, gridCount, gridTop);
        evaluator_.smallestThree(errors_ + gridCount, batch_.count - gridCount, outerTop);
        int starts = 0;
        for (int i : gridTop)
            if (i >= 0) chains_[starts++] = {batch_.lo[i], batch_.hi[i], EIGHT_LEVEL_STEPS};
        if (gridTop[0] >= 0 && errors_[gridTop[0]] < best_.error) best_ = {chains_[0], errors_[gridTop[0]]};
        if (best_.error == 0) return best_;

        // Six-level starts near the extremes, for blocks with some repeated
        // values (six levels rarely serve sixteen scattered ones better).
        if (distinct <= 12) {
            chains_[starts++] = {low_ - span / 20, high_ + span / 20, SIX_LEVEL_STEPS};
            chains_[starts++] = {low_ + span / 20, high_ - span / 20, SIX_LEVEL_STEPS};
        }
        for (int k = 0; k < OUTER_VALUE_STARTS; ++k) {
            const int i = gridCount + outerTop[k];
            if (outerTop[k] >= 0) chains_[starts++] = {batch_.lo[i], batch_.hi[i], SIX_LEVEL_STEPS};
        }

        // Starts that put the extremes on inner levels: blocks of a few
        // clusters (few values, spread wide) are matched best by a wider grid
        // through all of them. With up to 8 values over a span above 20,
        // every choice of the extremes' levels is tried (also for the ranges
        // left when the outermost values go to 0 and 255); otherwise one
        // level beyond either end.
        if (distinct <= 12 && span >= 2 * distinct) {
            const InnerLevels choices = span > 20 && distinct <= 8 ? EVERY_INNER_CHOICE : NEXT_TO_THE_ENDS;
            starts = innerLevelStarts(low_, high_, EIGHT_LEVEL_STEPS, choices, starts);
            starts = innerLevelStarts(low_, high_, SIX_LEVEL_STEPS, choices, starts);
            for (int k = 0; choices == EVERY_INNER_CHOICE && k < OUTER_VALUE_STARTS; ++k) {
                if (outerTop[k] < 0) continue;
                const int i = gridCount + outerTop[k];
                starts = innerLevelStarts(batch_.lo[i], batch_.hi[i], SIX_LEVEL_STEPS, EVERY_INNER_CHOICE, starts);
            }
        }
        refineChains(starts);

        // A few values spread wide make narrow valleys: the cheapest grid
        // pairs can all miss the one where a large group of equal values sits
        // on a level, and only a refit from the right assignment finds it.
        // There every grid pair starts a chain.
        if (distinct <= 12 && span >= WIDE_SPAN) {
            for (int k = 0; k < GRID_PAIRS; ++k) chains_[k] = gridPairs_[k];
            refineChains(GRID_PAIRS);
        }

        // Finally a descent over the neighbouring integer pairs.
        for (;;) {
            const Pair centre = best_.pair;
            batch_.count = 0;
            for (int dl = -1; dl <= 1; ++dl)
                for (int dh = -1; dh <= 1; ++dh)
                    if (dl != 0 || dh != 0) pushIfValid(centre.lo + dl, centre.hi + dh, centre.steps);
            priceBatch();
            if (best_.pair.lo == centre.lo && best_.pair.hi == centre.hi) break;
        }
        return best_;
    }

private:
    // Which choices of inner levels for the extremes innerLevelStarts makes.
    enum InnerLevels { EVERY_INNER_CHOICE, NEXT_TO_THE_ENDS };

    // Pairs (first, last) of levels 0..steps, first < last, other than (0, steps).
    static constexpr int innerLevelChoices(int steps) { return (steps + 1) * steps / 2 - 1; }

    // The grid: GRID_PAIRS pairs, from tables of GRID_TABLE_SIZE entries.
    static constexpr int GRID_PAIRS = 37, GRID_TABLE_SIZE = 48;
    // Six-level pairs that leave up to three values at either end to 0 and 255.
    static constexpr int MAX_OUTER_VALUE_PAIRS = 4 * 4 - 1;
    // Spans from which a block of few values starts a chain at every grid pair.
    static constexpr int WIDE_SPAN = 48;
    static constexpr int GRID_STARTS = 3, SIX_LEVEL_STARTS = 2, OUTER_VALUE_STARTS = 2;
    // Every start: also every inner-level choice for the block's extremes in
    // both modes, and in six-level mode for the ranges of both outer-value starts.
    static constexpr int MAX_CHAINS = GRID_STARTS + SIX_LEVEL_STARTS + OUTER_VALUE_STARTS +
                                      innerLevelChoices(EIGHT_LEVEL_STEPS) +
                                      (1 + OUTER_VALUE_STARTS) * innerLevelChoices(SIX_LEVEL_STEPS);

    // The bounds the fixed scratch space relies on.
    static_assert(GRID_PAIRS + MAX_OUTER_VALUE_PAIRS <= PairBatch::CAPACITY, "the first pricing fits one batch");
    static_assert(GRID_TABLE_SIZE <= PairBatch::CAPACITY + PairBatch::PADDING, "the whole grid tables fit a batch");
    static_assert(GRID_PAIRS <= MAX_RANKED_ERRORS && MAX_OUTER_VALUE_PAIRS <= MAX_RANKED_ERRORS,
                  "each set of first candidates can be ranked at once");
    static_assert(MAX_CHAINS <= PairBatch::CAPACITY && GRID_PAIRS <= MAX_CHAINS,
                  "one refinement step of every chain fits one batch");
    static_assert(8 <= PairBatch::CAPACITY, "the eight neighbours of a pair fit one batch");

    void pushIfValid(int lo, int hi, int steps)
    {
        if (lo >= 0 && hi <= 255 && lo <= hi && (steps != EIGHT_LEVEL_STEPS || lo < hi)) batch_.push(lo, hi, steps);
    }

    // Prices the batch and keeps its first cheapest pair in `best_`.
    void priceBatch()
    {
        batch_.pad();
        evaluator_.errors(batch_, errors_);
        for (int i = 0; i < batch_.count; ++i)
            if (errors_[i] < best_.error) best_ = {{batch_.lo[i], batch_.hi[i], batch_.steps[i]}, errors_[i]};
    }

    // The grid: GRID_PAIRS pairs with offsets (a, b) steps from (low, high),
    // |a| and |b| at most 3 and |a| + |b| at most 4. Pairs off the range are
    // clamped to it; with span > 7, three steps from each end never make lo
    // reach hi.
    void pushGrid(int span)
    {
        const int step = span / 24 > 1 ? span / 24 : 1;
        // The tables run on to GRID_TABLE_SIZE entries so the loop has no
        // remainder; the entries past GRID_PAIRS are overwritten.
        static constexpr int32_t A[GRID_TABLE_SIZE] = {-3, -3, -3, -2, -2, -2, -2, -2, -1, -1, -1, -1, -1, -1, -1, 0,
                                                       0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,
                                                       2,  2,  3,  3,  3,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
        static constexpr int32_t B[GRID_TABLE_SIZE] = {-1, 0,  1,  -2, -1, 0, 1,  2,  -3, -2, -1, 0, 1, 2,  3,  -3,
                                                       -2, -1, 0,  1,  2,  3, -3, -2, -1, 0,  1,  2, 3, -2, -1, 0,
                                                       1,  2,  -1, 0,  1,  0, 0,  0,  0,  0,  0,  0, 0, 0,  0,  0};
        for (int k = 0; k < GRID_TABLE_SIZE; ++k) {
            const int lo = low_ + A[k] * step, hi = high_ + B[k] * step;
            batch_.lo[k] = lo < 0 ? 0 : lo;
            batch_.hi[k] = hi > 255 ? 255 : hi;
            batch_.steps[k] = EIGHT_LEVEL_STEPS;
        }
        batch_.count = GRID_PAIRS;
    }

    // Appends starts that put `from` on level `first` and `to` on level
    // `last` (first < last, other than 0 and steps): every such choice, or
    // only those one level beyond either end or both. Returns the new number
    // of starts.
    int innerLevelStarts(int from, int to, int steps, InnerLevels choices, int starts)
    {
        const int span = to - from;
        for (int first = 0; first < steps; ++first) {
            for (int last = first + 1; last <= steps; ++last) {
                if (first == 0 && last == steps) continue;
                if (choices == NEXT_TO_THE_ENDS && first + (steps - last) != 1 && !(first == 1 && last == steps - 1))
                    continue;
                const int gaps = last - first;
                // lo = from - first * span / gaps, rounded; skip grids off the range.
                const int loNum = from * gaps - first * span, hiNum = loNum + steps * span;
                if (loNum * 2 < -gaps || hiNum * 2 > 511 * gaps) continue;
                chains_[starts++] = {roundedDivide(loNum, gaps), roundedDivide(hiNum, gaps), steps};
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
                    batch_.push(smallest[below], largest[above], SIX_LEVEL_STEPS);
    }

    // Runs the refinement chains in chains_[0..count) side by side, one step
    // of each at a time, priced together. A chain ends when its refit stands
    // still or fails, when it reaches a pair that some chain has been through
    // already, or after three steps (further ones rarely gain anything).
    void refineChains(int count)
    {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            Pair p = chains_[i];
            if (normalizePair(p)) chains_[n++] = p;
        }
        for (int step = 0; step < 3 && n > 0; ++step) {
            batch_.count = 0;
            for (int i = 0; i < n; ++i)
                if (!visited_.checkAndMark(chains_[i])) batch_.push(chains_[i].lo, chains_[i].hi, chains_[i].steps);
            batch_.pad();
            evaluator_.fits(batch_, fits_);
            n = 0;
            for (int i = 0; i < batch_.count; ++i) {
                const Pair p{batch_.lo[i], batch_.hi[i], batch_.steps[i]};
                if (fits_.error[i] < best_.error) best_ = {p, fits_.error[i]};
                Pair next{fits_.nextLo[i], fits_.nextHi[i], p.steps};
                if (next.lo < -255 || next.lo > 510 || next.hi < -255 || next.hi > 510) continue;
                if (normalizePair(next) && (next.lo != p.lo || next.hi != p.hi)) chains_[n++] = next;
            }
        }
    }

    // The four smallest and four largest distinct values, from the outside
    // in (repeating the innermost one when there are fewer).
    void outerValues(int smallest[4], int largest[4]) const
    {
        int n = 0;
        for (int w = 0; w < 4 && n < 4; ++w)
            for (uint64_t word = seen_[w]; word != 0 && n < 4; word &= word - 1)
                smallest[n++] = 64 * w + lowestBit(word);
        for (; n < 4; ++n) smallest[n] = smallest[n - 1];
        n = 0;
        for (int w = 3; w >= 0 && n < 4; --w)
            for (uint64_t word = seen_[w]; word != 0 && n < 4; word &= ~(uint64_t(1) << highestBit(word)))
                largest[n++] = 64 * w + highestBit(word);
        for (; n < 4; ++n) largest[n] = largest[n - 1];
    }

    // Marks the values present in seen_[] and counts them.
    int distinctValues()
    {
        seen_[0] = seen_[1] = seen_[2] = seen_[3] = 0;
        for (int i = 0; i < 16; ++i) seen_[values_[i] >> 6] |= uint64_t(1) << (values_[i] & 63);
        int distinct = 0;
        for (uint64_t word : seen_)
            for (; word != 0; word &= word - 1) ++distinct;
        return distinct;
    }

    const Evaluator& evaluator_;
    const uint8_t* values_;
    int low_, high_;
    Result best_{{0, 0, EIGHT_LEVEL_STEPS}, UINT32_MAX};
    VisitedPairs visited_;
    uint64_t seen_[4];  // bit v set when some texel has value v
    // Scratch space, filled before each use.
    Pair chains_[MAX_CHAINS];
    Pair gridPairs_[GRID_PAIRS];
    PairBatch batch_;
    alignas(64) uint32_t errors_[PairBatch::CAPACITY + PairBatch::PADDING];
    FitBatch fits_;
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

}  // namespace
}  // namespace alpha
