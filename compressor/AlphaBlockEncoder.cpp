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

void encodeAlphaBlocks(const uint8_t* values, size_t count, uint8_t* out)
{
    const BlockEncoder encoder = selectedEncoder();
    for (size_t i = 0; i < count; ++i) encoder(values + 16 * i, out + 8 * i);
}

void decodeAlphaBlockExact(const uint8_t block[8], double values[16])
{
    const double a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) {
        const int k = int((bits >> (3 * t)) & 7);
        double v;
        if (k == 0) v = a0;
        else if (k == 1) v = a1;
        else if (block[0] > block[1]) v = ((8 - k) * a0 + (k - 1) * a1) / 7;
        else if (k < 6) v = ((6 - k) * a0 + (k - 1) * a1) / 5;
        else v = k == 6 ? 0 : 255;
        values[t] = v;
    }
}
