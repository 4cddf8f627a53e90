// Test and benchmark support: how close encoded blocks come to the values
// they stand for. One convention throughout: a block is decoded to its exact
// levels in real numbers (decodeAlphaBlockExact), errors are squared and
// summed, and PSNR is 10 * log10(255^2 / MSE) with MSE the summed squared
// error over the number of samples compared.
#pragma once

#include <cstdint>

// What psnr() gives for no error at all: a number rather than infinity, so
// that reports print and subtract it like any other figure.
constexpr double PSNR_OF_EXACT_MATCH = 99.0;

// Sum over the block's texels of (exact level - value)^2, values row by row.
// Only the top-left `columns` x `rows` texels count, for a block that
// overhangs the edge of its picture.
double blockSquaredError(const uint8_t block[8], const uint8_t values[16], int columns = 4, int rows = 4);

// PSNR in dB of `squaredError` summed over `samples` values of 0..255.
double psnr(double squaredError, double samples);
