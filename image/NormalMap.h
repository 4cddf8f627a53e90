// The approximation the normal-map derivation (Image::toNormalMap) rests on.
#pragma once

// Approximate 1 / sqrt(x) for x > 0: the bit-level first guess and one Newton
// step, carried out in double precision. Its error shows in the normal bytes.
double fastInvSqrt(float x);
