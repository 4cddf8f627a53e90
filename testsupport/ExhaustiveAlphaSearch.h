// Test and benchmark support: the exhaustive search over every endpoint pair
// of both modes of an interpolated-alpha block, each texel taking its nearest
// level. Errors are sums of squared differences to the exact real-valued
// levels, scaled by ERROR_SCALE so that both modes count in integers.
#pragma once

#include <cstdint>

namespace exhaustive {

// 7^2 * 5^2: the squares of both modes' level spacings divide it.
constexpr uint64_t ERROR_SCALE = 1225;

struct Optimum {
    uint64_t scaledError = 0;  // squared error * ERROR_SCALE
    bool eightLevels = true;
    int lo = 0, hi = 0;  // the lower and upper interpolated end values
    double squaredError() const { return double(scaledError) / double(ERROR_SCALE); }
};

// The least squared error any block can reach on these 16 values, and a
// pair that reaches it.
Optimum search(const uint8_t values[16]);

}  // namespace exhaustive
