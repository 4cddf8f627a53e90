// Heights read as rows arrive: which readers' rows are told to the normal
// map behind them, and that a row told is final.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/ImageBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"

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
