#include "testsupport/MinMaxAlphaEncoder.h"

namespace baseline {

void encodeMinMax(const uint8_t values[16], uint8_t out[8])
{
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    uint64_t bits = 0;
    if (hi > lo) {
        for (int i = 0; i < 16; ++i) {
            // Nearest of lo + j * (hi - lo) / 7, in sevenths; level j = 7 is
            // a0 (index 0), j = 0 is a1 (index 1), the others 8 - j.
            const int x = 7 * (values[i] - lo), r = hi - lo;
            const int j = (2 * x + r - 1) / (2 * r);
            const int index = j == 7 ? 0 : j == 0 ? 1 : 8 - j;
            bits |= uint64_t(index) << (3 * i);
        }
    }
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

}  // namespace baseline
