// The AVX2 path: the shared search with an evaluator that prices eight
// endpoint pairs at once, in 16-bit lanes. AlphaBlockEncoderPaths.h says why
// its results equal the portable evaluator's.
#include <immintrin.h>

#include "encode/AlphaBlockEncoderPaths.h"
#include "encode/AlphaBlockSearch.h"
#include "encode/AlphaBlockWords.h"

namespace alpha {
namespace {

class Avx2Evaluator {
public:
    explicit Avx2Evaluator(const uint8_t values[16])
    {
        for (int t = 0; t < 16; ++t) {
            value_[t] = float(values[t]);
            extreme_[t] = float(extremeDistance(values[t]));
        }
        for (int k = 0; k < 8; ++k) {
            valuePairs_[k] = _mm256_set1_epi32(values[2 * k] | values[2 * k + 1] << 16);
            extremePairs_[k] =
                _mm256_set1_epi32(extremeDistance(values[2 * k]) | extremeDistance(values[2 * k + 1]) << 16);
        }
    }

    // The block indices of the sixteen texels (one per lane) for a pair.
    void blockIndices(int lo, int hi, int steps, uint8_t out[16]) const
    {
        const int r = hi - lo;
        const __m256 range = _mm256_set1_ps(float(r)), top = _mm256_set1_ps(float(steps));
        const __m256 offset = _mm256_set1_ps(float(steps * lo));
        const __m256 reciprocal = _mm256_set1_ps(r == 0 ? 0.0f : 1.0f / float(r));
        const __m256i table = steps == EIGHT_LEVEL_STEPS ? _mm256_setr_epi32(1, 7, 6, 5, 4, 3, 2, 0)
                                                         : _mm256_setr_epi32(0, 2, 3, 4, 5, 1, 0, 0);
        __m256i index[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 v = _mm256_loadu_ps(value_ + 8 * h);
            const __m256 x = _mm256_sub_ps(_mm256_mul_ps(v, top), offset);
            __m256 j = _mm256_round_ps(_mm256_mul_ps(x, reciprocal), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            const __m256 e0 = _mm256_sub_ps(x, _mm256_mul_ps(j, range));
            const __m256 tie =
                _mm256_cmp_ps(_mm256_add_ps(e0, e0), _mm256_sub_ps(_mm256_setzero_ps(), range), _CMP_EQ_OQ);
            j = _mm256_sub_ps(j, _mm256_and_ps(tie, _mm256_set1_ps(1)));
            j = _mm256_min_ps(_mm256_max_ps(j, _mm256_setzero_ps()), top);
            index[h] = _mm256_permutevar8x32_epi32(table, _mm256_cvtps_epi32(j));
            if (steps == SIX_LEVEL_STEPS) {
                const __m256 e = _mm256_andnot_ps(signMask(), _mm256_sub_ps(x, _mm256_mul_ps(j, range)));
                const __m256i outer =
                    _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(extreme_ + 8 * h), e, _CMP_LT_OQ));
                const __m256i dark = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(128), _CMP_LT_OQ));
                const __m256i extremeIndex =
                    _mm256_blendv_epi8(_mm256_set1_epi32(INDEX_OF_255), _mm256_set1_epi32(INDEX_OF_ZERO), dark);
                index[h] = _mm256_blendv_epi8(index[h], extremeIndex, outer);
            }
        }
        // 32-bit lanes to bytes, back in texel order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(index[0], index[1]), 0xD8);
        const __m128i bytes16 = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes16);
    }

    void smallestThree(const uint32_t* errors, int count, int out[3]) const
    {
        // All errors in registers, lanes past the end at the maximum.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const int vectors = (count + 7) / 8;
        __m256i e[MAX_RANKED_ERRORS / 8];
        for (int k = 0; k < vectors; ++k) {
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - 8 * k), lanes);
            e[k] = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(errors + 8 * k), live),
                                   _mm256_xor_si256(live, _mm256_set1_epi32(-1)));
        }
        for (int n = 0; n < 3; ++n) {
            out[n] = -1;
            if (n >= count) continue;
            __m256i least = e[0];
            for (int k = 1; k < vectors; ++k) least = _mm256_min_epu32(least, e[k]);
            __m128i m = _mm_min_epu32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
            m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0x4E));
            m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0xB1));
            const __m256i target = _mm256_broadcastd_epi32(m);
            for (int k = 0; k < vectors; ++k) {
                const unsigned hit =
                    unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(e[k], target))));
                if (hit) {
                    const int lane = __builtin_ctz(hit);
                    out[n] = 8 * k + lane;
                    e[k] = _mm256_or_si256(e[k], _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(lane)));
                    break;
                }
            }
        }
    }

    // Errors in 16-bit lanes: each 32-bit lane holds one pair, its halves
    // two texels, so one vector covers 8 pairs on 2 texels and the squares
    // of both add up in one step (madd).
    void errors(const PairBatch& batch, uint32_t* out) const
    {
        for (int base = 0; base < batch.count; base += 8) {
            const WordLanes l(batch, base);
            __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                // Offsets beyond either end level count from it; within the
                // range the rounded reciprocal finds one of the two levels
                // around the texel, and the nearer one is the other when the
                // distance is over half a step.
                const __m256i x = _mm256_sub_epi16(_mm256_mullo_epi16(valuePairs_[k], l.steps), l.offset);
                const __m256i inside = _mm256_min_epi16(_mm256_max_epi16(x, _mm256_setzero_si256()), l.top);
                const __m256i beyond = _mm256_abs_epi16(_mm256_sub_epi16(x, inside));
                const __m256i j = _mm256_mulhrs_epi16(inside, l.reciprocal);
                const __m256i d = _mm256_abs_epi16(_mm256_sub_epi16(inside, _mm256_mullo_epi16(j, l.range)));
                __m256i e = _mm256_add_epi16(_mm256_min_epi16(d, _mm256_sub_epi16(l.range, d)), beyond);
                e = _mm256_min_epi16(e, _mm256_max_epi16(extremePairs_[k], l.extremeFloor));
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(e, e));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(out + base), _mm256_mullo_epi32(sum, l.weight));
        }
    }

    // Fits in 16-bit lanes too, laid out as in errors(). The level of each
    // texel must be exact here: of the two around it, the nearer one, the
    // lower on a tie.
    void fits(const PairBatch& batch, FitBatch& out) const
    {
        const __m256i ones = _mm256_set1_epi16(1);
        for (int base = 0; base < batch.count; base += 8) {
            const WordLanes l(batch, base);
            const __m256i oneLessRange = _mm256_sub_epi16(ones, l.range);
            __m256i sum = _mm256_setzero_si256(), sumJJ = sum, sumJV = sum;
            __m256i leaving = sum, sumJ = sum, sumV = sum;  // 16-bit sums, halves added at the end
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                const __m256i v = valuePairs_[k];
                const __m256i x = _mm256_sub_epi16(_mm256_mullo_epi16(v, l.steps), l.offset);
                const __m256i inside = _mm256_min_epi16(_mm256_max_epi16(x, _mm256_setzero_si256()), l.top);
                const __m256i beyond = _mm256_abs_epi16(_mm256_sub_epi16(x, inside));
                __m256i j = _mm256_mulhrs_epi16(inside, l.reciprocal);
                const __m256i twice = _mm256_slli_epi16(_mm256_sub_epi16(inside, _mm256_mullo_epi16(j, l.range)), 1);
                // -1 where the level above is nearer, and where the one below is nearer or as near.
                const __m256i up = _mm256_cmpgt_epi16(twice, l.range);
                const __m256i down = _mm256_cmpgt_epi16(oneLessRange, twice);
                j = _mm256_add_epi16(_mm256_sub_epi16(j, up), down);
                __m256i e = _mm256_abs_epi16(_mm256_sub_epi16(inside, _mm256_mullo_epi16(j, l.range)));
                e = _mm256_add_epi16(e, beyond);
                // Six-level texels nearer to 0 or 255 leave the fit.
                const __m256i cap = _mm256_max_epi16(extremePairs_[k], l.extremeFloor);
                const __m256i leaves = _mm256_cmpgt_epi16(e, cap);
                e = _mm256_min_epi16(e, cap);
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(e, e));
                const __m256i usedJ = _mm256_andnot_si256(leaves, j);
                leaving = _mm256_add_epi16(leaving, leaves);
                sumJ = _mm256_add_epi16(sumJ, usedJ);
                sumV = _mm256_add_epi16(sumV, _mm256_andnot_si256(leaves, v));
                sumJJ = _mm256_add_epi32(sumJJ, _mm256_madd_epi16(usedJ, usedJ));
                sumJV = _mm256_add_epi32(sumJV, _mm256_madd_epi16(usedJ, v));
            }
            store(out.error + base, _mm256_mullo_epi32(sum, l.weight));
            // Each lane's two halves added up.
            const auto total = [&](__m256i halves) { return _mm256_madd_epi16(halves, ones); };
            const FitSums sums{_mm256_add_epi32(_mm256_set1_epi32(16), total(leaving)), total(sumJ), sumJJ, total(sumV),
                               sumJV};
            storeRefits(sums, batch, base, out);
        }
    }

private:
    // Each lane's pair as 16-bit constants, repeated in both halves.
    struct WordLanes {
        WordLanes(const PairBatch& batch, int base) : WordLanes(PairWords(batch, base)) {}
        explicit WordLanes(const PairWords& p)
            : steps(twice(p.steps)), offset(twice(p.offset)), top(twice(p.top)), range(twice(p.range)),
              reciprocal(twice(p.reciprocal)), extremeFloor(twice(p.extremeFloor)), weight(p.weight)
        {}
        // A value below 2^15 in both halves of its lane.
        static __m256i twice(__m256i x) { return _mm256_or_si256(x, _mm256_slli_epi32(x, 16)); }
        __m256i steps, offset, top, range, reciprocal, extremeFloor, weight;
    };

    static __m256 signMask() { return _mm256_set1_ps(-0.0f); }

    static void store(void* to, __m256i x) { _mm256_store_si256(static_cast<__m256i*>(to), x); }

    float value_[16], extreme_[16];
    // Texels 2k and 2k + 1 in the halves of every 32-bit lane.
    __m256i valuePairs_[8], extremePairs_[8];
};

}  // namespace

bool avx2PathAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8]) { encodeBlock<Avx2Evaluator>(values, out); }

}  // namespace alpha
