/*
 * Checks image sizes, level offsets, buffer ownership and loading and saving by file name, and
 * holds the pixel format table to what the code does with each format. The table tests walk the
 * ids from everyFormat and compare one fact with another, or with whether createMipMaps, resize
 * and saveImage succeed. The geometry tests fill in only width, height and format, since sizes and
 * offsets are worked out without pixels; tests that need pixels build a record with imageFromBytes
 * or hand it a buffer. Tests that touch files each work in a TempDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/Image.h"
#include "tests/FormatFixtures.h"
#include "tests/RgbaView.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// Every id the format table has a row for.
std::vector<PixelFormat> everyFormat()
{
    std::vector<PixelFormat> formats;
    // The range includes both ends, so a format added after FORMAT_RESERVED22 is not visited until
    // this bound moves, and the test of ids outside the table has to move with it.
    for (int id = FORMAT_NONE; id <= FORMAT_RESERVED22; ++id) formats.push_back(PixelFormat(id));
    return formats;
}

// A record of one level of the given format whose bytes count up, so that
// every byte and every pixel differs from its neighbours.
void makeCountingImage(Image& image, int width, int height, PixelFormat format)
{
    // getMipMappedSize reads these three fields, so they must be set before the buffer can be
    // sized.
    image.width = width;
    image.height = height;
    image.format = format;
    // A size that does not fit comes back as -1; without the clamp to 0 the cast to size_t would
    // ask for an enormous buffer.
    Bytes pixels(size_t(std::max(image.getMipMappedSize(0, 1), 0)));
    // 37 is odd, so the values run through all 256 bytes before repeating: 11, 48, 85 and so on.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(i * 37 + 11);
    imageFromBytes(image, width, height, format, pixels);
}

TEST(PixelFormatTable, LevelSizesFollowFromPixelOrBlockBytes)
{
    // Sides that are not whole blocks, so block rounding shows.
    const int width = 6, height = 5, blocks = 2 * 2;
    // With 4 x 4 blocks, 6 x 5 rounds up to 2 x 2 blocks: DXT1 at 8 bytes a block takes 32 bytes,
    // while RGB8 takes 6 * 5 * 3 = 90.
    for (PixelFormat format : everyFormat()) {
        SCOPED_TRACE("format " + std::to_string(format));
        Image level;
        level.width = width;
        level.height = height;
        level.format = format;
        // For a compressed format this is the size of one block, not of one pixel.
        const int bytes = getBytesPerPixel(format);
        EXPECT_EQ(bytes == 0, getChannels(format) == 0) << "a format holds bytes exactly when it has channels";
        if (isCompressed(format)) {
            EXPECT_EQ(level.getMipMappedSize(0, 1), blocks * bytes);
            // The chain is 6x5, 3x2, 1x1, so the last of its three levels is the single pixel.
            EXPECT_EQ(level.getMipMappedSize(level.getMipLevelCount() - 1, 1), bytes) << "1 x 1 takes a whole block";
            EXPECT_EQ(getBytesPerChannel(format), 0);
        } else {
            EXPECT_EQ(level.getMipMappedSize(0, 1), width * height * bytes);
        }
        // Channels of whole bytes fill the pixel; packed layouts have none.
        if (getBytesPerChannel(format) > 0) {
            EXPECT_EQ(getChannels(format) * getBytesPerChannel(format), bytes);
        }
    }
}

TEST(PixelFormatTable, IdsOutsideTheTableHaveNoFacts)
{
    // The first id past either end, where a row lookup without a range check would read outside
    // the table.
    for (PixelFormat format : {PixelFormat(FORMAT_RESERVED22 + 1), PixelFormat(-1)}) {
        SCOPED_TRACE("format " + std::to_string(format));
        EXPECT_EQ(getChannels(format), 0);
        EXPECT_EQ(getBytesPerPixel(format), 0);
        EXPECT_EQ(getBytesPerChannel(format), 0);
        EXPECT_FALSE(isCompressed(format));
        EXPECT_FALSE(hasBoxFilter(format));
        EXPECT_FALSE(canResample(format));
        EXPECT_FALSE(writerTakes(FileWriterKind::DDS, format));
    }
}

TEST(PixelFormatTable, MipMapsAndResizeTakeTheFormatsTheTableSays)
{
    for (PixelFormat format : everyFormat()) {
        // Rows without bytes give no pixels to filter or resize.
        if (getBytesPerPixel(format) == 0) continue;
        SCOPED_TRACE("format " + std::to_string(format));
        Image chain, resized;
        // 4 x 4 is one whole block and a power of two, so the size gives no reason to refuse and
        // the result depends on the format alone.
        makeCountingImage(chain, 4, 4, format);
        EXPECT_EQ(chain.createMipMaps(), hasBoxFilter(format));
        // A record of its own, so that resize does not start from what createMipMaps left behind.
        makeCountingImage(resized, 4, 4, format);
        EXPECT_EQ(resized.resize(2, 2, FILTER_LINEAR), canResample(format));
    }
}

// Pixels of both records as R, G, B, A agree; alpha only where both hold it.
void expectSamePicture(const Image& written, const Image& read)
{
    const Bytes before = asRgba(written), after = asRgba(read);
    // The loop below indexes both buffers by the size of one, so it may run only when the sizes
    // agree. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(after.size(), before.size());
    const bool alpha = getChannels(written.format) == 4 && getChannels(read.format) == 4;
    for (size_t i = 0; i < before.size(); ++i) {
        // Every fourth byte is alpha: index 7 is pixel 1, channel 3. When one side has no alpha
        // channel, its value there says nothing about the file.
        if (i % 4 == 3 && !alpha) continue;
        ASSERT_EQ(after[i], before[i]) << "pixel " << i / 4 << ", channel " << i % 4;
    }
}

TEST(PixelFormatTable, EveryWriterTakesExactlyItsFormatsAndReadsThemBack)
{
    const struct {
        FileWriterKind kind;
        const char* extension;
        bool lossless;
    } writers[] = {
        {FileWriterKind::DDS, ".dds", true}, {FileWriterKind::TGA, ".tga", true}, {FileWriterKind::BMP, ".bmp", true},
        {FileWriterKind::PCX, ".pcx", true}, {FileWriterKind::PNG, ".png", true}, {FileWriterKind::JPEG, ".jpg", false},
    };
    // Guards the list above: a writable kind without a row fails here instead of going untested.
    // Only the first extension of a kind is compared.
    for (const ImageFileKind& kind : writableFileKinds()) {
        const auto named = [&](const auto& writer) { return kind.extensions.front() == writer.extension; };
        EXPECT_TRUE(std::any_of(std::begin(writers), std::end(writers), named))
            << kind.extensions.front() << " is written but not checked here";
    }
    TempDir dir;
    for (const auto& writer : writers) {
        for (PixelFormat format : everyFormat()) {
            SCOPED_TRACE(std::string(writer.extension) + " of format " + std::to_string(format));
            const std::string path = dir.file(std::string("out") + writer.extension);
            Image image;
            // Formats without bytes are not skipped here, so saveImage must agree with writerTakes
            // on a record without pixels too.
            makeCountingImage(image, 8, 4, format);
            const bool taken = writerTakes(writer.kind, format);
            ASSERT_EQ(image.saveImage(path.c_str(), RGB_ORDER, 75), taken);
            if (!taken) {
                // The path is the same for every format of a writer, so this holds only because
                // the previous round removed its file.
                EXPECT_FALSE(fileExists(path));
                continue;
            }
            Image back;
            ASSERT_TRUE(back.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE));
            EXPECT_EQ(back.width, image.width);
            EXPECT_EQ(back.height, image.height);
            // DDS must give back the very format and bytes. The other lossless kinds may load as a
            // different format, so they are compared as RGBA, and JPEG only by its sides.
            if (writer.kind == FileWriterKind::DDS) {
                EXPECT_EQ(back.format, format);
                EXPECT_EQ(level0(back), level0(image));
            } else if (writer.lossless) {
                expectSamePicture(image, back);
            }
            std::remove(path.c_str());
        }
    }
}

TEST(NearestPowerOfTwo, HalfWayGoesUp)
{
    // 384 lies exactly between 256 and 512 and goes up, while 383 goes down; 3, 6, 12 and 768 are
    // half way too. 1 << 30 is the largest power of two an int holds, so looking for the next one
    // would overflow.
    const int cases[][2] = {
        {1, 1},     {2, 2},     {3, 4},     {5, 4},     {6, 8},      {11, 8},      {12, 16},
        {300, 256}, {383, 256}, {384, 512}, {640, 512}, {768, 1024}, {1000, 1024}, {1 << 30, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(nearestPowerOfTwo(c[0]), c[1]) << c[0];
}

// One call of getMipMappedSize: `first` and `count` are its arguments, `bytes` its result, which
// is 0 when no level is asked for and -1 when the size does not fit.
struct SizeRow {
    int width, height;
    PixelFormat format;
    int first, count, bytes;
};

TEST(LevelGeometry, MipMappedSizes)
{
    // The first row adds nine levels, 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 4 = 87388;
    // the second takes levels 2 and 3, 4096 + 1024. For 6x6 DXT1 the levels hold 4, 1 and 1 blocks
    // of 8 bytes, 48 in all.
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
        Image image;
        image.width = row.width;
        image.height = row.height;
        image.format = row.format;
        EXPECT_EQ(image.getMipMappedSize(row.first, row.count), row.bytes)
            << row.width << "x" << row.height << " format " << row.format << " from " << row.first;
    }
}

TEST(LevelGeometry, LevelOffsetsAndCounts)
{
    Image image;
    image.width = 256;
    image.height = 64;
    image.format = FORMAT_RGBA8;
    image.levelCount = image.getMipLevelCount();
    EXPECT_EQ(image.levelCount, 9);
    const int offsets[] = {0, 65536, 81920, 86016, 87040, 87296, 87360, 87376, 87384};
    // The bytes of the first `level` levels are also the offset of that level: level 2 starts at
    // 65536 + 16384 = 81920.
    for (int level = 0; level < 9; ++level) EXPECT_EQ(image.getMipMappedSize(0, level), offsets[level]);
    EXPECT_EQ(image.getPixelCount(0, ALL_LEVELS), 87388 / 4);
    EXPECT_EQ(image.getPixelCount(5, 3), 8 * 2 + 4 * 1 + 2 * 1);

    Image dxt;
    dxt.width = dxt.height = 8;
    dxt.format = FORMAT_DXT5;
    // Four blocks of 16 bytes, then one block for each smaller level, since 2x2 and 1x1 still take
    // a whole one.
    const int dxtOffsets[] = {0, 64, 80, 96};
    for (int level = 0; level < 4; ++level) EXPECT_EQ(dxt.getMipMappedSize(0, level), dxtOffsets[level]);

    // The longer side decides: 300x20 halves through 150, 75, 37, 18, 9, 4 and 2 to 1, nine
    // levels. Sides of zero or less have none.
    const int counts[][3] = {{1, 1, 1}, {2, 1, 2}, {256, 256, 9}, {300, 20, 9}, {4, 1, 3}, {0, 0, 0}, {-4, -4, 0}};
    for (const auto& c : counts) {
        Image sized;
        sized.width = c[0];
        sized.height = c[1];
        EXPECT_EQ(sized.getMipLevelCount(), c[2]) << c[0] << "x" << c[1];
    }
    EXPECT_EQ(image.getWidth(3), 32);
    // A height of 64 reaches 1 at level 6 and stays there, even for a level far past the chain.
    EXPECT_EQ(image.getHeight(7), 1);
    EXPECT_EQ(image.getHeight(31), 1);
}

TEST(ImageRecord, PixelsOfHeldLevelsOnly)
{
    Image image;
    // Level 0 fills the 64 bytes given; levels 1 and 2 add 16 and 4, which puts them at offsets 64
    // and 80.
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
    // Ten levels follow from the longer side, 512 down to 1. The array is on the stack, so
    // adopting again below must not free it either.
    image.adoptPixels(lent, 512, 1, FORMAT_RGBA8, BORROWS_PIXELS, WITH_MIP_LEVELS);
    EXPECT_EQ(image.levelCount, 10);
    EXPECT_FALSE(image.ownsPixels);
    image.adoptPixels(lent, 512, 1, FORMAT_RGBA8, BORROWS_PIXELS, LEVEL_ZERO_ONLY);
    EXPECT_EQ(image.levelCount, 1);
    image.clear();  // must not free the lent buffer (the sanitizer build would catch it)
    EXPECT_EQ(image.pixels, nullptr);
    // An empty record counts as owning its pixels, whatever the buffer before it was.
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.levelCount, 0);
    EXPECT_EQ(image.format, FORMAT_NONE);

    // An owned buffer is freed by adoptPixels, clear and destruction (leak checks catch misses).
    auto* owned = static_cast<unsigned char*>(std::malloc(16));
    image.adoptPixels(owned, 2, 2, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
    // Adopting a second buffer has to free the first, and the destructor frees this one.
    image.adoptPixels(static_cast<unsigned char*>(std::malloc(16)), 2, 2, FORMAT_RGBA8, OWNS_PIXELS, LEVEL_ZERO_ONLY);
}

// A 4x2 RGBA DDS that every extension case can copy under another name.
std::string sampleDDS(const TempDir& dir)
{
    Image image;
    imageFromBytes(image, 4, 2, FORMAT_RGBA8, std::vector<unsigned char>(32, 9));
    const std::string name = dir.file("sample.dds");
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(image.saveImage(name.c_str(), RGB_ORDER, 75));
    return readAll(name);
}

TEST(FilesByName, ExtensionPicksTheReaderWhateverItsCase)
{
    TempDir dir;
    const std::string dds = sampleDDS(dir);
    // Each name holds the same good DDS bytes, so only the name can make a load fail. The dot in
    // "maps.old/picture" belongs to the folder and must not be taken for an extension.
    struct Case {
        std::string name;
        bool loads;
    } cases[] = {
        {"PICTURE.DDS", true}, {"picture.Dds", true},       {"picture.dds.bak", false},
        {"picture", false},    {"maps.old/picture", false}, {"picture.gif", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        std::filesystem::create_directories(dir.file("maps.old"));
        writeAll(path, dds);
        Image image;
        // A failed load must clear this 2x2 image rather than leave it behind, and a good one must
        // replace it.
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
    // An extension without a writer, and no extension at all.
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
        int width, height;
        MipMode mipMode;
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
                     std::to_string(int(c.mipMode)));
        Image source;
        source.width = c.width;
        source.height = c.height;
        source.format = c.format;
        imageFromBytes(source, c.width, c.height, c.format,
                       std::vector<unsigned char>(size_t(source.getMipMappedSize(0, 1)), 0x40));
        const std::string path = dir.file("mode.dds");
        ASSERT_TRUE(source.saveImage(path.c_str(), RGB_ORDER, 75));
        Image loaded;
        ASSERT_TRUE(loaded.loadImage(path.c_str(), RGB_ORDER, c.mipMode));
        EXPECT_EQ(loaded.width, c.expectWidth);
        EXPECT_EQ(loaded.height, c.expectHeight);
        EXPECT_EQ(loaded.levelCount, c.expectLevels);
        // The compressed case has no built levels, and its bytes are block data rather than
        // colours.
        if (c.mipMode == MIPS_BUILT && !isCompressed(c.format)) {
            // Built levels of a flat image are flat.
            const unsigned char* last = loaded.getPixels(loaded.levelCount - 1);
            EXPECT_EQ(last[0], 0x40);
        }
    }
}

}  // namespace
