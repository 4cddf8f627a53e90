// DDS files as other tools write them (GIMP, ImageMagick, NVIDIA Texture
// Tools: tests/fixtures/dds-kinds, with the commands in its INDEX.tsv),
// each against a decode by an independent reader of the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Image.h"
#include "tests/RgbaView.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

namespace {

std::string fixture(const std::string& name) { return std::string(BUMPWELD_FIXTURES) + "/dds-kinds/" + name; }

struct Kind {
    const char* file;
    PixelFormat format;  // as loaded
    int tolerance;       // per channel against the reference: decoders round packed and block colours apart
};

// Packed channels of fewer than 8 bits: readers scale them with one rounding
// or another. Interpolated block colours: likewise, by a little more.
constexpr int EXACT = 0, PACKED = 1, BLOCKS = 3;

const Kind READABLE[] = {
    {"l8.dds", FORMAT_I8, EXACT},
    {"l8-rgbmasks.dds", FORMAT_I8, EXACT},
    {"a8.dds", FORMAT_I8, EXACT},  // the alpha values are the heights
    {"a8l8.dds", FORMAT_RGBA8, EXACT},
    {"a8l8-rgbflag.dds", FORMAT_RGBA8, EXACT},
    {"r5g6b5.dds", FORMAT_RGB565, PACKED},
    {"a1r5g5b5.dds", FORMAT_RGBA8, PACKED},
    {"a4r4g4b4.dds", FORMAT_RGBA8, PACKED},
    {"a2b10g10r10.dds", FORMAT_RGBA8, PACKED},
    {"r3g3b2.dds", FORMAT_RGBA8, PACKED},
    {"r8g8b8.dds", FORMAT_RGB8, EXACT},
    {"b8g8r8.dds", FORMAT_RGB8, EXACT},
    {"a8r8g8b8.dds", FORMAT_RGBA8, EXACT},
    {"a8b8g8r8.dds", FORMAT_RGBA8, EXACT},
    {"a8r8g8b8-mips.dds", FORMAT_RGBA8, EXACT},
    {"dxt1.dds", FORMAT_DXT1, BLOCKS},
    {"dxt1a.dds", FORMAT_DXT1, BLOCKS},
    {"dxt1-gimp.dds", FORMAT_DXT1, BLOCKS},
    {"dxt3.dds", FORMAT_DXT3, BLOCKS},
    {"dxt3-gimp.dds", FORMAT_DXT3, BLOCKS},
    {"dxt5.dds", FORMAT_DXT5, BLOCKS},
    {"dxt5-gimp.dds", FORMAT_DXT5, BLOCKS},
    {"dxt5-mips.dds", FORMAT_DXT5, BLOCKS},
    {"dxt5-normalflag.dds", FORMAT_DXT5, BLOCKS},
    {"ati1.dds", FORMAT_I8, BLOCKS},
    {"ati1-gimp.dds", FORMAT_I8, BLOCKS},
    {"ati2.dds", FORMAT_ATI2, BLOCKS},
    {"ati2-a2xy.dds", FORMAT_ATI2, BLOCKS},
    {"dx10-bc1-unorm.dds", FORMAT_DXT1, BLOCKS},
    {"dx10-bc2-unorm.dds", FORMAT_DXT3, BLOCKS},
    {"dx10-bc3-unorm.dds", FORMAT_DXT5, BLOCKS},
    {"dx10-bc4-unorm.dds", FORMAT_I8, BLOCKS},
    {"dx10-bc5-unorm.dds", FORMAT_ATI2, BLOCKS},
    {"dx10-b8g8r8a8-unorm.dds", FORMAT_RGBA8, EXACT},
    {"dx10-r8g8b8a8-unorm.dds", FORMAT_RGBA8, EXACT},
    {"dx10-r8-unorm.dds", FORMAT_I8, EXACT},
    {"dx10-a8-unorm.dds", FORMAT_I8, EXACT},
    {"dx10-b5g6r5-unorm.dds", FORMAT_RGB565, PACKED},
    {"dx10-b5g5r5a1-unorm.dds", FORMAT_RGBA8, PACKED},
    {"dx10-b4g4r4a4-unorm.dds", FORMAT_RGBA8, PACKED},
    {"dx10-r10g10b10a2-unorm.dds", FORMAT_RGBA8, PACKED},
    {"dx10-unknown-rgb8.dds", FORMAT_RGB8, EXACT},  // no DXGI format: the old fields describe the pixels
};

TEST(DdsKinds, EveryKindOtherToolsWriteReadsAsAnIndependentReaderSeesIt)
{
    for (const Kind& kind : READABLE) {
        SCOPED_TRACE(kind.file);
        Image ours, reference;
        const LoadResult loaded = loadImageFile(ours, fixture(kind.file).c_str(), RGB_ORDER, MIPS_NONE);
        ASSERT_TRUE(loaded) << loaded.reason();
        EXPECT_EQ(ours.format, kind.format);
        const std::string expected = fixture(std::string(kind.file) + ".expected.png");
        ASSERT_TRUE(reference.loadImage(expected.c_str(), RGB_ORDER, MIPS_NONE));
        ASSERT_EQ(ours.width, reference.width);
        ASSERT_EQ(ours.height, reference.height);

        const std::vector<unsigned char> mine = asRgba(ours), theirs = asRgba(reference);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            const int difference = std::abs(int(mine[i]) - int(theirs[i]));
            if (difference > worst) worst = difference, worstAt = i;
        }
        EXPECT_LE(worst, kind.tolerance) << "pixel " << worstAt / 4 << ", channel " << worstAt % 4;
    }
}

TEST(DdsKinds, LevelsTheFileHoldsAreRead)
{
    for (const char* file : {"dxt5-mips.dds", "a8r8g8b8-mips.dds"}) {
        SCOPED_TRACE(file);
        Image image;
        ASSERT_TRUE(image.loadDDS(fixture(file).c_str(), RGB_ORDER, WITH_MIP_LEVELS));
        EXPECT_EQ(image.levelCount, 4);  // 8x6, 4x3, 2x1, 1x1
    }
}

TEST(DdsKinds, GreyHeightsAreTheBytesOfReducingTheColourAfterwards)
{
    // Every kind, in both orders: 24- and 32-bit colour is made grey as it
    // is read, the rest as before; either way the bytes are those of reading
    // the file whole and reducing it after.
    const auto greyOrReduced = [](Image& image, ChannelOrder order) {
        EXPECT_TRUE(image.format == FORMAT_I8 || image.toGrayScale(order, SHRINK_BUFFER));
    };
    for (const Kind& kind : READABLE) {
        for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::string(kind.file) + (order == RGB_ORDER ? ", RGB order" : ", BGR order"));
            Image direct, whole;
            ASSERT_TRUE(loadImageFile(direct, fixture(kind.file).c_str(), order, MIPS_NONE, GREY_HEIGHTS));
            ASSERT_TRUE(loadImageFile(whole, fixture(kind.file).c_str(), order, MIPS_NONE, KEEP_16_BIT_GREY));
            greyOrReduced(direct, order);
            greyOrReduced(whole, order);
            EXPECT_EQ(direct.format, FORMAT_I8);
            EXPECT_EQ(direct.levelCount, 1);
            EXPECT_EQ(levelBytes(direct, 0), levelBytes(whole, 0));
        }
    }

    // A colour file cut short is refused as damaged before anything is held.
    const std::string bytes = readAll(fixture("a8r8g8b8.dds"));
    ASSERT_GT(bytes.size(), 129u);
    TempDir dir;
    const std::string cut = dir.file("cut.dds");
    writeAll(cut, bytes.substr(0, bytes.size() - 1));
    Image image;
    const LoadResult loaded = loadImageFile(image, cut.c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS);
    EXPECT_EQ(loaded.failure(), LoadFailure::DAMAGED) << loaded.reason();
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(DdsKinds, KindsWithoutAHeightMapAreRefusedAsUnsupported)
{
    for (const char* file : {"cube-a8r8g8b8.dds", "volume-a8r8g8b8.dds", "dx10-array2-b8g8r8a8.dds"}) {
        SCOPED_TRACE(file);
        Image image;
        for (const GreyReading reading : {EIGHT_BIT_GREY, GREY_HEIGHTS}) {
            const LoadResult loaded = loadImageFile(image, fixture(file).c_str(), RGB_ORDER, MIPS_NONE, reading);
            EXPECT_EQ(loaded.failure(), LoadFailure::UNSUPPORTED) << loaded.reason();
            EXPECT_EQ(image.pixels, nullptr);
        }
    }
}

TEST(DdsKinds, HalfFloatsAstcencWroteAreRead)
{
    // No other reader here decodes the file (see INDEX.tsv), and astcenc's
    // round trip through ASTC blocks strays far from source.png: the
    // pixels are held as floats, and the heights are float luma.
    Image ours, heights;
    ASSERT_TRUE(loadImageFile(ours, fixture("dx10-r16g16b16a16-float.dds").c_str(), RGB_ORDER, MIPS_NONE));
    EXPECT_EQ(ours.format, FORMAT_RGBA32F);
    EXPECT_EQ(ours.width, 8);
    EXPECT_EQ(ours.height, 6);
    ASSERT_TRUE(loadImageFile(heights, fixture("dx10-r16g16b16a16-float.dds").c_str(), RGB_ORDER, MIPS_NONE,
                              GREY_HEIGHTS));
    EXPECT_EQ(heights.format, FORMAT_I32F);
}

}  // namespace
