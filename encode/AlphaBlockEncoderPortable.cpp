// The portable path: the shared search with an evaluator that prices one
// pair and one texel at a time, in integers.
#include "encode/AlphaBlockEncoderPaths.h"
#include "encode/AlphaBlockSearch.h"

namespace alpha {
namespace {

// Supplies the pricing that the shared search needs to pick a block's endpoints and write its
// eight bytes. One evaluator is built per block whose values span more than seven. The search then
// ranks candidates through errors and smallestThree, refines them through fits, and asks
// blockIndices once for the winning pair. Both pricing calls go through fit, so a pair costs the
// same in either.
class ScalarEvaluator {
public:
    // Keeps the pointer as well as an int copy, so the caller's array must outlive the evaluator.
    explicit ScalarEvaluator(const uint8_t values[16]) : bytes_(values)
    {
        for (int i = 0; i < 16; ++i) values_[i] = values[i];
    }

    void blockIndices(int lo, int hi, int steps, uint8_t out[16]) const { blockIndicesOf(bytes_, lo, hi, steps, out); }

    void smallestThree(const uint32_t* errors, int count, int out[3]) const
    {
        // Keys of the error above the position, so that ties go to the earlier one.
        static_assert(MAX_RANKED_ERRORS <= 1 << POSITION_BITS, "positions fit below the error in a key");
        uint64_t top[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
        for (int i = 0; i < count; ++i) {
            // Error 5 at positions 2 and 9 gives keys 1282 and 1289, so position 2 ranks first.
            const uint64_t key = uint64_t(errors[i]) << POSITION_BITS | uint64_t(i);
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
        // A real key takes at most 40 bits, so UINT64_MAX can only mean an unfilled place.
        for (int k = 0; k < 3; ++k) out[k] = top[k] == UINT64_MAX ? -1 : int(top[k] & ((1u << POSITION_BITS) - 1));
    }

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
    static constexpr int POSITION_BITS = 8;

    Fit fit(int lo, int hi, int steps) const
    {
        const int r = hi - lo;
        Fit f{0, 0, 0, 0, 0, 0};
        uint32_t sum = 0;
        for (int i = 0; i < 16; ++i) {
            const int v = values_[i];
            const int x = steps * (v - lo);
            const int j = nearestStep(x, r, steps);
            int e = x - j * r;
            e = e < 0 ? -e : e;
            // Strictly nearer, as in blockIndicesOf, so the price matches the indices written.
            // With lo = 100, hi = 200 and v = 40, e is 300 but the distance to 0 is 200: 40000 is
            // added and the texel stays out of the refit sums.
            if (steps == SIX_LEVEL_STEPS && extremeDistance(v) < e) {
                sum += uint32_t(extremeDistance(v) * extremeDistance(v));
                continue;
            }
            sum += uint32_t(e * e);
            f.count += 1;
            f.sumJ += j;
            f.sumJJ += j * j;
            f.sumV += v;
            f.sumJV += j * v;
        }
        // That texel's 40000 times 49 is 40^2 * 1225, the unit both modes share.
        f.error = sum * (steps == EIGHT_LEVEL_STEPS ? EIGHT_LEVEL_WEIGHT : SIX_LEVEL_WEIGHT);
        return f;
    }

    const uint8_t* bytes_;
    int values_[16];
};

}  // namespace

void encodeBlockPortable(const uint8_t values[16], uint8_t out[8]) { encodeBlock<ScalarEvaluator>(values, out); }

}  // namespace alpha
