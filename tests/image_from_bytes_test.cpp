// The record builder the tests, benchmarks and fuzz harnesses share.
#include <gtest/gtest.h>

#include <vector>

#include "image/Image.h"
#include "testsupport/ImageFromBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(ImageFromBytes, BufferOfTheLevelsAskedForZeroPastTheBytes)
{
    // The buffer always has the size of the levels asked for: 4x2 grey with its chain is 8 + 2 + 1
    // = 11 bytes, so ten given bytes leave one zero. 5x1 DXT1 rounds up to two blocks of 8 bytes,
    // of which one byte is given.
    const struct {
        const char* what;
        int width, height;
        PixelFormat format;
        Bytes bytes;
        Levels levels;
        int levelCount;
        Bytes held;  // every byte of the held levels
    } rows[] = {
        {"short level 0", 3, 1, FORMAT_RGB8, {1, 2, 3, 4}, LEVEL_ZERO_ONLY, 1, {1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"bytes past level 0 are cut", 2, 1, FORMAT_I8, {5, 6, 7, 8}, LEVEL_ZERO_ONLY, 1, {5, 6}},
        {"chain of 4x2 grey",
         4,
         2,
         FORMAT_I8,
         {9, 9, 9, 9, 9, 9, 9, 9, 1, 2},
         WITH_MIP_LEVELS,
         3,
         {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 0}},
        {"partial blocks",
         5,
         1,
         FORMAT_DXT1,
         {7},
         LEVEL_ZERO_ONLY,
         1,
         {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Image image;
        ASSERT_TRUE(imageFromBytes(image, row.width, row.height, row.format, row.bytes, row.levels));
        EXPECT_EQ(image.width, row.width);
        EXPECT_EQ(image.height, row.height);
        EXPECT_EQ(image.format, row.format);
        EXPECT_TRUE(image.ownsPixels);
        // ASSERT, because the next line reads as many bytes as this count gives.
        ASSERT_EQ(image.levelCount, row.levelCount);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, image.levelCount)), row.held);
    }
}

TEST(ImageFromBytes, SizesThatDoNotFitLeaveTheRecordCleared)
{
    Image image;
    // Filled first, so that the refusal below has something to clear.
    ASSERT_TRUE(imageFromBytes(image, 2, 2, FORMAT_I8, {1, 2, 3, 4}));
    // 65536 * 32768 * 4 bytes is 8 GiB, more than an int can count. The single byte given does not
    // matter, as the size is worked out from the sides and format.
    EXPECT_FALSE(imageFromBytes(image, 65536, 32768, FORMAT_RGBA8, {1}));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.format, FORMAT_NONE);
}

}  // namespace
