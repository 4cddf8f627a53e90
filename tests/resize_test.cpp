#include <gtest/gtest.h>

#include <vector>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes resized(int w, int h, PixelFormat format, const Bytes& pixels, int newW, int newH, ResizeFilter filter)
{
    Image image;
    imageFromBytes(image, w, h, format, pixels);
    EXPECT_TRUE(image.resize(newW, newH, filter));
    EXPECT_EQ(image.width, newW);
    EXPECT_EQ(image.height, newH);
    EXPECT_EQ(image.levelCount, 1);
    return Bytes(image.pixels, image.pixels + newW * newH * getChannels(format));
}

TEST(Resize, WorkedExamples)
{
    struct Case {
        const char* what;
        int w, h;
        Bytes source;
        int newW, newH;
        ResizeFilter filter;
        Bytes expected;
    } cases[] = {
        {"nearest 4x4 to 2x2 takes the corners",
         4,
         4,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         2,
         2,
         FILTER_NEAREST,
         {1, 4, 13, 16}},
        {"nearest 3x3 to 2x2 takes the corners", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 2, FILTER_NEAREST, {1, 3, 7, 9}},
        {"linear columns 0 and 255 to 4x2",
         2,
         2,
         {0, 255, 0, 255},
         4,
         2,
         FILTER_LINEAR,
         {0, 84, 169, 255, 0, 84, 169, 255}},
        {"linear rows 0 and 255 to 2x2", 2, 2, {0, 0, 255, 255}, 2, 2, FILTER_LINEAR, {0, 0, 254, 254}},
        {"linear rows 0 and 255 to 3x3",
         2,
         2,
         {0, 0, 255, 255},
         3,
         3,
         FILTER_LINEAR,
         {0, 0, 0, 127, 127, 127, 254, 254, 254}},
        {"bicubic to the same size is the identity",
         3,
         2,
         {10, 200, 30, 40, 50, 250},
         3,
         2,
         FILTER_BICUBIC,
         {10, 200, 30, 40, 50, 250}},
        {"a target side of 1 samples position 0", 3, 2, {10, 200, 30, 40, 50, 250}, 1, 1, FILTER_LINEAR, {10}},
        {"a single source row stays in bounds",
         2,
         1,
         {0, 255},
         4,
         3,
         FILTER_LINEAR,
         {0, 84, 169, 255, 0, 84, 169, 255, 0, 84, 169, 255}},
        {"bicubic overshoot is clamped", 4, 1, {0, 255, 255, 0}, 7, 1, FILTER_BICUBIC, {0, 127, 255, 255, 255, 127, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resized(c.w, c.h, FORMAT_I8, c.source, c.newW, c.newH, c.filter), c.expected) << c.what;
}

TEST(Resize, ChannelsAreSampledSeparately)
{
    const Bytes rgb = {10, 20, 30, 40, 50, 60};  // 2x1
    EXPECT_EQ(resized(2, 1, FORMAT_RGB8, rgb, 1, 1, FILTER_NEAREST), Bytes({10, 20, 30}));
    EXPECT_EQ(resized(2, 1, FORMAT_RGB8, rgb, 2, 2, FILTER_BICUBIC),
              Bytes({10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60}));
}

TEST(Resize, RefusesFormatsItCannotSample)
{
    for (PixelFormat format :
         {FORMAT_RGB565, FORMAT_RGBA32F, FORMAT_DXT5, FORMAT_I16, FORMAT_RGBA16F, FORMAT_RESERVED21, FORMAT_NONE}) {
        Image image;
        const int size = mipMappedSize(4, 4, format, 0, 1);
        imageFromBytes(image, 4, 4, format, Bytes(size_t(size > 0 ? size : 0), 3));
        unsigned char* before = image.pixels;
        EXPECT_FALSE(image.resize(2, 2, FILTER_LINEAR)) << format;
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(image.width, 4);
    }
    Image image;
    imageFromBytes(image, 2, 2, FORMAT_I8, Bytes(4, 3));
    EXPECT_FALSE(image.resize(4, 4, 3));
    EXPECT_FALSE(image.resize(0, 4, FILTER_NEAREST));
}

}  // namespace
