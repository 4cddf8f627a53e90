#include "bench/mipquality/HeightNormals.h"

#include <algorithm>
#include <cmath>

namespace {

// Sobel weights of 1, 2, 1 over two pixels make a sum eight times the
// slope; against this Z a slope of 32 steps a pixel leans 45 degrees.
constexpr double FLAT_Z = 256.0;
constexpr double WIDE_STEPS_PER_BYTE = 257.0;

// The neighbour before and after index i of `count`, across the edge as asked.
struct Neighbours {
    int before, after;
};

Neighbours neighbours(int i, int count, HeightEdges edges)
{
    const int last = count - 1;
    if (edges == HeightEdges::CLAMP) return {std::max(i - 1, 0), std::min(i + 1, last)};
    return {i == 0 ? last : i - 1, i == last ? 0 : i + 1};
}

std::vector<double> samples(const Image& heights)
{
    const size_t count = size_t(heights.width) * heights.height;
    std::vector<double> out(count);
    if (heights.format == FORMAT_I16) {
        for (size_t i = 0; i < count; ++i)
            out[i] = (heights.pixels[2 * i] | heights.pixels[2 * i + 1] << 8) / WIDE_STEPS_PER_BYTE;
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = heights.pixels[i];
    }
    return out;
}

}  // namespace

NormalLevel heightNormals(const Image& heights, double strength, HeightEdges edges)
{
    const int w = heights.width, h = heights.height;
    const std::vector<double> v = samples(heights);
    auto at = [&](int x, int y) { return v[size_t(y) * w + x]; };
    NormalLevel level(w, h);
    for (int y = 0; y < h; ++y) {
        const Neighbours rows = neighbours(y, h, edges);
        const int p = rows.before, n = rows.after;
        for (int x = 0; x < w; ++x) {
            const Neighbours columns = neighbours(x, w, edges);
            const int l = columns.before, r = columns.after;
            const double dx = (at(l, p) + 2 * at(l, y) + at(l, n)) - (at(r, p) + 2 * at(r, y) + at(r, n));
            const double dy = (at(l, p) + 2 * at(x, p) + at(r, p)) - (at(l, n) + 2 * at(x, n) + at(r, n));
            level.setUnit(size_t(y) * w + x, strength * dx, strength * dy, FLAT_Z);
        }
    }
    return level;
}
