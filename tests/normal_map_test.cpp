#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

#include "image/BlockDecoding.h"
#include "image/Image.h"
#include "image/Luma.h"
#include "normals/NormalMap.h"
#include "normals/NormalMapInRows.h"
#include "normals/SlopeKernels.h"
#include "testsupport/ImageFromBytes.h"

// The settings by name in a failure's trace. Beside the enums, where the
// trace's output operator looks for them.
std::ostream& operator<<(std::ostream& out, EdgeMode edges) { return out << (edges == CLAMP_EDGES ? "clamp" : "wrap"); }
std::ostream& operator<<(std::ostream& out, GreenDirection green) { return out << (green == GREEN_UP ? "up" : "down"); }
std::ostream& operator<<(std::ostream& out, SlopeFilter filter) { return out << slopeKernelOf(filter).name; }
std::ostream& operator<<(std::ostream& out, XDirection x) { return out << (x == X_LEFT ? "left" : "right"); }

namespace {

using Bytes = std::vector<unsigned char>;

Bytes normalMapOf(int w, int h, const Bytes& heights, ChannelOrder order = RGB_ORDER,
                  HeightChannel heightChannel = DROP_HEIGHT)
{
    Image image;
    imageFromBytes(image, w, h, FORMAT_I8, heights);
    EXPECT_TRUE(image.toNormalMap(order, heightChannel));
    EXPECT_EQ(image.format, heightChannel == KEEP_HEIGHT ? FORMAT_RGBA8 : FORMAT_RGB8);
    return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount));
}

TEST(FastInvSqrt, OneNewtonStepFromTheBitGuess)
{
    // 65536 is the flat-area case: 1/256 approximately, giving k = 4073.
    EXPECT_EQ(int(fastInvSqrt(65536.0f) * 1044480.0), 4073);
    for (float x : {1.0f, 2.0f, 65536.0f, 2146336.0f}) EXPECT_NEAR(fastInvSqrt(x) * std::sqrt(x), 1.0, 0.002) << x;
}

TEST(ToNormalMap, WorkedExamples)
{
    // Flat: (127, 127, 254) everywhere.
    EXPECT_EQ(normalMapOf(2, 1, {9, 9}), Bytes({127, 127, 254, 127, 127, 254}));

    // Columns 255, 255, 0, 0: X 3, 251, 251, 3 (the edges see each other), Y 127, Z 158.
    const Bytes columns = {255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0};
    const Bytes normals = normalMapOf(4, 3, columns);
    const int expectedX[4] = {3, 251, 251, 3};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = &normals[size_t(y * 4 + x) * 3];
            EXPECT_EQ(p[0], expectedX[x]);
            EXPECT_EQ(p[1], 127);
            EXPECT_EQ(p[2], 158);
        }

    // Rows 255 then 0 in a 1x4 map: dy = +/-1020 with dx = 0; one or two columns keep X at 127.
    const Bytes rows = normalMapOf(1, 4, {255, 255, 0, 0});
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 3), Bytes({127, 3, 158}));
    EXPECT_EQ(Bytes(rows.begin() + 3, rows.begin() + 6), Bytes({127, 251, 158}));
}

TEST(ToNormalMap, SteepestDiagonalAndChannelOrder)
{
    // Heights giving dx = dy = 765 at pixel (1, 1) of a 3x3 map.
    const Bytes heights = {255, 255, 0, 255, 128, 0, 0, 0, 0};
    const Bytes rgb = normalMapOf(3, 3, heights);
    EXPECT_EQ(Bytes(rgb.begin() + 12, rgb.begin() + 15), Bytes({215, 215, 156}));

    const Bytes bgr = normalMapOf(3, 3, heights, BGR_ORDER);
    EXPECT_EQ(Bytes(bgr.begin() + 12, bgr.begin() + 15), Bytes({156, 215, 215}));

    const Bytes withHeight = normalMapOf(3, 3, heights, RGB_ORDER, KEEP_HEIGHT);
    EXPECT_EQ(Bytes(withHeight.begin() + 16, withHeight.begin() + 20), Bytes({215, 215, 156, 128}));
}

TEST(ToNormalMap, EachLevelWrapsWithinItself)
{
    Image image;
    // 2x2 level 0 with a step, then a 1x1 level.
    imageFromBytes(image, 2, 2, FORMAT_I8, {0, 255, 0, 255, 77}, WITH_MIP_LEVELS);
    ASSERT_EQ(image.levelCount, 2);
    ASSERT_TRUE(image.toNormalMap(RGB_ORDER, DROP_HEIGHT));
    EXPECT_EQ(levelBytes(image, 1), Bytes({127, 127, 254}));
    EXPECT_EQ(levelBytes(image, 0)[0], 127);  // a two-pixel-wide level: left and right are the same column
}

TEST(ToNormalMap, RefusesAnythingButGrey)
{
    Image image;
    imageFromBytes(image, 1, 1, FORMAT_RGB8, {1, 2, 3});
    EXPECT_FALSE(image.toNormalMap(RGB_ORDER, DROP_HEIGHT));
    EXPECT_EQ(image.format, FORMAT_RGB8);
    EXPECT_EQ(levelBytes(image, 0), Bytes({1, 2, 3}));
}

// 16-bit heights as the little-endian bytes of FORMAT_I16.
Bytes wideBytes(const std::vector<uint16_t>& samples)
{
    Bytes bytes;
    for (uint16_t v : samples) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    return bytes;
}

TEST(ToNormalMap, SixteenBitHeightsOf257TimesAByteGiveTheEightBitBytes)
{
    // Random maps (every slope up to the steepest) and the extremes, with
    // levels, in both channel orders and with the height kept.
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (const int side : {1, 2, 5, 16}) {
        Bytes eight;
        for (int i = 0; i < side * (side + 2); ++i) eight.push_back(uint8_t(next() >> 24));
        if (side == 16)
            std::fill(eight.begin(), eight.begin() + 8, 255), std::fill(eight.begin() + 8, eight.begin() + 24, 0);
        std::vector<uint16_t> wide(eight.begin(), eight.end());
        for (uint16_t& v : wide) v = uint16_t(v * 257);
        for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            for (const HeightChannel heightChannel : {DROP_HEIGHT, KEEP_HEIGHT}) {
                Image narrow, wideImage;
                imageFromBytes(narrow, side, side, FORMAT_I8, eight, WITH_MIP_LEVELS);
                imageFromBytes(wideImage, side, side, FORMAT_I16, wideBytes(wide), WITH_MIP_LEVELS);
                ASSERT_TRUE(narrow.toNormalMap(order, heightChannel));
                ASSERT_TRUE(wideImage.toNormalMap(order, heightChannel));
                EXPECT_EQ(wideImage.format, narrow.format);
                EXPECT_EQ(wideImage.levelCount, narrow.levelCount);
                const int size = narrow.getMipMappedSize(0, narrow.levelCount);
                EXPECT_EQ(Bytes(wideImage.pixels, wideImage.pixels + size), Bytes(narrow.pixels, narrow.pixels + size))
                    << side << "x" << side << (order == RGB_ORDER ? " RGB" : " BGR")
                    << (heightChannel == KEEP_HEIGHT ? " with height" : "");
            }
        }
    }
}

// Share of horizontally neighbouring X bytes, away from the wrapped edges,
// that differ by 2 or more: the contour rings of a terraced normal map.
double xJumps(const Bytes& normals, int w, int h)
{
    int jumps = 0, pairs = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 2; ++x, ++pairs)
            jumps += std::abs(normals[(size_t(y) * w + x + 1) * 3] - normals[(size_t(y) * w + x) * 3]) >= 2;
    return double(jumps) / pairs;
}

TEST(ToNormalMap, GentleSixteenBitSlopeHasNoTerraces)
{
    // A slope of about 0.35 eight-bit steps a pixel that steepens and ripples
    // along x and bends along y, in 16-bit samples.
    const int w = 256, h = 64;
    std::vector<double> heights(size_t(w) * h);
    std::vector<uint16_t> wide(heights.size());
    Bytes eight(heights.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double v =
                257.0 * (0.25 * x + 0.0004 * x * x + 0.002 * (y - 32) * (y - 32) + 1.5 * std::sin(x / 3.0));
            const size_t i = size_t(y) * w + x;
            wide[i] = uint16_t(std::lround(v));
            heights[i] = wide[i] / 257.0;
            eight[i] = uint8_t(wide[i] >> 8);
        }
    }
    // The reference: the same Sobel rule on the samples in real numbers, an
    // exact square root, each component c written as floor((c + 1) * 127.5).
    Bytes reference(heights.size() * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto at = [&](int dx, int dy) { return heights[size_t((y + dy + h) % h) * w + (x + dx + w) % w]; };
            const double gx = (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1)) - (at(1, -1) + 2 * at(1, 0) + at(1, 1));
            const double gy = (at(-1, -1) + 2 * at(0, -1) + at(1, -1)) - (at(-1, 1) + 2 * at(0, 1) + at(1, 1));
            const double length = std::sqrt(gx * gx + gy * gy + 256.0 * 256.0);
            reference[(size_t(y) * w + x) * 3] = uint8_t(std::floor((gx / length + 1) * 127.5));
        }
    }
    Image image;
    imageFromBytes(image, w, h, FORMAT_I16, wideBytes(wide));
    ASSERT_TRUE(image.toNormalMap(RGB_ORDER, DROP_HEIGHT));
    const Bytes ours(image.pixels, image.pixels + heights.size() * 3);

    // Away from the wrapped edges, each X byte is the reference's or next to it
    // (the approximate root), and neighbours jump as often.
    int farthest = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            farthest = std::max(farthest, std::abs(ours[i] - reference[i]));
        }
    EXPECT_LE(farthest, 1);
    const double referenceJumps = xJumps(reference, w, h);
    EXPECT_NEAR(xJumps(ours, w, h), referenceJumps, 0.01);
    // The same map cut to 8 bits is what the 16-bit rule is there to avoid.
    EXPECT_GT(xJumps(normalMapOf(w, h, eight), w, h), referenceJumps + 0.2);
}

// Normal bytes of every level of a map of FORMAT_I8 or FORMAT_I16 (little-endian) heights.
Bytes normalsWith(const NormalMapSettings& settings, int w, int h, PixelFormat format, const Bytes& heights,
                  HeightChannel heightChannel = DROP_HEIGHT, Levels levels = LEVEL_ZERO_ONLY)
{
    Image image;
    imageFromBytes(image, w, h, format, heights, levels);
    EXPECT_TRUE(image.toNormalMap(RGB_ORDER, heightChannel, settings));
    return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount));
}

// Random samples below `limit`, as the bytes of `format`.
Bytes randomHeights(uint32_t seed, size_t count, PixelFormat format, uint32_t limit)
{
    std::vector<uint16_t> samples(count);
    for (uint16_t& v : samples) v = uint16_t((seed = seed * 1664525u + 1013904223u) >> 8) % limit;
    return format == FORMAT_I16 ? wideBytes(samples) : Bytes(samples.begin(), samples.end());
}

// Each sample of 8- or 16-bit heights through `f`.
template <typename F>
Bytes mapSamples(const Bytes& heights, PixelFormat format, F f)
{
    if (format == FORMAT_I8) {
        Bytes out(heights);
        for (unsigned char& v : out) v = (unsigned char)f(v);
        return out;
    }
    std::vector<uint16_t> samples(heights.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(f(heights[2 * i] | heights[2 * i + 1] << 8));
    return wideBytes(samples);
}

// 16-bit samples 257 * b of 8-bit heights b, as bytes.
Bytes wideOf257(const Bytes& eight)
{
    std::vector<uint16_t> samples(eight.begin(), eight.end());
    for (uint16_t& v : samples) v = uint16_t(v * 257);
    return wideBytes(samples);
}

// The rows of a map in reverse order.
Bytes mirrorRows(const Bytes& heights, int rowBytes)
{
    Bytes out;
    for (size_t row = heights.size(); row > 0; row -= size_t(rowBytes))
        out.insert(out.end(), heights.begin() + long(row - size_t(rowBytes)), heights.begin() + long(row));
    return out;
}

const NormalMapSettings CLAMPED{CLAMP_EDGES, GREEN_DOWN, 1.0};

// Heights 10 x + 3 y: a 4 x 3 ramp that does not tile, steeper along x.
const Bytes RAMP = {0, 10, 20, 30, 3, 13, 23, 33, 6, 16, 26, 36};

uint64_t fnv1a(const Bytes& bytes)
{
    uint64_t hash = 14695981039346656037u;
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211u;
    return hash;
}

TEST(NormalMapSettings, DefaultsGiveTheBytesOfTheTwoArgumentCall)
{
    // The hashes are of the bytes this 33 x 17 map with levels gave before
    // there were settings.
    const int w = 33, h = 17;
    const struct {
        PixelFormat format;
        HeightChannel heightChannel;
        uint64_t hash;
    } cases[] = {
        {FORMAT_I8, DROP_HEIGHT, 0xd6ea6f0e4841c033},
        {FORMAT_I8, KEEP_HEIGHT, 0x31ad52f16a36bf7d},
        {FORMAT_I16, DROP_HEIGHT, 0x01f72763e82e4c58},
        {FORMAT_I16, KEEP_HEIGHT, 0xbc2dc6c81e1a2a57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << (c.heightChannel == KEEP_HEIGHT ? " with height" : ""));
        const Bytes heights = randomHeights(99, size_t(w) * h, c.format, c.format == FORMAT_I16 ? 65536 : 256);
        Image image;
        imageFromBytes(image, w, h, c.format, heights, WITH_MIP_LEVELS);
        ASSERT_TRUE(image.toNormalMap(RGB_ORDER, c.heightChannel));
        const Bytes twoArguments(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount));
        EXPECT_EQ(fnv1a(twoArguments), c.hash);
        EXPECT_EQ(normalsWith(NormalMapSettings(), w, h, c.format, heights, c.heightChannel, WITH_MIP_LEVELS),
                  twoArguments);
        EXPECT_EQ(normalsWith({WRAP_EDGES, GREEN_DOWN, 1.0}, w, h, c.format, heights, c.heightChannel, WITH_MIP_LEVELS),
                  twoArguments);
    }
}

TEST(NormalMapSettings, ClampedEdgesRepeatTheEdgePixel)
{
    // Clamped, the edge sums span one pixel instead of two: dx -40 at the
    // side columns and -80 inside, dy -12 on the top and bottom rows and -24
    // on the middle one. Wrapped, the sides see each other: dx +80.
    const Bytes clamped = normalsWith(CLAMPED, 4, 3, FORMAT_I8, RAMP);
    const Bytes wrapped = normalsWith(NormalMapSettings(), 4, 3, FORMAT_I8, RAMP);
    const struct {
        int x, y;
        Bytes normal;
    } cases[] = {
        {0, 0, {107, 121, 253}},                          // dx -40, dy -12
        {1, 0, {89, 121, 249}},                           // dx -80, dy -12
        {0, 1, {107, 115, 252}},                          // dx -40, dy -24
        {3, 1, {107, 115, 252}}, {1, 1, {89, 116, 248}},  // dx -80, dy -24: inside, as wrapped
        {2, 1, {89, 116, 248}},
    };
    for (const auto& c : cases) {
        const size_t i = size_t(c.y * 4 + c.x) * 3;
        EXPECT_EQ(Bytes(clamped.begin() + long(i), clamped.begin() + long(i + 3)), c.normal) << c.x << ", " << c.y;
    }
    EXPECT_EQ(Bytes(wrapped.begin() + 15, wrapped.begin() + 21), Bytes(clamped.begin() + 15, clamped.begin() + 21));
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 3), Bytes({165, 133, 249}));  // the wall: dx 80, dy 12

    // Each level clamps within itself: the 2x2 step is a slope at both columns.
    const Bytes levels = normalsWith(CLAMPED, 2, 2, FORMAT_I8, {0, 255, 0, 255, 77}, DROP_HEIGHT, WITH_MIP_LEVELS);
    EXPECT_EQ(levels, Bytes({3, 127, 158, 3, 127, 158, 3, 127, 158, 3, 127, 158, 127, 127, 254}));
}

TEST(NormalMapSettings, GreenUpIsTheMirroredMapWithGreenDown)
{
    // Y up at (x, y) is Y down of the row-mirrored map at (x, h - 1 - y),
    // X and Z as well; on the map itself only Y changes.
    const int w = 6, h = 5;
    for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
        const int sampleBytes = format == FORMAT_I16 ? 2 : 1;
        const Bytes heights = randomHeights(7, size_t(w) * h, format, format == FORMAT_I16 ? 65536 : 256);
        const Bytes mirrored = mirrorRows(heights, w * sampleBytes);
        for (const EdgeMode edges : {WRAP_EDGES, CLAMP_EDGES})
            for (const double strength : {1.0, 2.5}) {
                SCOPED_TRACE(testing::Message() << format << " edges " << edges << " strength " << strength);
                const Bytes up = normalsWith({edges, GREEN_UP, strength}, w, h, format, heights);
                const Bytes down = normalsWith({edges, GREEN_DOWN, strength}, w, h, format, heights);
                const Bytes mirroredDown = normalsWith({edges, GREEN_DOWN, strength}, w, h, format, mirrored);
                EXPECT_EQ(up, mirrorRows(mirroredDown, w * 3));
                bool yDiffers = false;
                for (size_t i = 0; i < up.size(); i += 3) {
                    EXPECT_EQ(up[i], down[i]);
                    EXPECT_EQ(up[i + 2], down[i + 2]);
                    yDiffers |= up[i + 1] != down[i + 1];
                }
                EXPECT_TRUE(yDiffers);
            }
    }
    // Worked bytes: rows 255, 255, 0, 0 wrapped give Y 251 at the first
    // row (3 down); the clamped ramp's inner pixel has dy +24 (116 down).
    EXPECT_EQ(normalsWith({WRAP_EDGES, GREEN_UP, 1.0}, 1, 4, FORMAT_I8, {255, 255, 0, 0})[1], 251);
    const Bytes ramp = normalsWith({CLAMP_EDGES, GREEN_UP, 1.0}, 4, 3, FORMAT_I8, RAMP);
    EXPECT_EQ(Bytes(ramp.begin() + 15, ramp.begin() + 18), Bytes({89, 138, 248}));
}

TEST(NormalMapSettings, StrengthScalesTheSums)
{
    // Scaling the sums by a power of two or -1 is exact, so these match the
    // integer rule on heights scaled the same way, but for the fraction k
    // keeps in real numbers: never more than one step apart.
    const int w = 6, h = 5;
    const struct {
        const char* what;
        double strength;
        int (*scaled)(int v, int top);     // the heights given the strength
        int (*reference)(int v, int top);  // the heights of the integer rule
    } cases[] = {
        {"doubled", 2.0, [](int v, int) { return v; }, [](int v, int) { return 2 * v; }},
        {"halved", 0.5, [](int v, int) { return 2 * v; }, [](int v, int) { return v; }},
        {"inverted", -1.0, [](int v, int) { return v; }, [](int v, int top) { return top - v; }},
        {"flat", 0.0, [](int v, int) { return v; }, [](int, int) { return 0; }},
    };
    for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
        const int top = format == FORMAT_I16 ? 65535 : 255;
        const Bytes heights = randomHeights(3, size_t(w) * h, format, uint32_t(top + 1) / 2);
        for (const auto& c : cases)
            for (const EdgeMode edges : {WRAP_EDGES, CLAMP_EDGES}) {
                SCOPED_TRACE(testing::Message() << c.what << " " << format << " edges " << edges);
                const auto scaled = [&](int v) { return c.scaled(v, top); };
                const auto reference = [&](int v) { return c.reference(v, top); };
                const Bytes got =
                    normalsWith({edges, GREEN_DOWN, c.strength}, w, h, format, mapSamples(heights, format, scaled));
                const Bytes expected =
                    normalsWith({edges, GREEN_DOWN, 1.0}, w, h, format, mapSamples(heights, format, reference));
                ASSERT_EQ(got.size(), expected.size());
                for (size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - expected[i]), 1) << i;
            }
    }

    // Strength leaves the kept height alone: 16-bit samples round to 8 bits
    // as they do at strength 1.
    const Bytes wide = randomHeights(5, size_t(w) * h, FORMAT_I16, 65536);
    const Bytes plain = normalsWith(CLAMPED, w, h, FORMAT_I16, wide, KEEP_HEIGHT);
    const Bytes strong = normalsWith({CLAMP_EDGES, GREEN_DOWN, 2.5}, w, h, FORMAT_I16, wide, KEEP_HEIGHT);
    for (size_t i = 3; i < plain.size(); i += 4) EXPECT_EQ(strong[i], plain[i]) << i;

    // Worked bytes at the clamped ramp's (0, 1), sums dx -40, dy -24, and (1, 1), sums -80, -24.
    const struct {
        double strength;
        size_t pixel;
        Bytes normal;
    } worked[] = {
        {2.0, 5, {60, 107, 234}},
        {3.7, 5, {33, 99, 208}},
        {-0.5, 4, {137, 133, 254}},
        {0.0, 5, {127, 127, 254}},
    };
    for (const auto& c : worked) {
        const Bytes normals = normalsWith({CLAMP_EDGES, GREEN_DOWN, c.strength}, 4, 3, FORMAT_I8, RAMP);
        EXPECT_EQ(Bytes(normals.begin() + long(c.pixel * 3), normals.begin() + long(c.pixel * 3 + 3)), c.normal)
            << c.strength;
    }
}

TEST(NormalMapSettings, HugeStrengthsStayInRange)
{
    // A sum past every scale leans the normal flat down: Z 127, never below.
    for (const double strength : {1e6, -1e300, std::numeric_limits<double>::max()})
        for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
            const Bytes heights = format == FORMAT_I16 ? wideOf257(RAMP) : RAMP;
            const Bytes normals = normalsWith({CLAMP_EDGES, GREEN_DOWN, strength}, 4, 3, format, heights);
            for (size_t i = 2; i < normals.size(); i += 3) EXPECT_EQ(normals[i], 127) << strength << " " << i;
        }
}

TEST(NormalMapSettings, FlatGroundStaysFlatWhereTheScaledStrengthPassesTheDoubles)
{
    // Prewitt's gain brought to Sobel's, or a tiny texel, takes a finite
    // strength past the largest double: flat ground must not become 0 times
    // infinity, which leaned it to the corner.
    NormalMapSettings prewitt{WRAP_EDGES, GREEN_DOWN, std::numeric_limits<double>::max(), SlopeFilter::PREWITT};
    NormalMapSettings tinyTexels{WRAP_EDGES, GREEN_DOWN, 1e300};
    tinyTexels.texelSize = 1e-300;
    tinyTexels.heightRange = 1e300;
    for (const NormalMapSettings& settings : {prewitt, tinyTexels})
        for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
            const Bytes normals = normalsWith(settings, 2, 2, format, Bytes(format == FORMAT_I16 ? 8 : 4, 100));
            EXPECT_EQ(normals, Bytes({127, 127, 254, 127, 127, 254, 127, 127, 254, 127, 127, 254})) << format;
        }
}

TEST(NormalMapSettings, StrengthThatIsNotFiniteIsRefused)
{
    for (const double strength : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Image image;
        imageFromBytes(image, 4, 3, FORMAT_I8, RAMP);
        const unsigned char* before = image.pixels;
        EXPECT_FALSE(image.toNormalMap(RGB_ORDER, DROP_HEIGHT, {CLAMP_EDGES, GREEN_UP, strength}));
        EXPECT_EQ(image.format, FORMAT_I8);
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(levelBytes(image, 0), RAMP);
    }
}

TEST(NormalMapSettings, SixteenBitHeightsOf257TimesAByteFollowEverySetting)
{
    // Strengths of powers of two keep the real path exact too.
    const int w = 5, h = 4;
    const Bytes eight = randomHeights(11, size_t(w) * h, FORMAT_I8, 256);
    const NormalMapSettings cases[] = {
        {CLAMP_EDGES, GREEN_DOWN, 1.0},
        {WRAP_EDGES, GREEN_UP, 1.0},
        {CLAMP_EDGES, GREEN_UP, 2.0},
        {WRAP_EDGES, GREEN_DOWN, -0.5},
    };
    for (const NormalMapSettings& settings : cases) {
        SCOPED_TRACE(testing::Message() << settings.edges << " " << settings.green << " " << settings.strength);
        EXPECT_EQ(normalsWith(settings, w, h, FORMAT_I16, wideOf257(eight), KEEP_HEIGHT, WITH_MIP_LEVELS),
                  normalsWith(settings, w, h, FORMAT_I8, eight, KEEP_HEIGHT, WITH_MIP_LEVELS));
    }
}

TEST(NormalMapSettings, SixteenBitHeightsOf257TimesAByteGiveTheEightBitBytesAtEveryStrength)
{
    // From the smallest to the largest finite strength: the wide sums are
    // 257 times the narrow ones, so no bound may be reached sooner by them.
    const int w = 5, h = 4;
    const Bytes eight = randomHeights(23, size_t(w) * h, FORMAT_I8, 256);
    const double strengths[] = {std::numeric_limits<double>::denorm_min(),
                                1e-300,
                                1e-9,
                                1.0 / 3.0,
                                2.5,
                                -7.77,
                                1e4,
                                1e8,
                                -1e8,
                                1e12,
                                1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest()};
    for (const double strength : strengths)
        for (const EdgeMode edges : {CLAMP_EDGES, WRAP_EDGES}) {
            SCOPED_TRACE(testing::Message() << edges << " strength " << strength);
            const NormalMapSettings settings{edges, GREEN_DOWN, strength};
            EXPECT_EQ(normalsWith(settings, w, h, FORMAT_I16, wideOf257(eight)),
                      normalsWith(settings, w, h, FORMAT_I8, eight));
        }
}

TEST(NormalMapSettings, HugeStrengthsKeepTheSlopesDirection)
{
    // Heights 2a x + a y and a x + a y: at the centre the sums lean the
    // normal along (-2, -1) and (-1, -1), which a strong enough relief lays
    // flat: X and Y are those directions' bytes, Z is 127.
    const int side = 5, a = 20;
    struct Slope {
        int alongX, alongY;
        Bytes centre;  // floor((c + 1) * 127.5) of the unit direction, Z flat
    };
    const Slope slopes[] = {
        {2, 1, {13, 70, 127}},  // -2 / sqrt 5, -1 / sqrt 5
        {1, 1, {37, 37, 127}},  // -1 / sqrt 2 both
    };
    for (const Slope& slope : slopes) {
        Bytes heights;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                heights.push_back((unsigned char)(a * (slope.alongX * x + slope.alongY * y)));
        for (const double strength : {1e6, 1e8, 1e12, 1e300, std::numeric_limits<double>::max()})
            for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
                SCOPED_TRACE(testing::Message() << slope.alongX << ":" << slope.alongY << " strength " << strength
                                                << " format " << format);
                const Bytes normals = normalsWith({CLAMP_EDGES, GREEN_DOWN, strength}, side, side, format,
                                                  format == FORMAT_I16 ? wideOf257(heights) : heights);
                const size_t centre = size_t(side * 2 + 2) * 3;
                EXPECT_EQ(Bytes(normals.begin() + long(centre), normals.begin() + long(centre + 3)), slope.centre);
            }
    }
}

TEST(ToGrayScale, WeightsAndChannelOrder)
{
    struct Case {
        Bytes rgb;
        unsigned char grey;
    } cases[] = {{{255, 255, 255}, 255}, {{255, 0, 0}, 77}, {{0, 255, 0}, 150}, {{0, 0, 255}, 28}, {{0, 0, 0}, 0}};
    for (const Case& c : cases) {
        Image rgb;
        imageFromBytes(rgb, 1, 1, FORMAT_RGB8, c.rgb);
        ASSERT_TRUE(rgb.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
        EXPECT_EQ(rgb.format, FORMAT_I8);
        EXPECT_EQ(rgb.pixels[0], c.grey);

        Image bgra;  // the same colour stored B, G, R, A
        imageFromBytes(bgra, 1, 1, FORMAT_RGBA8, {c.rgb[2], c.rgb[1], c.rgb[0], 9});
        ASSERT_TRUE(bgra.toGrayScale(BGR_ORDER, KEEP_BUFFER_SIZE));
        EXPECT_EQ(bgra.pixels[0], c.grey);
    }
}

TEST(ToGrayScale, ConvertsEveryLevelAndRefusesOtherFormats)
{
    Image image;
    imageFromBytes(image, 2, 1, FORMAT_RGB8, {255, 0, 0, 0, 0, 255}, WITH_MIP_LEVELS);
    image.pixels[6] = 0, image.pixels[7] = 255, image.pixels[8] = 0;  // level 1
    ASSERT_TRUE(image.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 3), Bytes({77, 28, 150}));

    for (PixelFormat format : {FORMAT_I8, FORMAT_RGB16, FORMAT_RGBA16, FORMAT_RGBA32F}) {
        Image other;
        imageFromBytes(other, 4, 4, format, Bytes());
        EXPECT_FALSE(other.toGrayScale(RGB_ORDER, SHRINK_BUFFER)) << format;
        EXPECT_EQ(other.format, format);
    }
}

// Every other format a reader makes becomes grey by the same weights:
// 16-bit grey scaled to 8 bits, 5-6-5 widened, blocks decoded first.
TEST(ToGrayScale, SixteenBitGreyPackedPixelsAndBlocks)
{
    const struct {
        const char* what;
        PixelFormat format;
        int width;
        Bytes pixels;
        Bytes grey;
    } cases[] = {
        {"16-bit grey: v * 257 gives v", FORMAT_I16, 4, {0, 0, 0x64, 0x64, 0xff, 0xff, 0xff, 0x7f}, {0, 100, 255, 127}},
        {"5-6-5 red, green, blue", FORMAT_RGB565, 3, {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00}, {77, 150, 28}},
        // One block of one colour (both end points), every index 0.
        {"DXT1 red", FORMAT_DXT1, 4, {0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0}, Bytes(16, 77)},
        {"DXT5 blue", FORMAT_DXT5, 4, {255, 255, 0, 0, 0, 0, 0, 0, 0x1f, 0x00, 0x1f, 0x00, 0, 0, 0, 0}, Bytes(16, 28)},
        // First half red 200, second half green 100.
        {"ATI2", FORMAT_ATI2, 4, {200, 200, 0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0}, Bytes(16, 119)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        imageFromBytes(image, c.width, int(c.grey.size()) / c.width, c.format, c.pixels);
        ASSERT_TRUE(image.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
        EXPECT_EQ(image.format, FORMAT_I8);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + c.grey.size()), c.grey);
    }
}

// Blocks are greyed a row of blocks at a time: every level of a chain with
// sides that are not multiples of 4 gives the grey of decoding it whole.
TEST(ToGrayScale, BlockLevelsOfSeveralRowsMatchDecodingThemWhole)
{
    const struct {
        PixelFormat format;
        BlockKind kind;
    } kinds[] = {{FORMAT_DXT1, BlockKind::BC1}, {FORMAT_DXT5, BlockKind::BC3}, {FORMAT_ATI2, BlockKind::BC5_UNSIGNED}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.format);
        Image image;
        image.width = 13;
        image.height = 10;
        image.format = k.format;
        image.levelCount = image.getMipLevelCount();  // 13 x 10 down to 1 x 1
        ASSERT_TRUE(image.allocatePixels(WITH_MIP_LEVELS));
        const int bytes = image.getMipMappedSize(0, image.levelCount);
        for (int i = 0; i < bytes; ++i) image.pixels[i] = uint8_t(i * 37 + (i >> 3) * 11);

        Bytes expected;
        for (int level = 0; level < image.levelCount; ++level) {
            const int w = image.getWidth(level), h = image.getHeight(level);
            Bytes rgba(size_t(w) * h * 4);
            ASSERT_TRUE(decodeBlockLevel(k.kind, image.getPixels(level), size_t(image.getMipMappedSize(level, 1)), w, h,
                                         rgba.data(), rgba.size()));
            for (size_t i = 0; i < rgba.size(); i += 4) expected.push_back(greyOf(rgba[i], rgba[i + 1], rgba[i + 2]));
        }
        ASSERT_TRUE(image.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
        EXPECT_EQ(Bytes(image.pixels, image.pixels + expected.size()), expected);
    }
}

}  // namespace

namespace {

// A tile repeated across and down, as the bytes of `format`.
Bytes tiled(const Bytes& tile, int tileW, int tileH, int across, int down, size_t bytesPerPixel)
{
    Bytes out;
    for (int y = 0; y < tileH * down; ++y)
        for (int x = 0; x < across; ++x) {
            const auto row = tile.begin() + long(size_t(y % tileH) * tileW * bytesPerPixel);
            out.insert(out.end(), row, row + long(size_t(tileW) * bytesPerPixel));
        }
    return out;
}

}  // namespace

// A level large enough to be derived in bands of rows side by side: a
// tiling of one tile with wrapped edges gives the tiling of the tile's
// normal map, whatever rows each band holds.
TEST(NormalMapSettings, LargeLevelsInBandsEqualTheTiledTile)
{
    const int tileW = 64, tileH = 36, across = 12, down = 29;  // 768 x 1044, above the band threshold
    for (const PixelFormat format : {FORMAT_I8, FORMAT_I16})
        for (const double strength : {1.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << format << " strength " << strength);
            const size_t sampleBytes = format == FORMAT_I16 ? 2 : 1;
            const Bytes tile = randomHeights(11, size_t(tileW) * tileH, format, format == FORMAT_I16 ? 65536 : 256);
            const NormalMapSettings settings{WRAP_EDGES, GREEN_UP, strength};
            const Bytes tileNormals = normalsWith(settings, tileW, tileH, format, tile);
            const Bytes large = normalsWith(settings, tileW * across, tileH * down, format,
                                            tiled(tile, tileW, tileH, across, down, sampleBytes));
            EXPECT_TRUE(large == tiled(tileNormals, tileW, tileH, across, down, 3));
        }
}

namespace {

// Plays a reader that decodes row by row: the record starts out holding
// nothing of the picture, and each row is written just before it is told.
// With `pauseAfter`, the reader stalls there a while, so a helper that read
// a row not yet told would read the stand-in bytes.
void readRowByRow(Image& image, const Bytes& heights, PixelFormat format, int w, int h, DecodedRows& rows,
                  int stopAfter = -1, int pauseAfter = -1)
{
    imageFromBytes(image, w, h, format, Bytes(heights.size(), 0xA5));
    const size_t rowBytes = heights.size() / size_t(h);
    for (int y = 0; y < h && y != stopAfter; ++y) {
        if (y == pauseAfter) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::copy_n(heights.begin() + long(rowBytes * y), rowBytes, image.pixels + rowBytes * y);
        rows.ready(image, y + 1);
    }
}

// Heights a * x + b * y, as the bytes of `format`.
Bytes evenSlope(int w, int h, int a, int b, PixelFormat format)
{
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) samples.push_back(uint16_t(a * x + b * y));
    return format == FORMAT_I16 ? wideBytes(samples) : Bytes(samples.begin(), samples.end());
}

TEST(SlopeFilters, AnEvenSlopeGivesEveryFilterSobelsNormal)
{
    const int w = 12, h = 11, border = MAX_KERNEL_RADIUS;  // past the border clamped edges bend the slope
    const struct {
        PixelFormat format;
        int a, b;
    } slopes[] = {{FORMAT_I8, 3, 5}, {FORMAT_I8, 9, -2}, {FORMAT_I16, 700, 1100}, {FORMAT_I16, 3001, 17}};
    for (const auto& slope : slopes)
        for (const double strength : {1.0, 0.3, 2.5, -4.0, 60.0}) {
            const Bytes heights = evenSlope(w, h, slope.a, slope.b, slope.format);
            // Negative slopes wrap below zero; start them high.
            const Bytes raised =
                slope.b < 0 ? mapSamples(heights, slope.format, [](int v) { return v + 30; }) : heights;
            NormalMapSettings settings{CLAMP_EDGES, GREEN_DOWN, strength};
            const Bytes sobel = normalsWith(settings, w, h, slope.format, raised);
            for (const SlopeKernel& kernel : SLOPE_KERNELS) {
                SCOPED_TRACE(testing::Message() << kernel.name << " slope " << slope.a << ", " << slope.b
                                                << " strength " << strength << " format " << slope.format);
                settings.filter = kernel.filter;
                const Bytes filtered = normalsWith(settings, w, h, slope.format, raised);
                for (int y = border; y < h - border; ++y)
                    for (int x = border; x < w - border; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const size_t at = (size_t(y) * w + x) * 3 + c;
                            ASSERT_LE(std::abs(int(filtered[at]) - int(sobel[at])), 1)
                                << x << ", " << y << " byte " << c;
                        }
            }
        }
}

// The energy of X's finest detail: each byte against the mean of its four
// neighbours, squared, over the map (wrapping).
double fineDetailEnergy(const Bytes& normals, int w, int h)
{
    double energy = 0;
    const auto at = [&](int x, int y) { return double(normals[(size_t((y + h) % h) * w + (x + w) % w) * 3]); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = at(x, y) - (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
            energy += d * d;
        }
    return energy;
}

TEST(SlopeFilters, FiveByFiveSobelSmoothsNoise)
{
    const int w = 64, h = 48;
    const Bytes heights = randomHeights(17, size_t(w) * h, FORMAT_I8, 40);
    NormalMapSettings settings;
    const double sobel = fineDetailEnergy(normalsWith(settings, w, h, FORMAT_I8, heights), w, h);
    settings.filter = SlopeFilter::SOBEL5;
    const double sobel5 = fineDetailEnergy(normalsWith(settings, w, h, FORMAT_I8, heights), w, h);
    EXPECT_LT(sobel5 * 2, sobel);
}

// The columns of a map in reverse order.
Bytes mirrorColumns(const Bytes& pixels, int w, int h, size_t bytesPerPixel)
{
    Bytes out(pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(pixels.begin() + long((size_t(y) * w + x) * bytesPerPixel), bytesPerPixel,
                        out.begin() + long((size_t(y) * w + (w - 1 - x)) * bytesPerPixel));
    return out;
}

TEST(SlopeFilters, FlippedXNegatesXAloneAndIsTheMirroredMap)
{
    const int w = 9, h = 7;
    for (const PixelFormat format : {FORMAT_I8, FORMAT_I16})
        for (const SlopeKernel& kernel : SLOPE_KERNELS)
            for (const double strength : {1.0, 2.5})
                for (const EdgeMode edges : {WRAP_EDGES, CLAMP_EDGES}) {
                    SCOPED_TRACE(testing::Message() << kernel.name << " strength " << strength << " edges " << edges
                                                    << " format " << format);
                    const Bytes heights = randomHeights(23, size_t(w) * h, format, format == FORMAT_I16 ? 65536 : 256);
                    NormalMapSettings settings{edges, GREEN_DOWN, strength, kernel.filter};
                    const Bytes rightward = normalsWith(settings, w, h, format, heights);
                    settings.x = X_LEFT;
                    const Bytes leftward = normalsWith(settings, w, h, format, heights);
                    for (size_t i = 0; i < rightward.size(); i += 3) {
                        // -d rounds down to 254 - b, or 255 - b where d sits on a half.
                        const int sum = leftward[i] + rightward[i];
                        ASSERT_TRUE(sum == 254 || sum == 255) << "pixel " << i / 3 << ": " << sum;
                        ASSERT_EQ(leftward[i + 1], rightward[i + 1]);
                        ASSERT_EQ(leftward[i + 2], rightward[i + 2]);
                    }
                    const int sampleBytes = format == FORMAT_I16 ? 2 : 1;
                    EXPECT_TRUE(
                        normalsWith(settings, w, h, format, mirrorColumns(heights, w, h, size_t(sampleBytes))) ==
                        mirrorColumns(rightward, w, h, 3));
                }
}

TEST(NormalMapInRows, RowsDerivedAsTheyArriveEqualTheWholeMap)
{
    const int w = 640, h = 411;  // large enough for a helper; bands do not divide the rows
    // The 5 x 5 kernel reads two rows on each side: bands wait for more rows,
    // and more rows wait for the end.
    const NormalMapSettings settingsCases[] = {{WRAP_EDGES, GREEN_DOWN, 1.0},
                                               {CLAMP_EDGES, GREEN_UP, 2.5},
                                               {WRAP_EDGES, GREEN_UP, 1.0},
                                               {WRAP_EDGES, GREEN_DOWN, 1.0, SlopeFilter::SOBEL5},
                                               {CLAMP_EDGES, GREEN_UP, 0.5, SlopeFilter::SOBEL5, X_LEFT},
                                               {WRAP_EDGES, GREEN_DOWN, 3.0, SlopeFilter::SCHARR, X_LEFT}};
    for (const PixelFormat format : {FORMAT_I8, FORMAT_I16})
        for (const NormalMapSettings& settings : settingsCases) {
            SCOPED_TRACE(testing::Message()
                         << format << " edges " << settings.edges << " green " << settings.green << " strength "
                         << settings.strength << " filter " << settings.filter << " x " << settings.x);
            const Bytes heights = randomHeights(5, size_t(w) * h, format, format == FORMAT_I16 ? 65536 : 256);
            Image image;
            NormalMapInRows normals(RGB_ORDER, settings);
            // A stall two rows past the end of the second band, where a 5 x 5
            // band that waited only for the row after it would go on.
            readRowByRow(image, heights, format, w, h, normals, -1, 35);
            ASSERT_TRUE(normals.finish(image));
            EXPECT_EQ(image.format, FORMAT_RGB8);
            EXPECT_TRUE(Bytes(image.pixels, image.pixels + size_t(w) * h * 3) ==
                        normalsWith(settings, w, h, format, heights));
        }
}

TEST(NormalMapInRows, SmallUntoldAbandonedAndRefusedMaps)
{
    const NormalMapSettings settings{CLAMP_EDGES, GREEN_DOWN, 1.0};
    const struct {
        const char* what;
        int w, h;
        bool told;
    } whole[] = {{"large, never told", 640, 411, false}, {"small, told row by row", 20, 15, true}};
    for (const auto& c : whole) {
        const Bytes heights = randomHeights(9, size_t(c.w) * c.h, FORMAT_I8, 256);
        Image image;
        NormalMapInRows normals(BGR_ORDER, settings);
        if (c.told) readRowByRow(image, heights, FORMAT_I8, c.w, c.h, normals);
        else imageFromBytes(image, c.w, c.h, FORMAT_I8, heights);
        ASSERT_TRUE(normals.finish(image)) << c.what;
        Image reference;
        imageFromBytes(reference, c.w, c.h, FORMAT_I8, heights);
        ASSERT_TRUE(reference.toNormalMap(BGR_ORDER, DROP_HEIGHT, settings));
        EXPECT_TRUE(Bytes(image.pixels, image.pixels + size_t(c.w) * c.h * 3) ==
                    Bytes(reference.pixels, reference.pixels + size_t(c.w) * c.h * 3))
            << c.what;
    }

    // A reader that fails frees its rows once told to abandon them: the
    // helper must be done with them by then.
    {
        const Bytes heights = randomHeights(3, size_t(640) * 411, FORMAT_I16, 65536);
        Image image;
        NormalMapInRows normals(RGB_ORDER, settings);
        readRowByRow(image, heights, FORMAT_I16, 640, 411, normals, 200);
        normals.abandon();
        image.clear();
    }

    // Rows told, then a strength that cannot be worked with: nothing changes.
    const Bytes heights = randomHeights(4, size_t(640) * 411, FORMAT_I8, 256);
    Image image;
    NormalMapInRows normals(RGB_ORDER, NormalMapSettings{WRAP_EDGES, GREEN_DOWN, std::nan("")});
    readRowByRow(image, heights, FORMAT_I8, 640, 411, normals);
    EXPECT_FALSE(normals.finish(image));
    EXPECT_EQ(image.format, FORMAT_I8);
    EXPECT_TRUE(Bytes(image.pixels, image.pixels + heights.size()) == heights);
}

}  // namespace
