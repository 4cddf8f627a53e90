// Helpers of the normal-map derivation that tests use directly.
#pragma once

// Approximate 1 / sqrt(x) for x > 0: the bit-level first guess and one Newton
// step, carried out in double precision.
double fastInvSqrt(float x);
