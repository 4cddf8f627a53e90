// Internal: what the vector paths' 16-bit evaluators share: each batch of
// eight pairs as 32-bit constants, before a path spreads them over its
// lanes, and the least-squares refits from their integer sums. Like
// AlphaBlockSearch.h it is compiled once per instruction set (AVX2 and up),
// so everything here has internal linkage.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "encode/AlphaBlockFit.h"

namespace alpha {
namespace {

// num / den rounded to the nearest integer, halves away from zero, as
// roundedDivide does, for integer-valued num and den > 0.
inline __m256i roundedQuotient(__m256 num, __m256 den)
{
    __m128i result[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 n = h == 0 ? _mm256_castps256_ps128(num) : _mm256_extractf128_ps(num, 1);
        const __m128 dd = h == 0 ? _mm256_castps256_ps128(den) : _mm256_extractf128_ps(den, 1);
        // Lanes without a fit divide by 1; their result is replaced.
        const __m256d d = _mm256_max_pd(_mm256_cvtps_pd(dd), _mm256_set1_pd(1));
        const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(n), d);
        const __m256d signBit = _mm256_set1_pd(-0.0);
        const __m256d magnitude = _mm256_floor_pd(_mm256_add_pd(_mm256_andnot_pd(signBit, q), _mm256_set1_pd(0.5)));
        result[h] = _mm256_cvtpd_epi32(_mm256_or_pd(magnitude, _mm256_and_pd(signBit, q)));
    }
    return _mm256_inserti128_si256(_mm256_castsi128_si256(result[0]), result[1], 1);
}

// The sums of eight pairs' fits, one pair a lane.
struct FitSums {
    __m256i count, sumJ, sumJJ, sumV, sumJV;
};

// Writes the refits of the pairs at `base`, as leastSquaresPair makes them,
// in floats holding integers (see AlphaBlockEncoderPaths.h).
inline void storeRefits(const FitSums& sums, const PairBatch& batch, int base, FitBatch& out)
{
    const __m256 count = _mm256_cvtepi32_ps(sums.count), sumJ = _mm256_cvtepi32_ps(sums.sumJ);
    const __m256 sumJJ = _mm256_cvtepi32_ps(sums.sumJJ), sumV = _mm256_cvtepi32_ps(sums.sumV);
    const __m256 sumJV = _mm256_cvtepi32_ps(sums.sumJV);
    const __m256 steps = _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(batch.steps + base)));
    const __m256 det = _mm256_sub_ps(_mm256_mul_ps(count, sumJJ), _mm256_mul_ps(sumJ, sumJ));
    const __m256 loNum = _mm256_sub_ps(_mm256_mul_ps(sumV, sumJJ), _mm256_mul_ps(sumJ, sumJV));
    const __m256 stepNum = _mm256_sub_ps(_mm256_mul_ps(count, sumJV), _mm256_mul_ps(sumJ, sumV));
    const __m256 hiNum = _mm256_add_ps(loNum, _mm256_mul_ps(steps, stepNum));
    const __m256i solvable = _mm256_castps_si256(_mm256_cmp_ps(det, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256i none = _mm256_set1_epi32(NO_REFIT);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.nextLo + base),
                       _mm256_blendv_epi8(none, roundedQuotient(loNum, det), solvable));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.nextHi + base),
                       _mm256_blendv_epi8(none, roundedQuotient(hiNum, det), solvable));
}

// round(2^15 / r) for each lane's r, at most 32767: the reciprocal the
// 16-bit evaluators find levels with. With r = 0 every offset inside the
// range is 0 and the reciprocal does not matter.
inline __m256i wordReciprocals(__m256i r)
{
    const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(r, _mm256_set1_epi32(1)));
    const __m256i quotient = _mm256_cvtps_epi32(_mm256_div_ps(_mm256_set1_ps(32768), divisor));
    return _mm256_min_epi32(quotient, _mm256_set1_epi32(32767));
}

// The eight pairs at `base` as the constants the texel loops need, one pair
// a 32-bit lane; each value fits 16 bits.
struct PairWords {
    PairWords(const PairBatch& batch, int base)
    {
        const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.lo + base));
        const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.hi + base));
        const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.steps + base));
        const __m256i r = _mm256_sub_epi32(hi, lo);
        const __m256i six = _mm256_cmpeq_epi32(s, _mm256_set1_epi32(SIX_LEVEL_STEPS));
        steps = s;
        offset = _mm256_mullo_epi32(s, lo);
        top = _mm256_mullo_epi32(s, r);
        range = r;
        reciprocal = wordReciprocals(r);
        // Six-level lanes cap a texel's error at its distance to 0 or 255.
        extremeFloor = _mm256_andnot_si256(six, _mm256_set1_epi32(INT16_MAX));
        weight = _mm256_blendv_epi8(_mm256_set1_epi32(EIGHT_LEVEL_WEIGHT), _mm256_set1_epi32(SIX_LEVEL_WEIGHT), six);
    }
    __m256i steps, offset, top, range, reciprocal, extremeFloor;
    __m256i weight;  // what an error sum is multiplied by; stays 32-bit
};

}  // namespace
}  // namespace alpha
