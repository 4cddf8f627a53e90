// The weights of the slope filters --filter names, in one table. Each is
// separable: `smoothing` across the slope, `difference` along it, both over
// offsets -radius..radius. The X slope of a pixel is
//   dx = sum over j, k of smoothing[j] * difference[k] * height(row y + j - r, column x + k - r)
// (left minus right: the normal leans away from higher ground), and the Y
// slope the same with rows and columns traded (previous row minus next).
#pragma once

#include <string>

#include "image/ImageSettings.h"

constexpr int MAX_KERNEL_RADIUS = 2;
constexpr int MAX_KERNEL_TAPS = 2 * MAX_KERNEL_RADIUS + 1;

struct SlopeKernel {
    SlopeFilter filter;
    const char* name;  // as --filter takes it
    int radius;
    int smoothing[MAX_KERNEL_TAPS];
    int difference[MAX_KERNEL_TAPS];
    const char* note;  // what --help says of it after its name; null for nothing

    int taps() const { return 2 * radius + 1; }
    // How many times the height step of an even slope the sums give:
    // 8 for Sobel, whose output every other filter is scaled to.
    constexpr int gain() const
    {
        int smooth = 0, step = 0;
        for (int i = 0; i < 2 * radius + 1; ++i) {
            smooth += smoothing[i];
            step += difference[i] * (radius - i);
        }
        return smooth * step;
    }
};

// clang-format off
inline constexpr SlopeKernel SLOPE_KERNELS[] = {
    {SlopeFilter::SOBEL,   "sobel",   1, {1, 2, 1},       {1, 0, -1},        nullptr},
    {SlopeFilter::SCHARR,  "scharr",  1, {3, 10, 3},      {1, 0, -1},        nullptr},
    {SlopeFilter::SOBEL5,  "sobel5",  2, {1, 4, 6, 4, 1}, {1, 2, 0, -2, -1}, "5 x 5, smoother for noisy heights"},
    {SlopeFilter::PREWITT, "prewitt", 1, {1, 1, 1},       {1, 0, -1},        nullptr},
};
// clang-format on

inline constexpr int SOBEL_GAIN = SLOPE_KERNELS[0].gain();
static_assert(SOBEL_GAIN == 8, "Sobel's sums are eight times the height step");

inline const SlopeKernel& slopeKernelOf(SlopeFilter filter)
{
    for (const SlopeKernel& kernel : SLOPE_KERNELS)
        if (kernel.filter == filter) return kernel;
    return SLOPE_KERNELS[0];
}

// The names --filter takes, as "sobel, scharr, sobel5 or prewitt".
std::string slopeFilterNames();
// The same for --help, each followed by its note and the default by
// "(the default)": "sobel (the default), scharr, sobel5 (5 x 5, ...) or prewitt".
std::string slopeFilterNamesWithNotes(SlopeFilter byDefault);
