// An independent decoder of interpolated-alpha blocks (DXT5 alpha, each half
// of 3Dc) to exact real-valued levels, and the error measures the tests use.
#pragma once

#include <cmath>
#include <cstdint>

inline void decodeAlphaHalf(const uint8_t* block, double out[16])
{
    const int a0 = block[0], a1 = block[1];
    double levels[8] = {double(a0), double(a1)};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) levels[i + 1] = ((7 - i) * a0 + i * a1) / 7.0;
    } else {
        for (int i = 1; i < 5; ++i) levels[i + 1] = ((5 - i) * a0 + i * a1) / 5.0;
        levels[6] = 0;
        levels[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) out[t] = levels[(bits >> (3 * t)) & 7];
}

inline double psnrFromSquaredError(double squaredError, double samples)
{
    const double mse = squaredError / samples;
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}
