// Test and benchmark support: the plain baseline encoder, eight levels between
// the block's minimum and maximum, each texel on its nearest level.
#pragma once

#include <cstdint>

namespace baseline {

void encodeMinMax(const uint8_t values[16], uint8_t out[8]);

}  // namespace baseline
