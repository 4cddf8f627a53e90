/*
 * Encodes alpha blocks through one of three interchangeable paths, chosen by what the processor
 * supports. The first block settles the choice, preferring AVX-512 to AVX2 to portable code, and
 * later blocks reuse the stored function pointer.
 */
#include "AlphaBlockEncoder.h"

#include "AlphaBlockEncoderPaths.h"
#include "AlphaBlockSearch.h"

namespace alpha {

void encodeBlockPortable(const uint8_t values[16], uint8_t out[8])
{
    encodeBlock<ScalarEvaluator>(values, out);
}

// Without the vector paths built in, their entry points fall back to the
// portable one.
#if !BUMPWELD_ALPHA_AVX2
bool avx2PathAvailable() { return false; }
void encodeBlockAvx2(const uint8_t values[16], uint8_t out[8]) { encodeBlockPortable(values, out); }
bool avx512PathAvailable() { return false; }
void encodeBlockAvx512(const uint8_t values[16], uint8_t out[8]) { encodeBlockPortable(values, out); }
#endif

} // namespace alpha

namespace {

using BlockEncoder = void (*)(const uint8_t*, uint8_t*);

BlockEncoder selectedEncoder()
{
    // C++ runs this initialiser once, even if several threads arrive together, so later blocks
    // skip the processor queries.
    static const BlockEncoder encoder = alpha::avx512PathAvailable() ? alpha::encodeBlockAvx512
                                        : alpha::avx2PathAvailable() ? alpha::encodeBlockAvx2
                                                                     : alpha::encodeBlockPortable;
    return encoder;
}

} // namespace

void encodeAlphaBlock(const uint8_t values[16], uint8_t out[8])
{
    selectedEncoder()(values, out);
}
