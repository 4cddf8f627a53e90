/*
 * Measures a block's error against its source values and turns an error sum, which may cover many
 * blocks, into decibels.
 */
#include "testsupport/BlockQuality.h"

#include <cmath>

#include "testsupport/AlphaBlockDecoding.h"

double blockSquaredError(const uint8_t block[8], const uint8_t values[16], int columns, int rows)
{
    double levels[16], sum = 0;
    decodeAlphaBlockExact(block, levels);
    for (int t = 0; t < 16; ++t) {
        if (t % 4 >= columns || t / 4 >= rows) continue;
        const double difference = levels[t] - values[t];
        sum += difference * difference;
    }
    return sum;
}

double psnr(double squaredError, double samples)
{
    const double meanSquaredError = squaredError / samples;
    // No error would divide by zero; a mean of 1 gives about 48.13 dB.
    return meanSquaredError == 0 ? PSNR_OF_EXACT_MATCH : 10 * std::log10(255.0 * 255.0 / meanSquaredError);
}
