// The AVX-512 path: the shared search with an evaluator that prices sixteen
// endpoint pairs at once. AlphaBlockEncoderPaths.h says why its results equal
// the portable evaluator's.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a self-initialised
// "undefined" register, which -Wmaybe-uninitialized reports at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "AlphaBlockEncoderPaths.h"
#include "AlphaBlockSearch.h"

namespace alpha {
namespace {

// Works along two axes. blockIndices handles one pair with a texel in each lane, while errors and
// fits handle a batch with a pair in each lane and loop over the texels. Both scale values by the
// step count, so levels lie at whole multiples of hi - lo and no division by 5 or 7 is needed.
class Avx512Evaluator {
public:
    explicit Avx512Evaluator(const uint8_t values[16])
    {
        int total = 0;
        for (int t = 0; t < 16; ++t) {
            value_[t] = float(values[t]);
            extreme_[t] = float(extremeDistance(values[t]));
            total += values[t];
        }
        // At most 16 * 255 = 4080, so exact as a float. fitLanes starts from it when every texel
        // takes part in every fit.
        valueSum_ = float(total);
    }

    // The block indices of the sixteen texels (one per lane) for a pair.
    void blockIndices(int lo, int hi, int steps, uint8_t out[16]) const
    {
        const int r = hi - lo;
        const __m512 v = _mm512_loadu_ps(value_), range = _mm512_set1_ps(float(r)), top = _mm512_set1_ps(float(steps));
        const __m512 x = _mm512_sub_ps(_mm512_mul_ps(v, top), _mm512_set1_ps(float(steps * lo)));
        __m512 j = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(r == 0 ? 0.0f : 1.0f / float(r))),
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        // Round-to-nearest may send a halfway texel up, which shows as an error of exactly minus
        // half the range. With lo 10, hi 24 and 7 steps, value 17 gives x = 49 and 49 / 14 = 3.5,
        // rounded to 4; then e0 = -7, twice that is -14, and j drops to 3. fitLanes breaks ties
        // the same way, so indices and fits agree.
        const __m512 e0 = _mm512_fnmadd_ps(j, range, x);
        j = _mm512_mask_sub_ps(j, _mm512_cmp_ps_mask(_mm512_add_ps(e0, e0), _mm512_sub_ps(_mm512_setzero_ps(), range), _CMP_EQ_OQ),
                               j, _mm512_set1_ps(1));
        // The clamp has to follow the tie step. With lo equal to hi, a texel of that value passes
        // the tie test and falls to -1, and this brings it back to level 0.
        j = _mm512_min_ps(_mm512_max_ps(j, _mm512_setzero_ps()), top);
        const __m512i level = _mm512_cvtps_epi32(j);
        __m512i index;
        if (steps == EIGHT_LEVEL_STEPS) {
            // Levels count up from lo, but the block format numbers the endpoints 0 and 1 first.
            // Here hi is index 0 and lo index 1, so level 6 becomes index 2; in the six-level
            // table below lo is index 0 and hi index 1.
            index = _mm512_permutexvar_epi32(level, _mm512_setr_epi32(1, 7, 6, 5, 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        } else {
            const __m512 e = _mm512_abs_ps(_mm512_fnmadd_ps(j, range, x));
            // Strictly less, so a texel equally far from its level and from 0 or 255 keeps the
            // level. The use mask in fitLanes draws the same line.
            const __mmask16 outer = _mm512_cmp_ps_mask(_mm512_loadu_ps(extreme_), e, _CMP_LT_OQ);
            // 127 is nearer to 0 and 128 is nearer to 255, so this one comparison decides which
            // extreme a texel takes.
            const __mmask16 dark = _mm512_cmp_ps_mask(v, _mm512_set1_ps(128), _CMP_LT_OQ);
            index = _mm512_permutexvar_epi32(level, _mm512_setr_epi32(0, 2, 3, 4, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
            const __m512i extremeIndex =
                _mm512_mask_blend_epi32(dark, _mm512_set1_epi32(INDEX_OF_255), _mm512_set1_epi32(INDEX_OF_ZERO));
            index = _mm512_mask_blend_epi32(outer, index, extremeIndex);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(index));
    }

    // Gives the positions of the three least errors in ascending order, the earlier position first
    // among equals and -1 where count runs out. Errors 9, 4, 4 give 1, 2, 0. The count may not
    // exceed MAX_RANKED_ERRORS.
    void smallestThree(const uint32_t* errors, int count, int out[3]) const
    {
        // All errors in four registers, lanes past the end at the maximum.
        static_assert(MAX_RANKED_ERRORS == 4 * 16);
        __m512i e[4];
        for (int k = 0; k < 4; ++k) {
            const int left = count - 16 * k;
            // A count of 20 gives the masks 0xFFFF, 0xF, 0 and 0. The outer cases keep the shift
            // within its defined range, and the masked load does not touch memory for lanes that
            // are off.
            const __mmask16 live = left >= 16 ? 0xFFFF : left <= 0 ? 0 : __mmask16((1u << left) - 1);
            e[k] = _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), live, errors + 16 * k);
        }
        for (int n = 0; n < 3; ++n) {
            out[n] = -1;
            if (n >= count) continue;
            const uint32_t least = _mm512_reduce_min_epu32(
                _mm512_min_epu32(_mm512_min_epu32(e[0], e[1]), _mm512_min_epu32(e[2], e[3])));
            for (int k = 0; k < 4; ++k) {
                const __mmask16 hit = _mm512_cmpeq_epu32_mask(e[k], _mm512_set1_epi32(int(least)));
                if (hit) {
                    const int lane = __builtin_ctz(unsigned(hit));
                    out[n] = 16 * k + lane;
                    // The winner is raised to the maximum so that the next round finds the next
                    // least. Only one lane is raised, which lets an equal error elsewhere still
                    // take its own place.
                    e[k] = _mm512_mask_mov_epi32(e[k], __mmask16(1u << lane), _mm512_set1_epi32(-1));
                    break;
                }
            }
        }
    }

    void errors(const PairBatch& batch, uint32_t* out) const
    {
        // A last group of fewer than sixteen pairs is still loaded and stored as a full vector.
        // The batch arrays and out therefore need room up to a multiple of 16, and 64-byte
        // alignment for the aligned loads and stores.
        for (int base = 0; base < batch.count; base += 16) {
            const Lanes l(batch, base);
            const __m512i sum =
                l.anySixLevel ? squaredErrors<SOME_SIX_LEVEL_LANES>(l) : squaredErrors<EIGHT_LEVEL_LANES_ONLY>(l);
            _mm512_store_si512(out + base, _mm512_mullo_epi32(sum, l.weight));
        }
    }

    void fits(const PairBatch& batch, FitBatch& out) const
    {
        for (int base = 0; base < batch.count; base += 16) {
            const Lanes l(batch, base);
            if (l.anySixLevel) fitLanes<SOME_SIX_LEVEL_LANES>(l, out, base);
            else fitLanes<EIGHT_LEVEL_LANES_ONLY>(l, out, base);
        }
    }

private:
    // Declared ahead because the member templates below name it in their parameter lists.
    struct Lanes;

    // The modes of a vector's pairs, for code specialised to eight-level ones.
    enum LaneModes { EIGHT_LEVEL_LANES_ONLY, SOME_SIX_LEVEL_LANES };

    // Per lane, the sum of the texels' squared scaled errors. Without
    // six-level lanes no texel's error is capped at its distance to 0 or 255.
    template <LaneModes modes>
    __m512i squaredErrors(const Lanes& l) const
    {
        __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t) {
            const __m512 x = _mm512_fmsub_ps(_mm512_set1_ps(value_[t]), l.steps, l.offset);
            // No tie step is needed here, as a halfway texel has the same squared error on either
            // level.
            __m512 j = _mm512_roundscale_ps(_mm512_mul_ps(x, l.reciprocal), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            j = _mm512_min_ps(_mm512_max_ps(j, _mm512_setzero_ps()), l.steps);
            __m512 e = _mm512_abs_ps(_mm512_fnmadd_ps(j, l.range, x));
            if (modes == SOME_SIX_LEVEL_LANES)
                e = _mm512_min_ps(e, _mm512_max_ps(_mm512_set1_ps(extreme_[t]), l.extremeFloor));
            // One square is at most (7 * 255)^2 = 3,186,225, which a float holds exactly, but
            // sixteen of them can pass 2^24. The sum is therefore kept in integers.
            sum = _mm512_add_epi32(sum, _mm512_cvtps_epi32(_mm512_mul_ps(e, e)));
        }
        return sum;
    }

    // Errors and least-squares refits of the lanes' pairs. Without six-level
    // lanes every texel takes part in every fit.
    template <LaneModes modes>
    void fitLanes(const Lanes& l, FitBatch& out, int base) const
    {
        const __m512 one = _mm512_set1_ps(1);
        const __m512 negativeRange = _mm512_sub_ps(_mm512_setzero_ps(), l.range);
        __m512i sum = _mm512_setzero_si512();
        __m512 count = _mm512_set1_ps(16), sumV = _mm512_set1_ps(valueSum_);
        __m512 sumJ = _mm512_setzero_ps(), sumJJ = sumJ, sumJV = sumJ;
        // With a six-level lane present, texels can drop out of a fit, so both sums start at zero
        // and grow under the use mask.
        if (modes == SOME_SIX_LEVEL_LANES) count = sumV = _mm512_setzero_ps();
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t) {
            const __m512 v = _mm512_set1_ps(value_[t]);
            const __m512 x = _mm512_fmsub_ps(v, l.steps, l.offset);
            __m512 j = _mm512_roundscale_ps(_mm512_mul_ps(x, l.reciprocal), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // A texel halfway between two levels takes the lower one.
            const __m512 e0 = _mm512_fnmadd_ps(j, l.range, x);
            j = _mm512_mask_sub_ps(j, _mm512_cmp_ps_mask(_mm512_add_ps(e0, e0), negativeRange, _CMP_EQ_OQ), j, one);
            j = _mm512_min_ps(_mm512_max_ps(j, _mm512_setzero_ps()), l.steps);
            __m512 e = _mm512_abs_ps(_mm512_fnmadd_ps(j, l.range, x));
            __mmask16 use = 0xFFFF;
            if (modes == SOME_SIX_LEVEL_LANES) {
                // Six-level texels nearer to 0 or 255 leave the fit.
                const __m512 cap = _mm512_max_ps(_mm512_set1_ps(extreme_[t]), l.extremeFloor);
                use = _mm512_cmp_ps_mask(e, cap, _CMP_LE_OQ);
                e = _mm512_min_ps(e, cap);
                count = _mm512_mask_add_ps(count, use, count, one);
                sumV = _mm512_mask_add_ps(sumV, use, sumV, v);
            }
            sum = _mm512_add_epi32(sum, _mm512_cvtps_epi32(_mm512_mul_ps(e, e)));
            sumJ = _mm512_mask_add_ps(sumJ, use, sumJ, j);
            // Lanes outside the mask keep their old sum, the third operand.
            sumJJ = _mm512_mask3_fmadd_ps(j, j, sumJJ, use);
            sumJV = _mm512_mask3_fmadd_ps(j, v, sumJV, use);
        }
        _mm512_store_si512(out.error + base, _mm512_mullo_epi32(sum, l.weight));
        // The least-squares refit, as in leastSquaresPair.
        const __m512 det = _mm512_sub_ps(_mm512_mul_ps(count, sumJJ), _mm512_mul_ps(sumJ, sumJ));
        // Solves v = lo + j * step by the normal equations, with hi = lo + steps * step, all over
        // the divisor det. Eight texels of 10 on level 0 and eight of 80 on level 7 give det 3136,
        // loNum 31360 and hiNum 250880, so lo 10 and hi 80. The terms stay whole numbers below
        // 2^24, hence exact in floats.
        const __m512 loNum = _mm512_sub_ps(_mm512_mul_ps(sumV, sumJJ), _mm512_mul_ps(sumJ, sumJV));
        const __m512 stepNum = _mm512_sub_ps(_mm512_mul_ps(count, sumJV), _mm512_mul_ps(sumJ, sumV));
        const __m512 hiNum = _mm512_add_ps(loNum, _mm512_mul_ps(l.steps, stepNum));
        // det is zero when the texels in the fit all share one level or none are left. Such lanes
        // report NO_REFIT.
        const __mmask16 solvable = _mm512_cmp_ps_mask(det, _mm512_setzero_ps(), _CMP_GT_OQ);
        const __m512i none = _mm512_set1_epi32(NO_REFIT);
        _mm512_store_si512(out.nextLo + base, _mm512_mask_blend_epi32(solvable, none, roundedQuotient(loNum, det)));
        _mm512_store_si512(out.nextHi + base, _mm512_mask_blend_epi32(solvable, none, roundedQuotient(hiNum, det)));
    }

    // Each lane's pair, as the constants the texel loop needs.
    struct Lanes {
        Lanes(const PairBatch& batch, int base)
        {
            const __m512i lo = _mm512_load_si512(batch.lo + base);
            const __m512i r = _mm512_sub_epi32(_mm512_load_si512(batch.hi + base), lo);
            const __m512i s = _mm512_load_si512(batch.steps + base);
            steps = _mm512_cvtepi32_ps(s);
            offset = _mm512_mul_ps(_mm512_cvtepi32_ps(lo), steps);
            range = _mm512_cvtepi32_ps(r);
            // r = 0 leaves the reciprocal at 0, every texel on level 0.
            reciprocal = _mm512_maskz_div_ps(_mm512_cmpneq_epi32_mask(r, _mm512_setzero_si512()), _mm512_set1_ps(1), range);
            const __mmask16 six = _mm512_cmpeq_epi32_mask(s, _mm512_set1_epi32(SIX_LEVEL_STEPS));
            // Six-level lanes cap a texel's error at its distance to 0 or 255.
            extremeFloor = _mm512_mask_blend_ps(six, _mm512_set1_ps(1e9f), _mm512_setzero_ps());
            // One six-level lane sends the whole vector through the capped code. Eight-level lanes
            // beside it are unaffected, because their floor of 1e9 exceeds any error.
            anySixLevel = six != 0;
            // Squared errors come out in units of 1/49 for eight levels and 1/25 for six, and the
            // weights bring them to one scale so that pairs of both modes compare. With the 25 and
            // 49 of the AVX2 path, an error of one grey value costs 49 * 25 = 25 * 49 = 1225 in
            // either mode.
            weight =
                _mm512_mask_blend_epi32(six, _mm512_set1_epi32(EIGHT_LEVEL_WEIGHT), _mm512_set1_epi32(SIX_LEVEL_WEIGHT));
        }
        __m512 steps, offset, range, reciprocal, extremeFloor;
        __m512i weight;
        bool anySixLevel;
    };

    // num / den rounded to the nearest integer, halves away from zero, as
    // roundedDivide does, for integer-valued num and den > 0.
    static __m512i roundedQuotient(__m512 num, __m512 den)
    {
        const __m256 numHalves[2] = {_mm512_castps512_ps256(num), upperHalf(num)};
        const __m256 denHalves[2] = {_mm512_castps512_ps256(den), upperHalf(den)};
        __m256i result[2];
        for (int h = 0; h < 2; ++h) {
            // Lanes without a fit divide by 1; their result is replaced.
            const __m512d d = _mm512_max_pd(_mm512_cvtps_pd(denHalves[h]), _mm512_set1_pd(1));
            const __m512d q = _mm512_div_pd(_mm512_cvtps_pd(numHalves[h]), d);
            // Adding a half to the magnitude and rounding down takes 2.5 to 3, where
            // round-to-nearest would give the even 2. The sign is put back afterwards, so -2.5
            // becomes -3.
            const __m512d magnitude = _mm512_roundscale_pd(_mm512_add_pd(_mm512_abs_pd(q), _mm512_set1_pd(0.5)),
                                                           _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m512i sign = _mm512_and_si512(_mm512_castpd_si512(q), _mm512_set1_epi64(INT64_MIN));
            result[h] = _mm512_cvtpd_epi32(_mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(magnitude), sign)));
        }
        return _mm512_inserti64x4(_mm512_castsi256_si512(result[0]), result[1], 1);
    }

    // The detour through doubles keeps to AVX512F, since the direct extract of eight floats
    // belongs to AVX512DQ.
    static __m256 upperHalf(__m512 x) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)); }

    float value_[16], extreme_[16];
    float valueSum_;
};

} // namespace

bool avx512PathAvailable()
{
    __builtin_cpu_init();
    // Only the foundation set is tested, so this path must not use instructions from other AVX-512
    // extensions.
    return __builtin_cpu_supports("avx512f");
}

// Call this only where avx512PathAvailable() is true, as selectedEncoder does; other processors
// fault on the instructions.
void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8])
{
    encodeBlock<Avx512Evaluator>(values, out);
}

} // namespace alpha
