// The AVX2 path: the shared search with an evaluator that prices a pair on
// all sixteen texels at once, in single-precision lanes. Every quantity it
// forms is an integer below 2^24, so the arithmetic is exact and the results
// equal the portable evaluator's.
#include <immintrin.h>

#include "AlphaBlockEncoderPaths.h"
#include "AlphaBlockSearch.h"

namespace alpha {
namespace {

class Avx2Evaluator {
public:
    explicit Avx2Evaluator(const uint8_t values[16])
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
        v[0] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
        v[1] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
        const __m256 five = _mm256_set1_ps(5), seven = _mm256_set1_ps(7), top = _mm256_set1_ps(255);
        for (int h = 0; h < 2; ++h) {
            v7[h] = _mm256_mul_ps(v[h], seven);
            v5[h] = _mm256_mul_ps(v[h], five);
            extreme[h] = _mm256_mul_ps(_mm256_min_ps(v[h], _mm256_sub_ps(top, v[h])), five);
        }
    }

    uint32_t error(const Pair& p) const
    {
        const Lanes l(p);
        const bool six = p.steps == SIX_LEVEL_STEPS;
        const __m256* scaled = six ? v5 : v7;
        __m256 sq[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 x = _mm256_sub_ps(scaled[h], l.offset);
            __m256 j = _mm256_round_ps(_mm256_mul_ps(x, l.reciprocal), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            j = _mm256_min_ps(_mm256_max_ps(j, _mm256_setzero_ps()), l.steps);
            __m256 e = _mm256_sub_ps(x, _mm256_mul_ps(j, l.range));
            if (six) e = _mm256_min_ps(_mm256_andnot_ps(signMask(), e), extreme[h]);
            sq[h] = _mm256_mul_ps(e, e);
        }
        // Each lane sum stays below 2^23; the rest is summed in integers.
        const uint32_t sum = horizontalSum(_mm256_cvtps_epi32(_mm256_add_ps(sq[0], sq[1])));
        return sum * (six ? 49u : 25u);
    }

    Fit fit(const Pair& p) const
    {
        const Lanes l(p);
        const bool six = p.steps == SIX_LEVEL_STEPS;
        const __m256* scaled = six ? v5 : v7;
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
        const __m256 negativeRange = _mm256_sub_ps(zero, l.range);
        __m256 sq[2], js[2], jj[2], vs[2], jv[2];
        int count = 0;
        for (int h = 0; h < 2; ++h) {
            const __m256 x = _mm256_sub_ps(scaled[h], l.offset);
            __m256 j = _mm256_round_ps(_mm256_mul_ps(x, l.reciprocal), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // A texel halfway between two levels takes the lower one.
            __m256 e = _mm256_sub_ps(x, _mm256_mul_ps(j, l.range));
            const __m256 tie = _mm256_cmp_ps(_mm256_add_ps(e, e), negativeRange, _CMP_EQ_OQ);
            j = _mm256_sub_ps(j, _mm256_and_ps(tie, one));
            j = _mm256_min_ps(_mm256_max_ps(j, zero), l.steps);
            e = _mm256_andnot_ps(signMask(), _mm256_sub_ps(x, _mm256_mul_ps(j, l.range)));
            __m256 use = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            if (six) {
                use = _mm256_cmp_ps(e, extreme[h], _CMP_LE_OQ);
                e = _mm256_min_ps(e, extreme[h]);
            }
            count += __builtin_popcount(unsigned(_mm256_movemask_ps(use)));
            sq[h] = _mm256_mul_ps(e, e);
            js[h] = _mm256_and_ps(use, j);
            jj[h] = _mm256_mul_ps(js[h], js[h]);
            vs[h] = _mm256_and_ps(use, v[h]);
            jv[h] = _mm256_mul_ps(js[h], v[h]);
        }
        Fit f;
        f.error = horizontalSum(_mm256_cvtps_epi32(_mm256_add_ps(sq[0], sq[1]))) * (six ? 49u : 25u);
        const __m256 a = _mm256_hadd_ps(_mm256_add_ps(js[0], js[1]), _mm256_add_ps(jj[0], jj[1]));
        const __m256 b = _mm256_hadd_ps(_mm256_add_ps(vs[0], vs[1]), _mm256_add_ps(jv[0], jv[1]));
        const __m256 c = _mm256_hadd_ps(a, b); // per half: sumJ, sumJJ, sumV, sumJV
        const __m128 sums = _mm_add_ps(_mm256_castps256_ps128(c), _mm256_extractf128_ps(c, 1));
        alignas(16) int out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_cvtps_epi32(sums));
        f.count = count;
        f.sumJ = out[0];
        f.sumJJ = out[1];
        f.sumV = out[2];
        f.sumJV = out[3];
        return f;
    }

private:
    // The pair's constants, broadcast. The reciprocal only guides rounding:
    // it places every texel that is not exactly halfway between two levels
    // on its nearest one, and a halfway texel has the same error either way.
    struct Lanes {
        explicit Lanes(const Pair& p)
        {
            const int r = p.hi - p.lo;
            offset = _mm256_set1_ps(float(p.steps * p.lo));
            range = _mm256_set1_ps(float(r));
            reciprocal = _mm256_set1_ps(r == 0 ? 0.0f : 1.0f / float(r));
            steps = _mm256_set1_ps(float(p.steps));
        }
        __m256 offset, range, reciprocal, steps;
    };

    static __m256 signMask() { return _mm256_set1_ps(-0.0f); }

    static uint32_t horizontalSum(__m256i x)
    {
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        return uint32_t(_mm_cvtsi128_si32(s));
    }

    __m256 v[2], v7[2], v5[2], extreme[2];
};

} // namespace

bool avx2PathAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8])
{
    encodeBlock<Avx2Evaluator>(values, out);
}

} // namespace alpha
