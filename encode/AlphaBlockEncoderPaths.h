// Internal: the encoder's code paths, each giving the same bytes; the public
// functions pick the fastest one this processor runs.
//
// The vector paths (AlphaBlockEncoderAvx2.cpp, AlphaBlockEncoderAvx512.cpp)
// price one endpoint pair in each single-precision lane, 8 or 16 at once,
// going through the texels one by one. Their results equal the portable
// evaluator's because the arithmetic is exact:
//  - every quantity is an integer below 2^24, exact in floats, apart from
//    the two below;
//  - the reciprocal 1 / r only guides the rounding to the nearest level: it
//    rounds the quotient of every texel not exactly halfway between two
//    levels correctly (the quotient is at most 1785 and at least 1 / 510 away
//    from a half); a halfway texel has the same error either way, and where
//    its level matters it is moved to the lower one explicitly. r = 0 leaves
//    every texel on level 0;
//  - the AVX2 path works in 16-bit integers up to its refits: offsets are
//    clamped to the range first and what lies beyond counted apart; inside,
//    the reciprocal round(2^15 / r) puts the quotient within
//    1785 / 2^16 + 1/2 of the exact one, so the level it picks is one of the
//    two around the texel, and comparing twice the remainder with r gives
//    the nearer of those two (the lower on a tie). Its sums stay below 2^15
//    in 16 bits and are added up in 32;
//  - the least-squares refit's products and differences are integers below
//    2^23; its quotients are taken in doubles, off by far less than their
//    least distance to a half (1 / (2 * den)), and exact halves stay exact,
//    so they round as roundedDivide does.
#pragma once

#include <cstdint>

namespace alpha {

void encodeBlockPortable(const uint8_t values[16], uint8_t out[8]);

// True when the AVX2 path was built in and this processor runs it.
bool avx2PathAvailable();
void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8]);

// True when the AVX-512 path was built in and this processor runs it.
bool avx512PathAvailable();
void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8]);

}  // namespace alpha
