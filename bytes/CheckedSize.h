// Size arithmetic that reports overflow instead of wrapping. Readers size
// their buffers with these before allocating anything.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// a * b, false when the product does not fit a non-negative int.
inline bool checkedMul(int64_t a, int64_t b, int64_t& out)
{
    if (a < 0 || b < 0) return false;
    if (a != 0 && b > INT_MAX / a) return false;
    out = a * b;
    return true;
}

// a * b * c, false when any partial product does not fit a non-negative int.
inline bool checkedMul(int64_t a, int64_t b, int64_t c, int64_t& out)
{
    int64_t ab;
    return checkedMul(a, b, ab) && checkedMul(ab, c, out);
}
