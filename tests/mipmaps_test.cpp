/*
 * Checks the halving filters for 8-bit, 5-6-5 and float pixels, then the mipmap chain of an image
 * as a whole. The filters run on plain arrays, against results worked out by hand or by a second,
 * slower sum, and the single-channel filter is held against the full one. The chain tests load an
 * Image with imageFromBytes, call createMipMaps and read levels back with levelBytes. Sides halve
 * rounding down but stay at least 1, and an odd side above 1 folds its last pixel into the last
 * output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(BoxFilter8, RoundedMeansAlongEverySideShape)
{
    struct Case {
        const char* what;
        int w, h;
        Bytes source, expected;
    } cases[] = {
        {"2x2 mean rounds half up", 2, 2, {1, 2, 2, 2}, {2}},
        {"4x1 counts each neighbour twice", 4, 1, {0, 3, 10, 20}, {2, 15}},
        {"1x2 column", 1, 2, {0, 255}, {128}},
        {"3x1 odd side folds in the last pixel (1, 2, 1)", 3, 1, {0, 100, 200}, {100}},
        {"5x1 odd side", 5, 1, {10, 20, 0, 4, 8}, {15, 4}},
        {"3x3 odd both ways", 3, 3, {0, 0, 0, 0, 160, 0, 0, 0, 0}, {40}},
    };
    for (const Case& c : cases) {
        // 0xEE is 238, which no case expects, so a pixel the filter leaves unwritten shows up as a
        // mismatch. Along a side of 1 the pixel counts twice: 0 and 3 in the 4x1 row give (2 * (0
        // + 3) + 2) >> 2 = 2.
        Bytes out(c.expected.size(), 0xEE);
        boxFilter8(out.data(), c.source.data(), c.w, c.h, 1);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(BoxFilter8, EveryChannelOfEveryPixelOfAWideLevel)
{
    // 7x5 RGBA: plain 2x2 means inside, the odd last column and row fold in their third pixel.
    const int w = 7, h = 5, c = 4;
    Bytes source(size_t(w) * h * c);
    // All 140 bytes come out different, as 37 and 251 share no factor, so reading a wrong pixel or
    // channel is likely to show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = (unsigned char)(i * 37 % 251);
    auto at = [&](int x, int y, int k) { return int(source[(size_t(y) * w + x) * c + k]); };
    Bytes out(3 * 2 * c);
    boxFilter8(out.data(), source.data(), w, h, c);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < c; ++k) {
                const int xs[3] = {1, 2, x == 2 ? 1 : 0}, ys[3] = {1, 2, y == 1 ? 1 : 0};  // weights 1-2-1 or 2-2
                int sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) {
                        // Weights along a side add up to 4 either way, 2-2-0 or 1-2-1, so an
                        // output is a sum over 16, and the 8 added below rounds half up. The last
                        // column reads pixels 4, 5 and 6, the last row 2, 3 and 4.
                        const int wx = x == 2 ? xs[i] : (i < 2 ? 2 : 0), wy = y == 1 ? ys[j] : (j < 2 ? 2 : 0);
                        if (wx && wy) sum += wx * wy * at(2 * x + i, 2 * y + j, k);
                    }
                EXPECT_EQ(out[(size_t(y) * 3 + x) * c + k], (sum + 8) >> 4) << x << "," << y << " channel " << k;
            }
}

TEST(BoxFilter8, OneChannelIntoAPlaneMatchesThatChannelOfTheWholeFilter)
{
    const struct {
        int w, h, channels;
    } shapes[] = {{7, 5, 4}, {8, 6, 4}, {1, 1, 4}, {1, 3, 4}, {5, 1, 4}, {6, 3, 3}};
    for (const auto& shape : shapes) {
        Bytes source(size_t(shape.w) * shape.h * shape.channels);
        for (size_t i = 0; i < source.size(); ++i) source[i] = (unsigned char)(i * 89 % 253);
        const int outW = shape.w > 1 ? shape.w / 2 : 1, outH = shape.h > 1 ? shape.h / 2 : 1;
        const size_t outCount = size_t(outW) * outH;
        Bytes whole(outCount * shape.channels);
        boxFilter8(whole.data(), source.data(), shape.w, shape.h, shape.channels);
        // The whole filter is the reference here, so this only holds the two functions to each
        // other; the values themselves are pinned by the tests above.
        for (int channel = 0; channel < shape.channels; ++channel) {
            Bytes plane(outCount, 0xEE);
            boxFilter8Channel(plane.data(), source.data(), shape.w, shape.h, shape.channels, channel);
            for (size_t i = 0; i < outCount; ++i)
                EXPECT_EQ(plane[i], whole[i * shape.channels + channel])
                    << shape.w << "x" << shape.h << "x" << shape.channels << " channel " << channel << " pixel " << i;
        }
    }
}

TEST(BoxFilter565, FieldsTruncateSeparately)
{
    // Blue fields 1, 2, 2, 2 average to 1; red 31s stay 31; green 0, 63 -> 31.
    const uint16_t source[4] = {uint16_t((31 << 11) | 1), uint16_t((31 << 11) | (63 << 5) | 2),
                                uint16_t((31 << 11) | 2), uint16_t((31 << 11) | (63 << 5) | 2)};
    uint16_t out = 0;
    // Rounding would turn both means up, blue 7 / 4 to 2 and green 126 / 4 to 32. Averaging the
    // packed numbers as plain integers would push green's remainder down into blue.
    boxFilter565(&out, source, 2, 2);
    EXPECT_EQ(out, uint16_t((31 << 11) | (31 << 5) | 1));

    // A 1x4 column halves into 1x2: rows 0 and 1, then rows 2 and 3.
    const uint16_t column[4] = {4, 8, 16, 0};
    uint16_t halves[2] = {};
    boxFilter565(halves, column, 1, 4);
    EXPECT_EQ(halves[0], 6);
    EXPECT_EQ(halves[1], 8);
}

TEST(BoxFilterFloat, QuarterOfTheSum)
{
    const float source[8] = {1.0f, 10.0f, 2.0f, 20.0f, 3.0f, 30.0f, 4.5f, 40.0f};  // 2x2, two channels
    float out[2] = {};
    boxFilterFloat(out, source, 2, 2, 2);
    EXPECT_FLOAT_EQ(out[0], 2.625f);
    EXPECT_FLOAT_EQ(out[1], 25.0f);
}

TEST(CreateMipMaps, BuildsTheWholeChainFromLevelZero)
{
    Image image;
    imageFromBytes(image, 4, 4, FORMAT_I8, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 61});
    ASSERT_TRUE(image.createMipMaps());
    EXPECT_EQ(image.levelCount, 3);
    EXPECT_EQ(levelBytes(image, 1), Bytes({10, 18, 42, 50}));  // (0+4+16+20+2)>>2 = 10, ...
    EXPECT_EQ(levelBytes(image, 2), Bytes({30}));              // (10+18+42+50+2)>>2
}

TEST(CreateMipMaps, GrowsAOneLevelBufferAndKeepsColours)
{
    Image image;
    imageFromBytes(image, 2, 1, FORMAT_RGB8, {10, 20, 30, 50, 60, 70}, LEVEL_ZERO_ONLY);  // a buffer of level 0 only
    // Level 0 fills 6 bytes and the chain needs 9, so the buffer has to be enlarged without losing
    // the pixels. Each colour is averaged with its own kind: (10 + 50) / 2 = 30 for the first.
    ASSERT_TRUE(image.createMipMaps());
    EXPECT_EQ(image.levelCount, 2);
    EXPECT_EQ(levelBytes(image, 1), Bytes({30, 40, 50}));
}

TEST(CreateMipMaps, OddSidesReachOneByOne)
{
    Image image;
    imageFromBytes(image, 5, 3, FORMAT_I8, Bytes(15, 77));
    ASSERT_TRUE(image.createMipMaps());
    EXPECT_EQ(image.levelCount, 3);  // 5x3, 2x1, 1x1
    EXPECT_EQ(levelBytes(image, 1), Bytes({77, 77}));
    EXPECT_EQ(levelBytes(image, 2), Bytes({77}));
}

TEST(CreateMipMaps, SixteenBitGreyKeepsItsPrecision)
{
    // 2x2 of 0, 1000, 2000 and 3001: the mean 1500.25, not an 8-bit step.
    Image image;
    imageFromBytes(image, 2, 2, FORMAT_I16, {0x00, 0x00, 0xe8, 0x03, 0xd0, 0x07, 0xb9, 0x0b});
    ASSERT_TRUE(image.createMipMaps());
    ASSERT_EQ(image.levelCount, 2);
    // (0 + 1000 + 2000 + 3001 + 2) >> 2 = 1500, which is 0x05dc, stored low byte first.
    EXPECT_EQ(levelBytes(image, 1), Bytes({0xdc, 0x05}));  // 1500
}

TEST(CreateMipMaps, RefusalsAndTrivialCases)
{
    for (PixelFormat format : {FORMAT_DXT1, FORMAT_DXT5, FORMAT_ATI2, FORMAT_RGBA16F, FORMAT_RESERVED22}) {
        Image image;
        imageFromBytes(image, 4, 4, format, Bytes(size_t(mipMappedSize(4, 4, format, 0, 1)), 1));
        EXPECT_FALSE(image.createMipMaps()) << format;
        EXPECT_EQ(image.levelCount, 1);
    }
    Image single;
    imageFromBytes(single, 1, 1, FORMAT_RGBA8, {1, 2, 3, 4});
    // Nothing is left to halve at 1x1, which counts as success, not as a refusal.
    EXPECT_TRUE(single.createMipMaps());
    EXPECT_EQ(single.levelCount, 1);
    EXPECT_EQ(levelBytes(single, 0), Bytes({1, 2, 3, 4}));
}

}  // namespace
