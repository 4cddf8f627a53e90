// The normal-map derivation from 8-bit, 16-bit or float heights: Sobel at
// a strength of 1 in integers but for the reciprocal square root, other
// strengths, the other slope filters, world units and float heights in
// real numbers.
#include "normals/NormalMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>

#include "image/Image.h"
#include "image/SampleDepth.h"
#include "normals/SlopeKernels.h"
#include "system/HugePages.h"
#include "system/WorkInParts.h"

double fastInvSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    const int32_t guessBits = 0x5F3759DF - (i >> 1);
    float y0;
    std::memcpy(&y0, &guessBits, sizeof y0);
    const double h = 0.5 * double(x);
    double t = double(y0) * double(y0);
    t = t * h;
    t = 1.5 - t;
    return t * double(y0);
}

namespace {

// The normal of a pixel is (dx, dy, FLAT_Z) normalised. Sobel weights of 1,
// 2, 1 over two pixels' distance make dx eight times the height slope, so
// a slope of 32 steps a pixel leans the normal by 45 degrees.
constexpr int FLAT_Z = 256;

// A component c in -1..1 goes out as the byte (c + 1) * 127.5, rounded
// down. k = HALF_RANGE / |normal| carries 13 fractional bits, so the byte of
// a component d (dx, dy or FLAT_Z) is (k * d + HALF_RANGE) >> 13. Flat
// ground gives X and Y 127.
constexpr int FRACTION_BITS = 13;
constexpr int HALF_RANGE = 0xFF000;
static_assert(HALF_RANGE == 255 << (FRACTION_BITS - 1), "127.5 with 13 fractional bits");

// 16-bit heights follow the same rule on v / 257, the scale that maps
// 65535 to 255: a sample 257 * b gives the bytes of the 8-bit height b, and
// a gentle slope keeps the fractions that 8 bits would round away.
constexpr int64_t WIDE_SCALE = 257;

// Float heights: 1.0 is the full range of an integer height (255 or
// 65535), so their sums are 255 times as many 8-bit steps, and a plane of
// v / 65535 gives the normals of the 16-bit plane v within rounding.
constexpr double FLOAT_SCALE = 255;

// Past this a slope leans the normal flat to within a byte; the bound
// keeps the squares within float range and a product finite.
constexpr double MAX_SLOPE = 1099511627776.0;  // 2^40

// The strength, or less where the steeper of a pixel's two slopes would
// pass MAX_SLOPE: both are scaled by the one factor, so the normal keeps its
// direction however strong.
double boundedFactor(double strength, double steeper)
{
    if (steeper == 0.0 || std::fabs(strength) <= MAX_SLOPE / steeper) return strength;
    return std::copysign(MAX_SLOPE / steeper, strength);
}

// A component byte: the steps of the integer rule, with k kept whole or
// with its fraction, the byte floored and kept in 0..255.
unsigned char componentByte(double k, double g)
{
    const double byte = std::floor((k * g + HALF_RANGE) / double(1 << FRACTION_BITS));
    return (unsigned char)std::min(std::max(byte, 0.0), 255.0);
}

// The normal bytes of slopes sx, sy in 8-bit steps, scaled by `strength`
// within MAX_SLOPE. k keeps its fraction here: a strong relief has normals
// near the horizontal, where a whole-number k would be a coarse step.
void writeSlopes(double sx, double sy, double strength, unsigned char* out, int xByte, int zByte)
{
    const double factor = boundedFactor(strength, std::max(std::fabs(sx), std::fabs(sy)));
    const double gx = sx * factor, gy = sy * factor;
    const double squares = gx * gx + gy * gy + FLAT_Z * FLAT_Z;
    const double k = fastInvSqrt(float(squares)) * HALF_RANGE;
    out[xByte] = componentByte(k, gx);
    out[1] = componentByte(k, gy);
    out[zByte] = componentByte(k, FLAT_Z);
}

// The normal bytes of one pixel from its Sobel sums, one rule per depth of
// heights, each with the stored sample it reads, its sums in 8-bit steps
// and the height byte it keeps. Eight-bit heights keep the rule in
// integers; wide ones divide the sums by WIDE_SCALE exactly: the squares in
// real numbers (exact for every sum a 16-bit map can give), the bytes as
// (k * d + 257 * HALF_RANGE) / (257 << 13), never negative.
struct EightBitRule {
    using Stored = uint8_t;
    static double steps(int sum) { return sum; }
    static void write(int dx, int dy, unsigned char* out, int xByte, int zByte)
    {
        const int s = dx * dx + dy * dy + FLAT_Z * FLAT_Z;
        // The approximate root is part of the output: flat ground gets
        // k = 4073 rather than 4080, so Z is 254.
        const int k = int(fastInvSqrt(float(s)) * HALF_RANGE);
        out[xByte] = (unsigned char)((k * dx + HALF_RANGE) >> FRACTION_BITS);
        out[1] = (unsigned char)((k * dy + HALF_RANGE) >> FRACTION_BITS);
        out[zByte] = (unsigned char)((k * FLAT_Z + HALF_RANGE) >> FRACTION_BITS);
    }
    static unsigned char heightByte(int sample) { return (unsigned char)sample; }
};

struct SixteenBitRule {
    using Stored = StoredUint16;
    static double steps(int sum) { return sum / double(WIDE_SCALE); }
    static void write(int dx, int dy, unsigned char* out, int xByte, int zByte)
    {
        const double squares = (double(dx) * dx + double(dy) * dy) / double(WIDE_SCALE * WIDE_SCALE);
        const int k = int(fastInvSqrt(float(squares + FLAT_Z * FLAT_Z)) * HALF_RANGE);
        out[xByte] = component(k, dx);
        out[1] = component(k, dy);
        out[zByte] = (unsigned char)((k * FLAT_Z + HALF_RANGE) >> FRACTION_BITS);
    }
    static unsigned char component(int k, int d)
    {
        return (unsigned char)((int64_t(k) * d + WIDE_SCALE * HALF_RANGE) / (WIDE_SCALE << FRACTION_BITS));
    }
    // The kept height channel is 8 bits, as toGrayScale makes them.
    static unsigned char heightByte(int sample) { return eightBitsOfSixteen(unsigned(sample)); }
};

// Float heights always take the scaled rule below, at any strength: their
// slopes have no bound but MAX_SLOPE, and near it a whole k would be 0.
// Against the 16-bit rule on v / 65535 only k's fraction differs, less
// than one in a byte.
struct FloatRule {
    using Stored = StoredFloat32;
    static double steps(double sum) { return sum * FLOAT_SCALE; }
    // Rounded as eightBitsOfSixteen rounds v / 257, and kept in 0..255.
    static unsigned char heightByte(double sample)
    {
        return (unsigned char)std::floor(std::min(std::max(sample, 0.0), 1.0) * FLOAT_SCALE + 0.5);
    }
};

// Strengths other than 1: the sums scaled in real numbers, then the steps
// of the integer rule with k kept whole-and-fraction and the byte floored
// and kept in 0..255. Wide sums are divided by WIDE_SCALE first, exactly
// for a map of 257 times a byte, so such a map gives the bytes of the
// 8-bit map at every strength.
template <typename DepthRule>
struct ScaledRule {
    using Stored = typename DepthRule::Stored;
    double strength;

    template <typename Sum>
    void write(Sum dx, Sum dy, unsigned char* out, int xByte, int zByte) const
    {
        writeSlopes(DepthRule::steps(dx), DepthRule::steps(dy), strength, out, xByte, zByte);
    }
    template <typename Sum>
    static double steps(Sum sum)
    {
        return DepthRule::steps(sum);
    }
    template <typename Sum>
    static unsigned char heightByte(Sum sample)
    {
        return DepthRule::heightByte(sample);
    }
};

// The Sobel and kernel sums of heights stored as `Stored`: whole numbers
// for integer heights, real numbers for float ones.
template <typename Stored>
using SumOf = std::conditional_t<std::is_same_v<Stored, StoredFloat32>, double, int>;

// Neighbour indices along a row or column of `count`: i - 1 and i + 1
// inside; at the ends the far end for WRAP_EDGES, the end itself for CLAMP_EDGES.
struct EdgeIndices {
    int last, beforeFirst, afterLast;

    EdgeIndices(EdgeMode edges, int count)
        : last(count - 1), beforeFirst(edges == CLAMP_EDGES ? 0 : last), afterLast(edges == CLAMP_EDGES ? last : 0)
    {}
    int before(int i) const { return i == 0 ? beforeFirst : i - 1; }
    int after(int i) const { return i == last ? afterLast : i + 1; }
};

// The index `offset` away from i along a side of `count`, past an edge as
// `edges` says (wrapping as often as a small side needs).
int neighbourIndex(int i, int offset, int count, EdgeMode edges)
{
    const int at = i + offset;
    if (at >= 0 && at < count) return at;
    if (edges == CLAMP_EDGES) return at < 0 ? 0 : count - 1;
    return ((at % count) + count) % count;
}

// Calls emit(pixel, dx, dy, centre) for every pixel of rows [firstRow,
// endRow) of a w x h level, `pixel` counted from the level's first, with
// the Sobel sums of its heights. Wrapped neighbours make a tiling height
// map give a tiling normal map.
template <typename Sample, typename Emit>
void forEachSobelSlope(const Sample* heights, int w, int h, int firstRow, int endRow, const NormalMapSettings& settings,
                       const Emit& emit)
{
    using Sum = SumOf<Sample>;
    const EdgeIndices columns(settings.edges, w), rows(settings.edges, h);
    const bool leftward = settings.x == X_LEFT;
    for (int y = firstRow; y < endRow; ++y) {
        const Sample* P = heights + size_t(rows.before(y)) * w;
        const Sample* C = heights + size_t(y) * w;
        const Sample* N = heights + size_t(rows.after(y)) * w;
        // dx is symmetric in the rows above and below and dy is their
        // difference, so trading them negates Y alone, exactly; columns
        // likewise for X.
        if (settings.green == GREEN_UP) std::swap(P, N);
        size_t pixel = size_t(y) * w;
        for (int x = 0; x < w; ++x, ++pixel) {
            int l = columns.before(x);
            int r = columns.after(x);
            if (leftward) std::swap(l, r);
            // Left minus right, previous row minus next: the normal leans away
            // from higher ground; X grows toward the last column, Y toward the last row.
            const Sum pl = P[l], px = P[x], pr = P[r], nl = N[l], nx = N[x], nr = N[r];
            const Sum dx = (pl + 2 * Sum(C[l]) + nl) - (pr + 2 * Sum(C[r]) + nr);
            const Sum dy = (pl + 2 * px + pr) - (nl + 2 * nx + nr);
            emit(pixel, dx, dy, Sum(C[x]));
        }
    }
}

// The same with any kernel of the table.
template <typename Sample, typename Emit>
void forEachKernelSlope(const SlopeKernel& kernel, const Sample* heights, int w, int h, int firstRow, int endRow,
                        const NormalMapSettings& settings, const Emit& emit)
{
    using Sum = SumOf<Sample>;
    const int taps = kernel.taps(), radius = kernel.radius;
    const Sample* row[MAX_KERNEL_TAPS];
    int column[MAX_KERNEL_TAPS];
    for (int y = firstRow; y < endRow; ++y) {
        for (int j = 0; j < taps; ++j) {
            // Reversed for +Y up, as the rows above and below trade places for Sobel.
            const int offset = settings.green == GREEN_UP ? radius - j : j - radius;
            row[j] = heights + size_t(neighbourIndex(y, offset, h, settings.edges)) * w;
        }
        size_t pixel = size_t(y) * w;
        for (int x = 0; x < w; ++x, ++pixel) {
            for (int k = 0; k < taps; ++k) {
                const int offset = settings.x == X_LEFT ? radius - k : k - radius;
                column[k] = neighbourIndex(x, offset, w, settings.edges);
            }
            Sum dx = 0, dy = 0;
            for (int j = 0; j < taps; ++j) {
                Sum across = 0, along = 0;  // row j smoothed, and differenced, along the row
                for (int k = 0; k < taps; ++k) {
                    const Sum sample = row[j][column[k]];
                    across += kernel.smoothing[k] * sample;
                    along += kernel.difference[k] * sample;
                }
                dx += kernel.smoothing[j] * along;
                dy += kernel.difference[j] * across;
            }
            emit(pixel, dx, dy, Sum(row[radius][x]));
        }
    }
}

// The kernel's sums of rows [firstRow, endRow), as forEachSobelSlope
// gives them; Sobel keeps its own loop, the one nearly every map takes.
template <typename Sample, typename Emit>
void forEachSlope(const Sample* heights, int w, int h, int firstRow, int endRow, const NormalMapSettings& settings,
                  const Emit& emit)
{
    if (settings.filter == SlopeFilter::SOBEL) forEachSobelSlope(heights, w, h, firstRow, endRow, settings, emit);
    else forEachKernelSlope(slopeKernelOf(settings.filter), heights, w, h, firstRow, endRow, settings, emit);
}

// Rows [firstRow, endRow) of one level: w x h heights in, w x h normal
// pixels out (`out` is the level's first pixel).
template <typename Rule, typename Sample>
void deriveRows(const Rule& rule, const Sample* heights, int w, int h, int firstRow, int endRow, unsigned char* out,
                int stride, int xByte, int zByte, HeightChannel heightChannel, const NormalMapSettings& settings)
{
    forEachSlope(heights, w, h, firstRow, endRow, settings, [&](size_t pixel, auto dx, auto dy, auto centre) {
        unsigned char* at = out + pixel * stride;
        rule.write(dx, dy, at, xByte, zByte);
        if (heightChannel == KEEP_HEIGHT) at[3] = Rule::heightByte(centre);
    });
}

// World units: the full range of any depth is FLOAT_SCALE steps of the
// rule (255 in 8 bits, 65535 / 257 in 16, a float 1.0), and tan(lean) is
// SOBEL_GAIN * steps * factor / FLAT_Z, so the factor that makes it the
// rise in world units over the texel size is this. An 8-bit file spanning
// 255 units on texels of 32 gets 1: the rule without world units.
double worldUnitsFactor(const NormalMapSettings& settings, HeightDepth depth)
{
    if (settings.texelSize == 0.0) return 1.0;
    const double range = depth == HeightDepth::FLOAT32 ? 1.0 : settings.heightRange;
    return range / FLOAT_SCALE / settings.texelSize * (double(FLAT_Z) / SOBEL_GAIN);
}

// The factor the sums of `filter` are scaled by: the strength, for the
// other kernels their gain brought to Sobel's, and world units. A product
// past the range of doubles is kept at its end, so flat ground stays flat
// (0 times infinity would be no number).
double slopeFactor(const NormalMapSettings& settings, HeightDepth depth)
{
    const double factor = settings.strength * SOBEL_GAIN / slopeKernelOf(settings.filter).gain() *
                          worldUnitsFactor(settings, depth);
    return std::isfinite(factor) ? factor : std::copysign(std::numeric_limits<double>::max(), factor);
}

// Calls derive(rule, samples) with `DepthRule`, or its scaled form for
// strengths other than 1, the other kernels, world units and float
// heights, and the samples at `pixels`. Sobel at a strength of exactly 1 keeps the integer
// rules, whose bytes are the product's output; anything else goes through
// real numbers.
template <typename DepthRule, typename Derive>
void withRuleOf(const unsigned char* pixels, HeightDepth depth, const NormalMapSettings& settings,
                const Derive& derive)
{
    const auto* samples = reinterpret_cast<const typename DepthRule::Stored*>(pixels);
    if constexpr (std::is_same_v<DepthRule, FloatRule>) {
        derive(ScaledRule<DepthRule>{slopeFactor(settings, depth)}, samples);
    } else {
        if (settings.strength != 1.0 || settings.filter != SlopeFilter::SOBEL || settings.texelSize != 0.0)
            derive(ScaledRule<DepthRule>{slopeFactor(settings, depth)}, samples);
        else derive(DepthRule(), samples);
    }
}

// The same with the rule for heights of `depth`; false, nothing called,
// for NONE.
template <typename Derive>
bool withRule(const unsigned char* pixels, HeightDepth depth, const NormalMapSettings& settings, const Derive& derive)
{
    switch (depth) {
    case HeightDepth::UINT8: withRuleOf<EightBitRule>(pixels, depth, settings, derive); return true;
    case HeightDepth::UINT16: withRuleOf<SixteenBitRule>(pixels, depth, settings, derive); return true;
    case HeightDepth::FLOAT32: withRuleOf<FloatRule>(pixels, depth, settings, derive); return true;
    case HeightDepth::NONE: break;
    }
    return false;
}

// Whether level 0 of `heights` can give rows [firstRow, endRow): heights
// of a depth, the rows inside the picture, usable slope settings, and every
// height they read a finite number (a band in the middle reads the
// kernel's reach around it; one at an edge may read across it, so the
// whole level is checked).
bool derivesRows(const Image& heights, const NormalMapSettings& settings, int firstRow, int endRow)
{
    const HeightDepth depth = heightDepthOf(heights.format);
    if (depth == HeightDepth::NONE || !heights.pixels || heights.width < 1 || heights.height < 1 || firstRow < 0 ||
        endRow > heights.height || !slopeSettingsUsable(settings))
        return false;
    const int reach = slopeKernelOf(settings.filter).radius;
    const bool inside = firstRow - reach >= 0 && endRow + reach <= heights.height;
    const int first = inside ? firstRow - reach : 0, end = inside ? endRow + reach : heights.height;
    const size_t w = size_t(heights.width), sampleBytes = size_t(getBytesPerPixel(heights.format));
    return heightsAreFinite(heights.pixels + size_t(first) * w * sampleBytes, depth, size_t(end - first) * w);
}

// Below this many pixels a level is derived on one thread: starting
// threads would cost more than they save.
constexpr size_t PIXELS_WORTH_THREADS = size_t(1) << 18;

// Runs derive(firstRow, endRow) over bands of rows, side by side on the
// cores for a large level (a band whose thread cannot start is derived on
// this one). Each row's bytes depend only on the heights, so the output is
// the same however the rows are shared out.
template <typename DeriveRows>
void inRowBands(int w, int h, int threads, const DeriveRows& derive)
{
    const int cores = threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = size_t(w) * h < PIXELS_WORTH_THREADS ? 1 : std::min(cores, h);
    runInParts(bands, [&](int band) { derive(int(int64_t(h) * band / bands), int(int64_t(h) * (band + 1) / bands)); });
}

}  // namespace

bool slopeSettingsUsable(const NormalMapSettings& settings)
{
    const auto positiveFinite = [](double v) { return v > 0.0 && std::isfinite(v); };
    return std::isfinite(settings.strength) &&
           (settings.texelSize == 0.0 || (positiveFinite(settings.texelSize) && positiveFinite(settings.heightRange)));
}

bool Image::toNormalMap(ChannelOrder order, HeightChannel heightChannel)
{
    return toNormalMap(order, heightChannel, NormalMapSettings());
}

bool Image::toNormalMap(ChannelOrder order, HeightChannel heightChannel, const NormalMapSettings& settings)
{
    const HeightDepth depth = heightDepthOf(format);
    if (depth == HeightDepth::NONE || !pixels || width < 1 || height < 1 || levelCount < 1) return false;
    if (!slopeSettingsUsable(settings)) return false;
    const int count = getPixelCount(0, levelCount);
    if (count <= 0 || !heightsAreFinite(pixels, depth, size_t(count))) return false;

    const PixelFormat normalFormat = heightChannel == KEEP_HEIGHT ? FORMAT_RGBA8 : FORMAT_RGB8;
    const int size = getMipMappedSize(0, levelCount, normalFormat);
    if (size <= 0) return false;
    auto* normals = static_cast<unsigned char*>(allocateLarge(size_t(size)));
    if (!normals) return false;

    const int stride = getBytesPerPixel(normalFormat);
    const int xByte = order == RGB_ORDER ? 0 : 2, zByte = order == RGB_ORDER ? 2 : 0;
    const int sampleBytes = getBytesPerPixel(format);
    const unsigned char* heights = pixels;
    unsigned char* out = normals;
    for (int level = 0; level < levelCount; ++level) {
        const int w = getWidth(level), h = getHeight(level);
        withRule(heights, depth, settings, [&](const auto& rule, const auto* samples) {
            inRowBands(w, h, settings.threads, [&](int firstRow, int endRow) {
                deriveRows(rule, samples, w, h, firstRow, endRow, out, stride, xByte, zByte, heightChannel, settings);
            });
        });
        heights += size_t(w) * h * sampleBytes;
        out += size_t(w) * h * stride;
    }

    replacePixels(normals);
    format = normalFormat;
    return true;
}

bool deriveNormalRows(const Image& heights, ChannelOrder order, const NormalMapSettings& settings, int firstRow,
                      int endRow, unsigned char* normals)
{
    if (!derivesRows(heights, settings, firstRow, endRow)) return false;
    const int xByte = order == RGB_ORDER ? 0 : 2, zByte = order == RGB_ORDER ? 2 : 0;
    return withRule(heights.pixels, heightDepthOf(heights.format), settings, [&](const auto& rule, const auto* samples) {
        deriveRows(rule, samples, heights.width, heights.height, firstRow, endRow, normals, 3, xByte, zByte,
                   DROP_HEIGHT, settings);
    });
}

bool deriveUnitNormalRows(const Image& heights, const NormalMapSettings& settings, int firstRow, int endRow,
                          float* normals)
{
    if (!derivesRows(heights, settings, firstRow, endRow)) return false;
    const int w = heights.width, h = heights.height;
    const double strength = slopeFactor(settings, heightDepthOf(heights.format));
    // The same rule of steps and bound as the bytes, in full precision.
    return withRule(heights.pixels, heightDepthOf(heights.format), settings, [&](const auto& rule, const auto* samples) {
        using DepthRule = std::decay_t<decltype(rule)>;
        forEachSlope(samples, w, h, firstRow, endRow, settings, [&](size_t pixel, auto dx, auto dy, auto) {
            const double sx = DepthRule::steps(dx), sy = DepthRule::steps(dy);
            const double factor = boundedFactor(strength, std::max(std::fabs(sx), std::fabs(sy)));
            const double gx = sx * factor, gy = sy * factor;
            const double length = std::sqrt(gx * gx + gy * gy + double(FLAT_Z) * FLAT_Z);
            float* out = normals + (pixel - size_t(firstRow) * w) * 3;
            out[0] = float(gx / length);
            out[1] = float(gy / length);
            out[2] = float(FLAT_Z / length);
        });
    });
}
