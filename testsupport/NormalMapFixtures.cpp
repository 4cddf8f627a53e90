/*
 * Generates height maps from a seed and turns them into the X and Y channels of a normal map.
 * makeHeightMap seeds one Random and hands it to the generator for the kind, so the order of draws
 * inside a generator shapes its picture, and adding or moving a draw changes the maps a seed
 * gives. toNormalChannels then runs a map through Image, the same conversion other callers use.
 */
#include "testsupport/NormalMapFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/Random.h"

namespace fixtures {
namespace {

// The largest lattice cells of each noise: smooth hills, and bumps.
constexpr int SMOOTH_CELL = 64, BUMP_CELL = 8;

// Sum of octaves of value noise on wrapping lattices, smoothstep-interpolated,
// from cells of `largestCell` pixels down to 2.
HeightMap smoothNoise(int width, int height, Random& random, int largestCell)
{
    std::vector<double> sum(size_t(width) * height, 0.0);
    double amplitude = 1.0, total = 0.0;
    // Cells halve from largestCell, so 8 gives octaves of 8, 4 and 2. The loop ends at the first
    // cell that does not fit, so both sides must be at least largestCell.
    for (int cell = largestCell; cell >= 2 && cell <= width && cell <= height; cell /= 2) {
        const int gw = width / cell, gh = height / cell;
        std::vector<double> lattice(size_t(gw) * gh);
        for (double& v : lattice) v = random.unit();
        for (int y = 0; y < height; ++y) {
            const int gy = y / cell;
            double fy = double(y % cell) / cell;
            // Smoothstep has zero slope at both ends, which avoids creases along cell borders:
            // 0.25 becomes 0.15625.
            fy = fy * fy * (3 - 2 * fy);
            for (int x = 0; x < width; ++x) {
                const int gx = x / cell;
                double fx = double(x % cell) / cell;
                fx = fx * fx * (3 - 2 * fx);
                // The modulo joins the last cell to the first: at width 256 and cell 64, column 4
                // reads column 0.
                auto at = [&](int i, int j) { return lattice[size_t((j % gh) * gw + (i % gw))]; };
                const double top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * fx;
                const double bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * fx;
                sum[size_t(y) * width + x] += amplitude * (top + (bottom - top) * fy);
            }
        }
        total += amplitude;
        amplitude *= 0.55;
    }
    HeightMap map{width, height, std::vector<uint8_t>(sum.size())};
    // Dividing by the summed amplitudes, 1.8525 for three octaves, makes this a weighted mean of
    // the lattice values.
    for (size_t i = 0; i < sum.size(); ++i) map.pixels[i] = uint8_t(std::lround(255.0 * sum[i] / total));
    return map;
}

// Flat ground with discs, rectangles and steps at random heights.
HeightMap sharpShapes(int width, int height, Random& random)
{
    HeightMap map{width, height, std::vector<uint8_t>(size_t(width) * height, uint8_t(random.below(256)))};
    // One shape per 2048 pixels: a 256 x 256 map gets 32, later ones covering earlier ones.
    const int shapes = width * height / 2048;
    for (int s = 0; s < shapes; ++s) {
        const uint8_t level = uint8_t(random.below(256));
        const int cx = random.below(width), cy = random.below(height);
        const int size = 3 + random.below(std::max(4, width / 12));
        const int kind = random.below(3);
        for (int y = cy - size; y <= cy + size; ++y) {
            for (int x = cx - size; x <= cx + size; ++x) {
                const int dx = x - cx, dy = y - cy;
                const bool inside = kind == 0   ? dx * dx + dy * dy <= size * size
                                    : kind == 1 ? std::abs(dy) <= size / 2
                                                : dx >= 0;  // a step: one half of the square
                if (!inside) continue;
                // The remainder of a negative number is negative in C++, hence the added width: x
                // = -3 at width 64 gives 61. Shapes crossing an edge go on at the opposite one.
                const int wx = ((x % width) + width) % width, wy = ((y % height) + height) % height;
                map.pixels[size_t(wy) * width + wx] = level;
            }
        }
    }
    return map;
}

HeightMap fineNoise(int width, int height, Random& random)
{
    HeightMap map{width, height, std::vector<uint8_t>(size_t(width) * height)};
    // Keeps the top eight bits of a 64-bit draw.
    for (uint8_t& p : map.pixels) p = uint8_t(random.next() >> 56);
    return map;
}

}  // namespace

const char* heightKindName(HeightKind kind)
{
    switch (kind) {
    case HeightKind::Smooth: return "smooth";
    case HeightKind::Shapes: return "shapes";
    case HeightKind::FineNoise: return "fine-noise";
    case HeightKind::Bumps: return "bumps";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

HeightMap makeHeightMap(HeightKind kind, int width, int height, uint64_t seed)
{
    Random random(seed);
    switch (kind) {
    case HeightKind::Smooth: return smoothNoise(width, height, random, SMOOTH_CELL);
    case HeightKind::Shapes: return sharpShapes(width, height, random);
    case HeightKind::FineNoise: return fineNoise(width, height, random);
    case HeightKind::Bumps: return smoothNoise(width, height, random, BUMP_CELL);
    }
    return {};
}

NormalChannels toNormalChannels(const HeightMap& map)
{
    const int w = map.width, h = map.height;
    Image image;
    imageFromBytes(image, w, h, FORMAT_I8, map.pixels);
    image.toNormalMap(RGB_ORDER, DROP_HEIGHT);
    NormalChannels out{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w) * h)};
    for (size_t i = 0; i < out.x.size(); ++i) {
        // With the height dropped a pixel takes three bytes, X first and Y second; the third is
        // left out.
        out.x[i] = image.pixels[i * 3];
        out.y[i] = image.pixels[i * 3 + 1];
    }
    return out;
}

}  // namespace fixtures
