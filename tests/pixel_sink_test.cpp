// Heights read as rows arrive: which readers' rows are told to the normal
// map behind them, and that a row told is final.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/formats/ImageBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// The rows told, and each row's bytes when it was told.
struct RowLog : DecodedRows {
    std::vector<int> told;
    std::vector<Bytes> rowWhenTold;
    void ready(const Image& image, int rows) override
    {
        told.push_back(rows);
        const size_t rowBytes = size_t(image.width) * size_t(getBytesPerPixel(image.format));
        rowWhenTold.emplace_back(image.pixels + rowBytes * size_t(rows - 1), image.pixels + rowBytes * size_t(rows));
    }
    void abandon() override { ADD_FAILURE() << "a decode that succeeds abandons its rows"; }
};

TEST(GreyHeightSink, RowsArrivingFromTheTopAreToldEachOnceFinal)
{
    const struct {
        const char* fixture;
        bool told;  // else the rows come bottom-up, in passes, or as blocks, and the map is derived afterwards
    } cases[] = {
        {"tga/rgb24-top.tga", true},
        {"tga/rgb24-bottom.tga", false},
        {"bmp/rgb24.bmp", false},
        {"pcx/rgb24.pcx", true},
        {"jpeg/colour.jpg", true},
        {"png/rgb-9x9.png", true},
        {"png/rgb-9x9-interlaced.png", false},
        {"dds-kinds/a8r8g8b8.dds", true},
        {"dds-kinds/ati2.dds", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string name = fixture(c.fixture);
        const std::string text = readAll(name);
        const Bytes file(text.begin(), text.end());
        Image image;
        RowLog log;
        const LoadResult loaded =
            loadImageBytes(image, name.c_str(), file.data(), file.size(), {RGB_ORDER, MIPS_NONE, GREY_HEIGHTS}, &log);
        ASSERT_TRUE(loaded) << loaded.reason();
        if (!c.told) {
            EXPECT_TRUE(log.told.empty());
            continue;
        }
        EXPECT_EQ(image.format, FORMAT_I8);
        ASSERT_EQ(log.told.size(), size_t(image.height));
        for (int y = 0; y < image.height; ++y) {
            EXPECT_EQ(log.told[size_t(y)], y + 1);
            EXPECT_EQ(log.rowWhenTold[size_t(y)], Bytes(image.pixels + size_t(y) * size_t(image.width),
                                                        image.pixels + size_t(y + 1) * size_t(image.width)))
                << "row " << y << " changed after it was told";
        }
    }
}

}  // namespace

TEST(PixelLimit, EveryReaderRefusesMorePixelsThanTheCallerTakesSayingWhy)
{
    // A 4 x 3 picture in each kind of file: 12 pixels are taken, 11 are not.
    Image picture;
    imageFromBytes(picture, 4, 3, FORMAT_RGB8, Bytes(36, 0x5A));
    TempDir dir;
    for (const ImageFileKind& kind : writableFileKinds()) {
        const std::string name = "p" + kind.extensions.front();
        const std::string path = dir.file(name);
        ASSERT_TRUE(picture.saveImage(path.c_str(), RGB_ORDER, 90)) << name;
        for (const GreyReading grey : {EIGHT_BIT_GREY, GREY_HEIGHTS}) {
            SCOPED_TRACE(std::string(name) + (grey == GREY_HEIGHTS ? " as heights" : ""));
            Image image;
            EXPECT_TRUE(loadImageFile(image, path.c_str(), {RGB_ORDER, MIPS_NONE, grey, {12, "the test"}}));
            EXPECT_EQ(image.width, 4);
            const LoadResult refused =
                loadImageFile(image, path.c_str(), {RGB_ORDER, MIPS_ROOM, grey, {11, "the test"}});
            EXPECT_EQ(refused.failure(), LoadFailure::TOO_LARGE);
            EXPECT_EQ(refused.reason(), "4 x 3 is 12 pixels; the test takes at most 11");
            EXPECT_EQ(image.pixels, nullptr);
        }
    }
}

TEST(PixelLimit, APngHeaderOfMillionsOfPixelsIsRefusedBeforeItsRowsAreRead)
{
    // The header claims 30000 x 20000; no row follows it. The refusal names
    // the sides, not the missing rows: nothing past the header was read.
    const Bytes file = pngHeaderOnly(30000, 20000);
    Image image;
    const LoadResult refused = loadImageBytes(image, "huge.png", file.data(), file.size(),
                                              {RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, {536870911, "the converter"}});
    EXPECT_EQ(refused.failure(), LoadFailure::TOO_LARGE);
    EXPECT_EQ(refused.reason(), "30000 x 20000 is 600,000,000 pixels; the converter takes at most 536,870,911");
    EXPECT_EQ(image.pixels, nullptr);
}
