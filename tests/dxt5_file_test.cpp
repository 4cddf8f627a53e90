// The DXT5 chain writer: a level of one colour takes a shorter path, which
// must give the very bytes of the general one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "image/BoxFilter.h"
#include "image/Image.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"
#include "texconv/Dxt5Encoder.h"
#include "texconv/Dxt5File.h"

namespace {

// The two DIFFERS cases put one odd pixel at an end of the level, where a check that skipped its
// first or last pixel would still report one colour.
enum class Colour { WHITE, ONE_OTHER, FIRST_PIXEL_DIFFERS, LAST_PIXEL_DIFFERS };

// B, G, R, A pixels: alpha a ramp with an edge, colour as `colour` says.
std::vector<unsigned char> channelLevel(int w, int h, Colour colour)
{
    // Every byte starts at 255, so WHITE needs no colour written below; alpha is overwritten for
    // each pixel.
    std::vector<unsigned char> bgra(size_t(w) * h * 4, 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* pixel = &bgra[(size_t(y) * w + x) * 4];
            if (colour != Colour::WHITE) {
                pixel[0] = 10;
                pixel[1] = 200;
                pixel[2] = 37;
            }
            // The % binds tighter than the ^, so the ramp is wrapped to a byte before bit 0x40 is
            // flipped right of the middle. With w = 13, x = 7, y = 0: 259 % 256 = 3, then 3 ^ 0x40
            // = 67.
            pixel[3] = (unsigned char)((x * 37 + y * 11) % 256 ^ (x > w / 2 ? 0x40 : 0));
        }
    if (colour == Colour::FIRST_PIXEL_DIFFERS) bgra[0] = 11;               // blue
    // The last pixel's four bytes end the buffer, so red, the third of them, is at size - 2.
    if (colour == Colour::LAST_PIXEL_DIFFERS) bgra[bgra.size() - 2] = 36;  // red
    return bgra;
}

// The chain as the general path makes it: every level filtered in all four
// channels and encoded whole.
std::string generalChain(std::vector<unsigned char> level, int w, int h, int threads)
{
    std::string blocks;
    for (;;) {
        std::string out(dxt5LevelSize(w, h), '\0');
        encodeDxt5Level(level.data(), w, h, reinterpret_cast<unsigned char*>(&out[0]), threads);
        blocks += out;
        // The test comes after the 1 x 1 level is appended and before the halving: halving 1 x 1
        // gives 1 x 1 again, and the loop would never end.
        if (w == 1 && h == 1) return blocks;
        // Sides halve rounding down and stop at 1: 13 x 7 goes to 6 x 3, 3 x 1 and 1 x 1. w and h
        // keep the old size until the filter has run, since it takes the source's dimensions.
        const int nextW = w > 1 ? w / 2 : 1, nextH = h > 1 ? h / 2 : 1;
        std::vector<unsigned char> next(size_t(nextW) * nextH * 4);
        boxFilter8(next.data(), level.data(), w, h, 4);
        level.swap(next);
        w = nextW;
        h = nextH;
    }
}

TEST(Dxt5File, EveryColourCaseGivesTheGeneralPathsBlocks)
{
    const struct {
        int w, h;
        Colour colour;
    } cases[] = {
        {1, 1, Colour::WHITE},
        {3, 5, Colour::WHITE},
        {13, 7, Colour::ONE_OTHER},
        {64, 32, Colour::WHITE},
        {13, 7, Colour::FIRST_PIXEL_DIFFERS},
        {3, 5, Colour::LAST_PIXEL_DIFFERS},
        {64, 32, Colour::LAST_PIXEL_DIFFERS},
    };
    TempDir dir;
    for (const auto& c : cases)
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " colour case " +
                         std::to_string(int(c.colour)) + ", threads " + std::to_string(threads));
            const std::vector<unsigned char> bytes = channelLevel(c.w, c.h, c.colour);
            Image image;
            ASSERT_TRUE(imageFromBytes(image, c.w, c.h, FORMAT_RGBA8, bytes));
            const std::string path = dir.file("chain-" + std::to_string(threads) + "-" + std::to_string(c.w) + "x" +
                                              std::to_string(c.h) + "-" + std::to_string(int(c.colour)) + ".dds");
            ASSERT_TRUE(writeDxt5File(image, path.c_str(), threads));
            const std::string file = readAll(path);
            // substr throws when its start lies past the end, so a file shorter than the header
            // has to stop the test here.
            ASSERT_GE(file.size(), size_t(DDS_HEADER_SIZE));
            // A bare comparison keeps a mismatch from printing two binary strings; the trace above
            // names the failing case.
            EXPECT_TRUE(file.substr(DDS_HEADER_SIZE) == generalChain(bytes, c.w, c.h, threads));
        }
}

TEST(Dxt5File, ALevelOfSeveralBandsGivesTheGeneralPathsBlocks)
{
    // Blocks are written a band of rows at a time: this level takes more
    // than one band, the last one short and overhanging the picture.
    constexpr int W = 4096, H = 517;
    TempDir dir;
    for (const Colour colour : {Colour::WHITE, Colour::LAST_PIXEL_DIFFERS}) {
        SCOPED_TRACE("colour case " + std::to_string(int(colour)));
        // 517 rows are 129 full block rows of four and one row more, so the last row of blocks has
        // a single picture row in it.
        const std::vector<unsigned char> bytes = channelLevel(W, H, colour);
        Image image;
        ASSERT_TRUE(imageFromBytes(image, W, H, FORMAT_RGBA8, bytes));
        const std::string path = dir.file("bands-" + std::to_string(int(colour)) + ".dds");
        ASSERT_TRUE(writeDxt5File(image, path.c_str(), 2));
        const std::string file = readAll(path);
        ASSERT_GE(file.size(), size_t(DDS_HEADER_SIZE));
        EXPECT_TRUE(file.substr(DDS_HEADER_SIZE) == generalChain(bytes, W, H, 2));
    }
}

TEST(Dxt5File, FindsAConstantColourWhateverTheAlpha)
{
    unsigned char bgr[3] = {0, 0, 0};
    // The count is in pixels, 13 * 7 = 91. The temporary vector lives until the whole statement
    // ends, so its data stays valid during the call.
    ASSERT_TRUE(hasConstantColour(channelLevel(13, 7, Colour::ONE_OTHER).data(), 91, bgr, 1));  // a run and a part
    EXPECT_EQ(std::vector<unsigned char>(bgr, bgr + 3), (std::vector<unsigned char>{10, 200, 37}));
    for (const Colour colour : {Colour::FIRST_PIXEL_DIFFERS, Colour::LAST_PIXEL_DIFFERS})
        EXPECT_FALSE(hasConstantColour(channelLevel(13, 7, colour).data(), 91, bgr, 1)) << int(colour);
}

TEST(Dxt5File, ChecksALargeLevelOnSeveralWorkers)
{
    constexpr int SIDE = 1024;  // large enough to be shared out
    unsigned char bgr[3];
    for (const int threads : {2, 3}) {
        EXPECT_TRUE(
            hasConstantColour(channelLevel(SIDE, SIDE, Colour::ONE_OTHER).data(), size_t(SIDE) * SIDE, bgr, threads));
        // The odd pixel sits at the very start or the very end, so a difference found in either
        // place has to reach the final answer.
        for (const Colour colour : {Colour::FIRST_PIXEL_DIFFERS, Colour::LAST_PIXEL_DIFFERS})
            EXPECT_FALSE(hasConstantColour(channelLevel(SIDE, SIDE, colour).data(), size_t(SIDE) * SIDE, bgr, threads))
                << int(colour) << ", threads " << threads;
    }
}

}  // namespace
