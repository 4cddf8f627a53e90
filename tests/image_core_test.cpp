#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Image.h"
#include "ImageFromBytes.h"
#include "TempDir.h"

namespace {

struct FormatRow {
    PixelFormat format;
    int channels, bytes;
    bool compressed;
};

TEST(PixelFormatTable, ChannelsSizesAndCompression)
{
    const FormatRow rows[] = {
        {FORMAT_NONE, 0, 0, false},     {FORMAT_I8, 1, 1, false},       {FORMAT_RGB8, 3, 3, false},
        {FORMAT_RGBA8, 4, 4, false},    {FORMAT_I16, 1, 2, false},      {FORMAT_IA16, 2, 4, false},
        {FORMAT_RGB16, 3, 6, false},    {FORMAT_RGBA16, 4, 8, false},   {FORMAT_I16F, 1, 2, false},
        {FORMAT_IA16F, 2, 4, false},    {FORMAT_RGB16F, 3, 6, false},   {FORMAT_RGBA16F, 4, 8, false},
        {FORMAT_I32F, 1, 4, false},     {FORMAT_IA32F, 2, 8, false},    {FORMAT_RGB32F, 3, 12, false},
        {FORMAT_RGBA32F, 4, 16, false}, {FORMAT_RGB565, 3, 2, false},   {FORMAT_DXT1, 3, 8, true},
        {FORMAT_DXT3, 4, 16, true},     {FORMAT_DXT5, 4, 16, true},     {FORMAT_ATI2, 2, 16, true},
        {FORMAT_RESERVED21, 1, 2, false}, {FORMAT_RESERVED22, 1, 3, false},
        {PixelFormat(23), 0, 0, false}, {PixelFormat(-1), 0, 0, false},
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(int(row.format));
        EXPECT_EQ(getChannels(row.format), row.channels);
        EXPECT_EQ(getBytesPerPixel(row.format), row.bytes);
        EXPECT_EQ(isCompressed(row.format), row.compressed);
    }
}

TEST(NearestPowerOfTwo, HalfWayGoesUp)
{
    const int cases[][2] = {{1, 1},     {2, 2},     {3, 4},      {5, 4},       {6, 8},
                            {11, 8},    {12, 16},   {300, 256},  {383, 256},   {384, 512},
                            {640, 512}, {768, 1024}, {1000, 1024}, {1 << 30, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(nearestPowerOfTwo(c[0]), c[1]) << c[0];
}

struct SizeRow {
    int width, height;
    PixelFormat format;
    int first, count, bytes;
};

TEST(LevelGeometry, MipMappedSizes)
{
    const SizeRow rows[] = {
        {256, 64, FORMAT_RGBA8, 0, ALL_LEVELS, 87388},
        {256, 64, FORMAT_RGBA8, 2, 2, 5120},
        {4, 4, FORMAT_RGBA8, 5, 3, 4},  // beyond the chain: one 1x1 level
        {8, 8, FORMAT_DXT5, 0, ALL_LEVELS, 112},
        {6, 6, FORMAT_DXT1, 0, ALL_LEVELS, 48},
        {5, 3, FORMAT_RGB8, 0, ALL_LEVELS, 54},
        {1, 1, FORMAT_RGBA8, 0, ALL_LEVELS, 4},
        {1, 1, FORMAT_DXT5, 0, ALL_LEVELS, 16},
        {2, 2, FORMAT_DXT1, 0, 1, 8},
        {256, 64, FORMAT_RGBA8, 0, 0, 0},
        {256, 64, FORMAT_RGBA8, 0, -3, 0},
        {256, 64, FORMAT_NONE, 0, ALL_LEVELS, 0},
        {65536, 32768, FORMAT_RGBA8, 0, 1, -1},  // 8 GiB does not fit
        {INT_MAX, INT_MAX, FORMAT_RGBA32F, 0, ALL_LEVELS, -1},
    };
    for (const SizeRow& row : rows) {
        EXPECT_EQ(mipMappedSize(row.width, row.height, row.format, row.first, row.count), row.bytes)
            << row.width << "x" << row.height << " format " << row.format << " from " << row.first;
    }
}

TEST(LevelGeometry, LevelOffsetsAndCounts)
{
    EXPECT_EQ(mipLevelCount(256, 64), 9);
    const int offsets[] = {0, 65536, 81920, 86016, 87040, 87296, 87360, 87376, 87384};
    for (int level = 0; level < 9; ++level) EXPECT_EQ(mipMappedSize(256, 64, FORMAT_RGBA8, 0, level), offsets[level]);
    EXPECT_EQ(mipPixelCount(256, 64, 0, ALL_LEVELS), 87388 / 4);
    EXPECT_EQ(mipPixelCount(256, 64, 5, 3), 8 * 2 + 4 * 1 + 2 * 1);

    const int dxtOffsets[] = {0, 64, 80, 96};
    for (int level = 0; level < 4; ++level) EXPECT_EQ(mipMappedSize(8, 8, FORMAT_DXT5, 0, level), dxtOffsets[level]);

    const int counts[][3] = {{1, 1, 1}, {2, 1, 2}, {256, 256, 9}, {300, 20, 9}, {4, 1, 3}, {0, 0, 0}, {-4, -4, 0}};
    for (const auto& c : counts) EXPECT_EQ(mipLevelCount(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
    EXPECT_EQ(levelSide(256, 3), 32);
    EXPECT_EQ(levelSide(64, 7), 1);
    EXPECT_EQ(levelSide(64, 31), 1);
}

TEST(ImageRecord, PixelsOfHeldLevelsOnly)
{
    Image image;
    imageFromBytes(image, 4, 4, FORMAT_RGBA8, std::vector<unsigned char>(64, 7), WITH_MIP_LEVELS);
    EXPECT_EQ(image.levelCount, 3);
    EXPECT_EQ(image.getPixels(0), image.pixels);
    EXPECT_EQ(image.getPixels(1), image.pixels + 64);
    EXPECT_EQ(image.getPixels(2), image.pixels + 80);
    EXPECT_EQ(image.getPixels(3), nullptr);
    EXPECT_EQ(image.getPixels(-1), nullptr);
}

TEST(ImageRecord, AdoptAndClearRespectOwnership)
{
    unsigned char lent[512 * 4] = {};
    Image image;
    image.adoptPixels(lent, 512, 1, FORMAT_RGBA8, BORROWS_PIXELS, WITH_MIP_LEVELS);
    EXPECT_EQ(image.levelCount, 10);
    EXPECT_FALSE(image.ownsPixels);
    image.adoptPixels(lent, 512, 1, FORMAT_RGBA8, BORROWS_PIXELS, LEVEL_ZERO_ONLY);
    EXPECT_EQ(image.levelCount, 1);
    image.clear();  // must not free the lent buffer (the sanitizer build would catch it)
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.levelCount, 0);
    EXPECT_EQ(image.format, FORMAT_NONE);

    // An owned buffer is freed by adoptPixels, clear and destruction (leak checks catch misses).
    auto* owned = static_cast<unsigned char*>(std::malloc(16));
    image.adoptPixels(owned, 2, 2, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    image.adoptPixels(static_cast<unsigned char*>(std::malloc(16)), 2, 2, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
}

// A 4x2 RGBA DDS that every extension case can copy under another name.
std::string sampleDDS(const TempDir& dir)
{
    Image image;
    imageFromBytes(image, 4, 2, FORMAT_RGBA8, std::vector<unsigned char>(32, 9));
    const std::string name = dir.file("sample.dds");
    EXPECT_TRUE(image.saveImage(name.c_str(), RGB_ORDER, 75));
    return readAll(name);
}

TEST(FilesByName, ExtensionPicksTheReaderWhateverItsCase)
{
    TempDir dir;
    const std::string dds = sampleDDS(dir);
    struct Case {
        std::string name;
        bool loads;
    } cases[] = {
        {"PICTURE.DDS", true},      {"picture.Dds", true},     {"picture.dds.bak", false},
        {"picture", false},         {"maps.old/picture", false}, {"picture.gif", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::filesystem::create_directories(dir.file("maps.old"));
        writeAll(path, dds);
        Image image;
        imageFromBytes(image, 2, 2, FORMAT_RGBA8, std::vector<unsigned char>(16, 1));  // a previous image
        EXPECT_EQ(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(image.width, 4);
            EXPECT_EQ(image.levelCount, 1);
        } else {
            EXPECT_EQ(image.pixels, nullptr) << c.name;
            EXPECT_EQ(image.width, 0) << c.name;
        }
    }
}

TEST(FilesByName, SaveRefusesUnknownNamesWithoutCreatingFiles)
{
    TempDir dir;
    Image image;
    imageFromBytes(image, 2, 2, FORMAT_RGBA8, std::vector<unsigned char>(16, 1));
    for (const char* name : {"out.gif", "out"}) {
        const std::string path = dir.file(name);
        EXPECT_FALSE(image.saveImage(path.c_str(), RGB_ORDER, 75)) << name;
        EXPECT_FALSE(fileExists(path)) << name;
    }
}

TEST(FilesByName, MipModesShapeTheLoadedRecord)
{
    TempDir dir;
    struct Case {
        int width, height, mipMode;
        PixelFormat format;
        int expectWidth, expectHeight, expectLevels;
    } cases[] = {
        {300, 200, MIPS_NONE, FORMAT_RGBA8, 300, 200, 1},
        {300, 200, MIPS_ROOM, FORMAT_RGBA8, 256, 256, 1},
        {300, 200, MIPS_BUILT, FORMAT_RGBA8, 256, 256, 9},
        {256, 256, MIPS_ROOM, FORMAT_RGBA8, 256, 256, 1},  // a one-level DDS keeps its one level
        {100, 100, MIPS_ROOM, FORMAT_DXT5, 100, 100, 1},
        {100, 100, MIPS_BUILT, FORMAT_DXT5, 100, 100, 1},
        {1, 3, MIPS_BUILT, FORMAT_RGB8, 1, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " +
                     std::to_string(c.mipMode));
        Image source;
        imageFromBytes(source, c.width, c.height, c.format,
                       std::vector<unsigned char>(size_t(mipMappedSize(c.width, c.height, c.format, 0, 1)), 0x40));
        const std::string path = dir.file("mode.dds");
        ASSERT_TRUE(source.saveImage(path.c_str(), RGB_ORDER, 75));
        Image loaded;
        ASSERT_TRUE(loaded.loadImage(path.c_str(), RGB_ORDER, c.mipMode));
        EXPECT_EQ(loaded.width, c.expectWidth);
        EXPECT_EQ(loaded.height, c.expectHeight);
        EXPECT_EQ(loaded.levelCount, c.expectLevels);
        if (c.mipMode == MIPS_BUILT && !isCompressed(c.format)) {
            // Built levels of a flat image are flat.
            const unsigned char* last = loaded.getPixels(loaded.levelCount - 1);
            EXPECT_EQ(last[0], 0x40);
        }
    }
}

}  // namespace
