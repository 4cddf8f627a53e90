// Placeholder: min/max endpoints in the eight-level mode.
#include "AlphaBlockEncoder.h"

void encodeAlphaBlock(const uint8_t values[16], uint8_t out[8])
{
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    uint64_t bits = 0;
    if (hi == lo) {
        out[0] = hi;
        out[1] = lo;
    } else {
        out[0] = hi;
        out[1] = lo;
        for (int i = 0; i < 16; ++i) {
            int best = 0;
            double bestError = 1e30;
            for (int k = 0; k < 8; ++k) {
                const double level = k == 0 ? hi : k == 1 ? lo : ((8 - k) * double(hi) + (k - 1) * double(lo)) / 7;
                const double e = (level - values[i]) * (level - values[i]);
                if (e < bestError) bestError = e, best = k;
            }
            bits |= uint64_t(best) << (3 * i);
        }
    }
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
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
