// Heights of every depth through the one path: which formats are heights,
// float heights of v / 65535 against the 16-bit heights v (through the
// whole map, the rows derived as they arrive and the mean-normal chain),
// heights that are not finite numbers refused, and float pixels picked
// apart into float heights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "image/HeightPicks.h"
#include "image/Image.h"
#include "image/formats/ChannelHeightSink.h"
#include "image/formats/PixelSink.h"
#include "normals/MeanNormalChain.h"
#include "normals/NormalMap.h"
#include "normals/NormalMapInRows.h"
#include "testsupport/ImageFromBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

Bytes bytesOf(const std::vector<float>& samples)
{
    Bytes bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<float> floatsOf(const unsigned char* bytes, size_t count)
{
    std::vector<float> samples(count);
    std::memcpy(samples.data(), bytes, count * 4);
    return samples;
}

// Random 16-bit heights of a w x h map with its levels (every level of
// its own), as FORMAT_I16 bytes and as the floats v / 65535.
struct TwoDepths {
    Bytes wide;
    Bytes floats;
};

TwoDepths randomTwoDepths(uint32_t seed, size_t count, unsigned limit = 65536)
{
    TwoDepths maps;
    std::vector<float> samples;
    for (size_t i = 0; i < count; ++i) {
        const unsigned v = ((seed = seed * 1664525u + 1013904223u) >> 8) % limit;
        maps.wide.insert(maps.wide.end(), {uint8_t(v), uint8_t(v >> 8)});
        samples.push_back(float(v / 65535.0));
    }
    maps.floats = bytesOf(samples);
    return maps;
}

// The largest difference between two maps' bytes; 1000 for maps of different sizes.
int largestDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size()) return 1000;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

size_t differing(const Bytes& a, const Bytes& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

Bytes allBytes(const Image& image) { return Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount)); }

TEST(HeightDepth, OneRowPerFormatOfHeights)
{
    const struct {
        PixelFormat format;
        HeightDepth depth;
    } cases[] = {
        {FORMAT_I8, HeightDepth::UINT8},    {FORMAT_I16, HeightDepth::UINT16}, {FORMAT_I32F, HeightDepth::FLOAT32},
        {FORMAT_I16F, HeightDepth::NONE},   {FORMAT_IA16, HeightDepth::NONE},  {FORMAT_RGB8, HeightDepth::NONE},
        {FORMAT_RGBA32F, HeightDepth::NONE}, {FORMAT_DXT5, HeightDepth::NONE}, {FORMAT_NONE, HeightDepth::NONE},
        {PixelFormat(-1), HeightDepth::NONE}, {PixelFormat(999), HeightDepth::NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heightDepthOf(c.format), c.depth) << c.format;
        EXPECT_EQ(holdsHeights(c.format), c.depth != HeightDepth::NONE) << c.format;
        if (c.depth != HeightDepth::NONE) {
            EXPECT_EQ(heightFormatOf(c.depth), c.format);
        }
    }
    EXPECT_EQ(heightFormatOf(HeightDepth::NONE), FORMAT_NONE);
}

const NormalMapSettings SETTINGS_CASES[] = {
    {},
    {CLAMP_EDGES, GREEN_UP, 1.0, SlopeFilter::SOBEL, X_LEFT},
    {WRAP_EDGES, GREEN_DOWN, 3.0, SlopeFilter::SOBEL5},
    {CLAMP_EDGES, GREEN_DOWN, 0.5, SlopeFilter::SCHARR, X_LEFT},
    {WRAP_EDGES, GREEN_UP, -2.0, SlopeFilter::PREWITT},
};

TEST(FloatHeights, AFloatPlaneOfTheSixteenBitPlaneOver65535GivesItsNormalsWithinOne)
{
    // Not square, so a row flip or an X-Y swap shows; with levels and the
    // height kept, in both orders.
    const int w = 37, h = 23;
    Image counter;
    counter.width = w, counter.height = h;
    const size_t count = size_t(counter.getPixelCount(0, counter.getMipLevelCount()));
    size_t bytes = 0, exact = 0;
    for (const unsigned limit : {65536u, 2000u}) {  // steep and gentle slopes
        const TwoDepths maps = randomTwoDepths(limit, count, limit);
        for (const NormalMapSettings& settings : SETTINGS_CASES)
            for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER})
                for (const HeightChannel kept : {DROP_HEIGHT, KEEP_HEIGHT}) {
                    SCOPED_TRACE(testing::Message() << "limit " << limit << " strength " << settings.strength
                                                    << " filter " << int(settings.filter) << " order " << int(order));
                    Image wide, floats;
                    imageFromBytes(wide, w, h, FORMAT_I16, maps.wide, WITH_MIP_LEVELS);
                    imageFromBytes(floats, w, h, FORMAT_I32F, maps.floats, WITH_MIP_LEVELS);
                    ASSERT_TRUE(wide.toNormalMap(order, kept, settings));
                    ASSERT_TRUE(floats.toNormalMap(order, kept, settings));
                    EXPECT_EQ(floats.format, wide.format);
                    EXPECT_EQ(floats.levelCount, wide.levelCount);
                    const Bytes a = allBytes(wide), b = allBytes(floats);
                    EXPECT_LE(largestDifference(a, b), 1);
                    bytes += a.size();
                    exact += a.size() - differing(a, b);
                }
    }
    // Within rounding: the float sums only miss the 16-bit ones in the last bits.
    EXPECT_GT(double(exact) / double(bytes), 0.99);
}

TEST(FloatHeights, FlatAndFullRangeFloatsGiveTheEightBitBytes)
{
    // Heights 0 and 1.0 are the 8-bit 0 and 255: a single step, the
    // steepest there is, gives the 8-bit map's bytes exactly or within one.
    const int w = 5, h = 3;
    const Bytes eight = {0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 255};
    std::vector<float> samples(eight.begin(), eight.end());
    for (float& v : samples) v /= 255;
    Image narrow, floats;
    imageFromBytes(narrow, w, h, FORMAT_I8, eight);
    imageFromBytes(floats, w, h, FORMAT_I32F, bytesOf(samples));
    ASSERT_TRUE(narrow.toNormalMap(RGB_ORDER, KEEP_HEIGHT));
    ASSERT_TRUE(floats.toNormalMap(RGB_ORDER, KEEP_HEIGHT));
    EXPECT_LE(largestDifference(allBytes(narrow), allBytes(floats)), 1);
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(floats.pixels[4 * i + 3], eight[size_t(i)]) << "kept height " << i;

    Image flat;
    imageFromBytes(flat, 2, 2, FORMAT_I32F, bytesOf({0.25f, 0.25f, 0.25f, 0.25f}));
    ASSERT_TRUE(flat.toNormalMap(RGB_ORDER, DROP_HEIGHT));
    EXPECT_EQ(allBytes(flat), Bytes({127, 127, 254, 127, 127, 254, 127, 127, 254, 127, 127, 254}));
}

TEST(FloatHeights, HeightsFarOutsideZeroToOneStayInRange)
{
    // Float heights are not held to 0..1: cliffs of 1e30 lay the normal
    // flat along X, away from the higher side (pixel 0 has -1e30 on its
    // left, wrapped, and 1e30 on its right), and the kept height saturates.
    Image image;
    imageFromBytes(image, 3, 1, FORMAT_I32F, bytesOf({0.0f, 1e30f, -1e30f}));
    ASSERT_TRUE(image.toNormalMap(RGB_ORDER, KEEP_HEIGHT));
    const Bytes normals = allBytes(image);
    for (int i = 0; i < 3; ++i) {
        const unsigned char* at = normals.data() + 4 * i;
        if (i == 0) {
            EXPECT_LE(at[0], 1);
        } else {
            EXPECT_GE(at[0], 254) << i;
        }
        EXPECT_EQ(at[1], 127) << i;
        EXPECT_LE(at[2], 128) << i;
    }
    EXPECT_EQ(Bytes({normals[3], normals[7], normals[11]}), Bytes({0, 255, 0}));
}

TEST(FloatHeights, RowsDerivedAsTheyArriveEqualTheWholeMap)
{
    const int w = 640, h = 411;  // large enough for the helper
    const TwoDepths maps = randomTwoDepths(77, size_t(w) * h);
    for (const NormalMapSettings& settings : SETTINGS_CASES) {
        SCOPED_TRACE(testing::Message() << "strength " << settings.strength << " filter " << int(settings.filter));
        Image image;
        imageFromBytes(image, w, h, FORMAT_I32F, Bytes(maps.floats.size(), 0xA5));
        NormalMapInRows normals(BGR_ORDER, settings);
        const size_t rowBytes = size_t(w) * 4;
        for (int y = 0; y < h; ++y) {
            std::memcpy(image.pixels + rowBytes * size_t(y), maps.floats.data() + rowBytes * size_t(y), rowBytes);
            normals.ready(image, y + 1);
        }
        ASSERT_TRUE(normals.finish(image));
        Image whole, wide;
        imageFromBytes(whole, w, h, FORMAT_I32F, maps.floats);
        imageFromBytes(wide, w, h, FORMAT_I16, maps.wide);
        ASSERT_TRUE(whole.toNormalMap(BGR_ORDER, DROP_HEIGHT, settings));
        ASSERT_TRUE(wide.toNormalMap(BGR_ORDER, DROP_HEIGHT, settings));
        EXPECT_TRUE(allBytes(image) == allBytes(whole));
        EXPECT_LE(largestDifference(allBytes(image), allBytes(wide)), 1);
    }
}

TEST(FloatHeights, TheMeanNormalChainOfFloatsIsThatOfTheSixteenBitPlane)
{
    const int w = 45, h = 30;
    const TwoDepths maps = randomTwoDepths(31, size_t(w) * h, 4000);
    for (const NormalMapSettings& settings : SETTINGS_CASES) {
        Image wide, floats;
        imageFromBytes(wide, w, h, FORMAT_I16, maps.wide);
        imageFromBytes(floats, w, h, FORMAT_I32F, maps.floats);
        MeanNormalChain fromWide, fromFloats;
        ASSERT_TRUE(fromWide.start(wide, settings));
        ASSERT_TRUE(fromFloats.start(floats, settings));
        int lw = w, lh = h, levels = 0;
        while (lw > 1 || lh > 1) {
            lw = std::max(lw / 2, 1), lh = std::max(lh / 2, 1);
            Bytes wx(size_t(lw) * lh), wy(wx.size()), fx(wx.size()), fy(wx.size());
            ASSERT_TRUE(fromWide.nextLevel(lw, lh, wx.data(), wy.data()));
            ASSERT_TRUE(fromFloats.nextLevel(lw, lh, fx.data(), fy.data()));
            EXPECT_LE(largestDifference(wx, fx), 1) << lw << " x " << lh;
            EXPECT_LE(largestDifference(wy, fy), 1) << lw << " x " << lh;
            ++levels;
        }
        EXPECT_EQ(levels, 5);  // 22 x 15 down to 1 x 1
    }
}

// Heights that are no number: a NaN or an infinity in the middle, at an
// edge and in the last level.
struct NotFinite {
    const char* what;
    size_t at;
    float value;
};
const NotFinite NOT_FINITE[] = {
    {"NaN in the middle", 9 * 20 + 7, NOT_A_NUMBER},
    {"infinity at the first pixel", 0, INFINITE},
    {"minus infinity in the last row", 19 * 20 + 19, -INFINITE},
};

TEST(FloatHeights, HeightsThatAreNotFiniteDeriveNothing)
{
    const int w = 20, h = 20;
    for (const NotFinite& c : NOT_FINITE) {
        SCOPED_TRACE(c.what);
        std::vector<float> samples(size_t(w) * h, 0.5f);
        samples[c.at] = c.value;
        const Bytes bytes = bytesOf(samples);
        Image image;
        imageFromBytes(image, w, h, FORMAT_I32F, bytes);
        EXPECT_FALSE(image.toNormalMap(RGB_ORDER, DROP_HEIGHT));
        EXPECT_EQ(image.format, FORMAT_I32F);
        EXPECT_EQ(levelBytes(image, 0), bytes);

        // Rows that read it are refused; rows out of its reach are not.
        const int row = int(c.at) / w;
        Bytes normals(size_t(w) * h * 3, 7);
        const NormalMapSettings sobel5{WRAP_EDGES, GREEN_DOWN, 1.0, SlopeFilter::SOBEL5};
        EXPECT_FALSE(deriveNormalRows(image, RGB_ORDER, sobel5, std::max(row - 1, 0), std::min(row + 1, h),
                                      normals.data()));
        EXPECT_EQ(normals, Bytes(normals.size(), 7));
        std::vector<float> unit(size_t(w) * h * 3);
        EXPECT_FALSE(deriveUnitNormalRows(image, sobel5, 0, h, unit.data()));
        if (row >= 10) {
            EXPECT_TRUE(deriveNormalRows(image, RGB_ORDER, sobel5, 2, 6, normals.data()));
        }

        MeanNormalChain chain;
        EXPECT_FALSE(chain.start(image, NormalMapSettings()));
    }

    // The bad sample in the last level alone.
    Image levels;
    std::vector<float> samples(size_t(4 * 4 + 2 * 2 + 1), 0.25f);
    samples.back() = NOT_A_NUMBER;
    imageFromBytes(levels, 4, 4, FORMAT_I32F, bytesOf(samples), WITH_MIP_LEVELS);
    EXPECT_FALSE(levels.toNormalMap(RGB_ORDER, DROP_HEIGHT));
}

TEST(FloatHeights, RowsToldWithAHeightThatIsNoNumberGiveNoMap)
{
    // The helper meets the NaN in a band of its own, far from the edges.
    const int w = 640, h = 411;
    std::vector<float> samples(size_t(w) * h, 0.5f);
    samples[size_t(200) * w + 300] = NOT_A_NUMBER;
    Image image;
    imageFromBytes(image, w, h, FORMAT_I32F, bytesOf(samples));
    NormalMapInRows normals(RGB_ORDER, NormalMapSettings());
    for (int y = 0; y < h; ++y) normals.ready(image, y + 1);
    EXPECT_FALSE(normals.finish(image));
    EXPECT_EQ(image.format, FORMAT_I32F);
}

// A sink fed rows of `format`, then finished.
LoadResult feedRows(PixelSink& sink, PixelFormat format, int w, int h, const Bytes& pixels)
{
    if (LoadResult begun = sink.beginRows(w, h, format); !begun) return sink.finish(begun);
    const size_t rowBytes = size_t(w) * size_t(getBytesPerPixel(format));
    for (int y = 0; y < h; ++y) {
        std::memcpy(sink.rowToFill(y), pixels.data() + rowBytes * size_t(y), rowBytes);
        sink.rowFilled(y);
    }
    return sink.finish(LoadResult());
}

TEST(FloatHeights, HeightSinksRefuseHeightsThatAreNotFiniteSayingWhy)
{
    const int w = 3, h = 2;
    for (const NotFinite& c : {NotFinite{"NaN", 4, NOT_A_NUMBER}, NotFinite{"infinity", 5, INFINITE}}) {
        SCOPED_TRACE(c.what);
        std::vector<float> grey(size_t(w) * h, 0.5f);
        grey[c.at] = c.value;
        std::vector<float> rgba(size_t(w) * h * 4, 0.5f);
        rgba[c.at * 4 + 3] = c.value;  // in alpha alone

        Image fromGrey;
        GreyHeightSink greySink(fromGrey, RGB_ORDER, LEVEL_ZERO_ONLY, nullptr);
        const LoadResult grey1 = feedRows(greySink, FORMAT_I32F, w, h, bytesOf(grey));
        EXPECT_EQ(grey1.failure(), LoadFailure::UNSUPPORTED);
        EXPECT_EQ(grey1.reason(), "has heights that are not finite numbers");
        EXPECT_EQ(fromGrey.pixels, nullptr);

        Image fromAlpha;
        ChannelHeightSink alphaSink(fromAlpha, RGB_ORDER, LEVEL_ZERO_ONLY, HeightSource::ALPHA, nullptr);
        const LoadResult alpha = feedRows(alphaSink, FORMAT_RGBA32F, w, h, bytesOf(rgba));
        EXPECT_EQ(alpha.failure(), LoadFailure::UNSUPPORTED);
        EXPECT_EQ(alpha.reason(), "has heights that are not finite numbers");

        // Red has no NaN: taken from red, the same pixels are heights.
        Image fromRed;
        ChannelHeightSink redSink(fromRed, RGB_ORDER, LEVEL_ZERO_ONLY, HeightSource::RED, nullptr);
        EXPECT_TRUE(feedRows(redSink, FORMAT_RGBA32F, w, h, bytesOf(rgba)));
        EXPECT_EQ(fromRed.format, FORMAT_I32F);
    }
}

TEST(FloatHeights, FloatPixelsArePickedApartIntoFloatHeights)
{
    // Two pixels of R, G, B, A, each channel its own value, stored B, G, R, A.
    const std::vector<float> bgra = {0.25f, 0.5f, 1.0f, 0.125f, 0.0f, 0.75f, 0.5f, 2.0f};
    const struct {
        HeightSource source;
        std::vector<float> heights;
    } cases[] = {
        {HeightSource::RED, {1.0f, 0.5f}},
        {HeightSource::GREEN, {0.5f, 0.75f}},
        {HeightSource::BLUE, {0.25f, 0.0f}},
        {HeightSource::ALPHA, {0.125f, 2.0f}},
        {HeightSource::AVERAGE, {1.75f / 3, 1.25f / 3}},
        {HeightSource::LUMA, {(77 * 1.0f + 151 * 0.5f + 28 * 0.25f) / 256, (77 * 0.5f + 151 * 0.75f) / 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(heightSourceName(c.source));
        Image image;
        if (c.source == HeightSource::LUMA) {
            GreyHeightSink sink(image, BGR_ORDER, LEVEL_ZERO_ONLY, nullptr);
            ASSERT_TRUE(feedRows(sink, FORMAT_RGBA32F, 1, 2, bytesOf(bgra)));
        } else {
            ChannelHeightSink sink(image, BGR_ORDER, LEVEL_ZERO_ONLY, c.source, nullptr);
            ASSERT_TRUE(feedRows(sink, FORMAT_RGBA32F, 1, 2, bytesOf(bgra)));
        }
        ASSERT_EQ(image.format, FORMAT_I32F);
        const std::vector<float> heights = floatsOf(image.pixels, 2);
        EXPECT_FLOAT_EQ(heights[0], c.heights[0]);
        EXPECT_FLOAT_EQ(heights[1], c.heights[1]);
    }

    // Grey and alpha: grey is its red, green, blue and mean; a grey-alpha
    // record whole (levels wanted) goes the same way.
    const std::vector<float> greyAlpha = {0.5f, 0.25f, 0.75f, 1.0f};
    for (const HeightSource source : {HeightSource::RED, HeightSource::AVERAGE, HeightSource::ALPHA}) {
        Image image;
        imageFromBytes(image, 2, 1, FORMAT_IA32F, bytesOf(greyAlpha));
        const HeightPick pick = heightPickOf(source, FORMAT_IA32F, RGB_ORDER);
        std::vector<float> heights(2);
        pickHeights(image.pixels, FORMAT_IA32F, 2, pick, reinterpret_cast<uint8_t*>(heights.data()));
        const bool alpha = source == HeightSource::ALPHA;
        EXPECT_EQ(heights, std::vector<float>(alpha ? std::vector<float>{0.25f, 1.0f} : std::vector<float>{0.5f, 0.75f}))
            << heightSourceName(source);
    }
}

TEST(HeightPicks, EveryIntegerDepthPicksAsBefore)
{
    // One asymmetric pixel each: R, G, B(, A) all different, B, G, R in memory.
    const struct {
        const char* what;
        PixelFormat format;
        ChannelOrder order;
        Bytes pixel;
        HeightSource source;
        Bytes height;
    } cases[] = {
        {"8-bit luma", FORMAT_RGB8, BGR_ORDER, {10, 200, 40}, HeightSource::LUMA, {(77 * 40 + 151 * 200 + 28 * 10 + 128) >> 8}},
        {"8-bit mean rounds", FORMAT_RGBA8, RGB_ORDER, {1, 2, 4, 9}, HeightSource::AVERAGE, {2}},
        {"8-bit alpha", FORMAT_RGBA8, BGR_ORDER, {1, 2, 4, 9}, HeightSource::ALPHA, {9}},
        {"8-bit red in B, G, R", FORMAT_RGB8, BGR_ORDER, {1, 2, 4}, HeightSource::RED, {4}},
        {"5-6-5 green ignores the order", FORMAT_RGB565, BGR_ORDER, {0xe0, 0x07}, HeightSource::GREEN, {255}},
        {"5-6-5 luma", FORMAT_RGB565, RGB_ORDER, {0x00, 0xf8}, HeightSource::LUMA, {77}},
        {"16-bit blue", FORMAT_RGB16, RGB_ORDER, {1, 2, 3, 4, 5, 6}, HeightSource::BLUE, {5, 6}},
        {"16-bit mean", FORMAT_RGBA16, RGB_ORDER, {0xff, 0xff, 0, 0, 1, 0, 7, 7}, HeightSource::AVERAGE, {0x55, 0x55}},
        {"16-bit grey alpha", FORMAT_IA16, RGB_ORDER, {1, 2, 3, 4}, HeightSource::ALPHA, {3, 4}},
    };
    for (const auto& c : cases) {
        Bytes height(c.height.size());
        pickHeights(c.pixel.data(), c.format, 1, heightPickOf(c.source, c.format, c.order), height.data());
        EXPECT_EQ(height, c.height) << c.what;
        EXPECT_EQ(size_t(getBytesPerPixel(heightFormatOfPixels(c.format))), c.height.size()) << c.what;
    }
}

}  // namespace
