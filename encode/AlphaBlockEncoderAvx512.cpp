// The AVX-512 path: the shared search with an evaluator that prices eight
// endpoint pairs on four texels at once, in 16-bit lanes. AlphaBlockEncoderPaths.h says why its results equal
// the portable evaluator's.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from a self-initialised
// "undefined" register, which -Wmaybe-uninitialized reports at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "encode/AlphaBlockEncoderPaths.h"
#include "encode/AlphaBlockSearch.h"
#include "encode/AlphaBlockWords.h"

namespace alpha {
namespace {

class Avx512Evaluator {
public:
    explicit Avx512Evaluator(const uint8_t values[16])
    {
        for (int t = 0; t < 16; ++t) {
            value_[t] = float(values[t]);
            extreme_[t] = float(extremeDistance(values[t]));
        }
        for (int k = 0; k < 4; ++k) {
            uint64_t value = 0, extreme = 0;
            for (int i = 0; i < 4; ++i) {
                value |= uint64_t(values[4 * k + i]) << (16 * i);
                extreme |= uint64_t(extremeDistance(values[4 * k + i])) << (16 * i);
            }
            valueQuads_[k] = _mm512_set1_epi64(int64_t(value));
            extremeQuads_[k] = _mm512_set1_epi64(int64_t(extreme));
        }
    }

    // The block indices of the sixteen texels (one per lane) for a pair.
    void blockIndices(int lo, int hi, int steps, uint8_t out[16]) const
    {
        const int r = hi - lo;
        const __m512 v = _mm512_loadu_ps(value_), range = _mm512_set1_ps(float(r)), top = _mm512_set1_ps(float(steps));
        const __m512 x = _mm512_sub_ps(_mm512_mul_ps(v, top), _mm512_set1_ps(float(steps * lo)));
        __m512 j = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(r == 0 ? 0.0f : 1.0f / float(r))),
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512 e0 = _mm512_fnmadd_ps(j, range, x);
        j = _mm512_mask_sub_ps(
            j, _mm512_cmp_ps_mask(_mm512_add_ps(e0, e0), _mm512_sub_ps(_mm512_setzero_ps(), range), _CMP_EQ_OQ), j,
            _mm512_set1_ps(1));
        j = _mm512_min_ps(_mm512_max_ps(j, _mm512_setzero_ps()), top);
        const __m512i level = _mm512_cvtps_epi32(j);
        __m512i index;
        if (steps == EIGHT_LEVEL_STEPS) {
            index = _mm512_permutexvar_epi32(level, _mm512_setr_epi32(1, 7, 6, 5, 4, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        } else {
            const __m512 e = _mm512_abs_ps(_mm512_fnmadd_ps(j, range, x));
            const __mmask16 outer = _mm512_cmp_ps_mask(_mm512_loadu_ps(extreme_), e, _CMP_LT_OQ);
            const __mmask16 dark = _mm512_cmp_ps_mask(v, _mm512_set1_ps(128), _CMP_LT_OQ);
            index = _mm512_permutexvar_epi32(level, _mm512_setr_epi32(0, 2, 3, 4, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
            const __m512i extremeIndex =
                _mm512_mask_blend_epi32(dark, _mm512_set1_epi32(INDEX_OF_255), _mm512_set1_epi32(INDEX_OF_ZERO));
            index = _mm512_mask_blend_epi32(outer, index, extremeIndex);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(index));
    }

    void smallestThree(const uint32_t* errors, int count, int out[3]) const
    {
        // All errors in four registers, lanes past the end at the maximum.
        static_assert(MAX_RANKED_ERRORS == 4 * 16);
        __m512i e[4];
        for (int k = 0; k < 4; ++k) {
            const int left = count - 16 * k;
            const __mmask16 live = left >= 16 ? 0xFFFF : left <= 0 ? 0 : __mmask16((1u << left) - 1);
            e[k] = _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), live, errors + 16 * k);
        }
        for (int n = 0; n < 3; ++n) {
            out[n] = -1;
            if (n >= count) continue;
            const uint32_t least =
                _mm512_reduce_min_epu32(_mm512_min_epu32(_mm512_min_epu32(e[0], e[1]), _mm512_min_epu32(e[2], e[3])));
            for (int k = 0; k < 4; ++k) {
                const __mmask16 hit = _mm512_cmpeq_epu32_mask(e[k], _mm512_set1_epi32(int(least)));
                if (hit) {
                    const int lane = __builtin_ctz(unsigned(hit));
                    out[n] = 16 * k + lane;
                    e[k] = _mm512_mask_mov_epi32(e[k], __mmask16(1u << lane), _mm512_set1_epi32(-1));
                    break;
                }
            }
        }
    }

    // Errors in 16-bit lanes, as on the AVX2 path but twice as wide: each
    // 64-bit lane holds one pair, its quarters four texels, so one vector
    // covers 8 pairs on 4 texels.
    void errors(const PairBatch& batch, uint32_t* out) const
    {
        for (int base = 0; base < batch.count; base += 8) {
            const QuadLanes l(batch, base);
            __m512i sum = _mm512_setzero_si512();
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i x = _mm512_sub_epi16(_mm512_mullo_epi16(valueQuads_[k], l.steps), l.offset);
                const __m512i inside = _mm512_min_epi16(_mm512_max_epi16(x, _mm512_setzero_si512()), l.top);
                const __m512i beyond = _mm512_abs_epi16(_mm512_sub_epi16(x, inside));
                const __m512i j = _mm512_mulhrs_epi16(inside, l.reciprocal);
                const __m512i d = _mm512_abs_epi16(_mm512_sub_epi16(inside, _mm512_mullo_epi16(j, l.range)));
                __m512i e = _mm512_add_epi16(_mm512_min_epi16(d, _mm512_sub_epi16(l.range, d)), beyond);
                e = _mm512_min_epi16(e, _mm512_max_epi16(extremeQuads_[k], l.extremeFloor));
                sum = _mm512_add_epi32(sum, _mm512_madd_epi16(e, e));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(out + base), _mm256_mullo_epi32(pairTotals(sum), l.weight));
        }
    }

    // Fits in 16-bit lanes too, laid out as in errors(), each texel on the
    // exact nearest level (the lower on a tie).
    void fits(const PairBatch& batch, FitBatch& out) const
    {
        const __m512i ones = _mm512_set1_epi16(1);
        for (int base = 0; base < batch.count; base += 8) {
            const QuadLanes l(batch, base);
            const __m512i oneLessRange = _mm512_sub_epi16(ones, l.range);
            __m512i sum = _mm512_setzero_si512(), sumJJ = sum, sumJV = sum;
            __m512i leaving = sum, sumJ = sum, sumV = sum;  // 16-bit sums, quarters added at the end
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m512i v = valueQuads_[k];
                const __m512i x = _mm512_sub_epi16(_mm512_mullo_epi16(v, l.steps), l.offset);
                const __m512i inside = _mm512_min_epi16(_mm512_max_epi16(x, _mm512_setzero_si512()), l.top);
                const __m512i beyond = _mm512_abs_epi16(_mm512_sub_epi16(x, inside));
                __m512i j = _mm512_mulhrs_epi16(inside, l.reciprocal);
                const __m512i twice = _mm512_slli_epi16(_mm512_sub_epi16(inside, _mm512_mullo_epi16(j, l.range)), 1);
                // Up where the level above is nearer, down where the one below is nearer or as near.
                j = _mm512_mask_add_epi16(j, _mm512_cmpgt_epi16_mask(twice, l.range), j, ones);
                j = _mm512_mask_sub_epi16(j, _mm512_cmpgt_epi16_mask(oneLessRange, twice), j, ones);
                __m512i e = _mm512_abs_epi16(_mm512_sub_epi16(inside, _mm512_mullo_epi16(j, l.range)));
                e = _mm512_add_epi16(e, beyond);
                // Six-level texels nearer to 0 or 255 leave the fit.
                const __m512i cap = _mm512_max_epi16(extremeQuads_[k], l.extremeFloor);
                const __mmask32 stays = _mm512_cmple_epi16_mask(e, cap);
                e = _mm512_min_epi16(e, cap);
                sum = _mm512_add_epi32(sum, _mm512_madd_epi16(e, e));
                const __m512i usedJ = _mm512_maskz_mov_epi16(stays, j);
                leaving = _mm512_mask_add_epi16(leaving, __mmask32(~stays), leaving, ones);
                sumJ = _mm512_add_epi16(sumJ, usedJ);
                sumV = _mm512_mask_add_epi16(sumV, stays, sumV, v);
                sumJJ = _mm512_add_epi32(sumJJ, _mm512_madd_epi16(usedJ, usedJ));
                sumJV = _mm512_add_epi32(sumJV, _mm512_madd_epi16(usedJ, v));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.error + base),
                               _mm256_mullo_epi32(pairTotals(sum), l.weight));
            const auto total = [&](__m512i quarters) { return pairTotals(_mm512_madd_epi16(quarters, ones)); };
            const FitSums sums{_mm256_sub_epi32(_mm256_set1_epi32(16), total(leaving)), total(sumJ), pairTotals(sumJJ),
                               total(sumV), pairTotals(sumJV)};
            storeRefits(sums, batch, base, out);
        }
    }

private:
    // Each lane's pair as 16-bit constants, repeated in all four quarters.
    struct QuadLanes {
        QuadLanes(const PairBatch& batch, int base) : QuadLanes(PairWords(batch, base)) {}
        explicit QuadLanes(const PairWords& p)
            : steps(fourTimes(p.steps)), offset(fourTimes(p.offset)), top(fourTimes(p.top)), range(fourTimes(p.range)),
              reciprocal(fourTimes(p.reciprocal)), extremeFloor(fourTimes(p.extremeFloor)), weight(p.weight)
        {}
        // Eight values below 2^15, each in the four quarters of a 64-bit lane.
        static __m512i fourTimes(__m256i x)
        {
            const __m512i wide = _mm512_cvtepu32_epi64(x);
            const __m512i twice = _mm512_or_si512(wide, _mm512_slli_epi64(wide, 16));
            return _mm512_or_si512(twice, _mm512_slli_epi64(twice, 32));
        }
        __m512i steps, offset, top, range, reciprocal, extremeFloor;
        __m256i weight;
    };

    // The two 32-bit halves of each 64-bit lane added up: one total a pair.
    static __m256i pairTotals(__m512i halves)
    {
        return _mm512_cvtepi64_epi32(_mm512_add_epi64(halves, _mm512_srli_epi64(halves, 32)));
    }

    float value_[16], extreme_[16];
    // Texels 4k to 4k + 3 in the quarters of every 64-bit lane.
    __m512i valueQuads_[4], extremeQuads_[4];
};

}  // namespace

bool avx512PathAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8]) { encodeBlock<Avx512Evaluator>(values, out); }

}  // namespace alpha
