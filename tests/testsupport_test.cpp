// The measures and references that tests, benchmarks and reports share,
// against figures worked out by hand: a mistake here would move every
// quality figure and weaken every comparison built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/BlockQuality.h"
#include "testsupport/MinMaxAlphaEncoder.h"
#include "testsupport/PlaneBlocks.h"

namespace {

// An interpolated-alpha block: end values and sixteen 3-bit indices.
std::vector<uint8_t> alphaBlock(uint8_t a0, uint8_t a1, const std::vector<int>& indices)
{
    uint64_t bits = 0;
    for (size_t t = 0; t < indices.size(); ++t) bits |= uint64_t(indices[t]) << (3 * t);
    std::vector<uint8_t> block{a0, a1};
    for (int i = 0; i < 6; ++i) block.push_back(uint8_t(bits >> (8 * i)));
    return block;
}

TEST(BlockSquaredError, CountsOnlyTheTexelsInsideThePicture)
{
    // Every texel decodes to 100; texel t holds 100 + t.
    const std::vector<uint8_t> flat = alphaBlock(100, 100, std::vector<int>(16, 0));
    uint8_t values[16];
    for (int t = 0; t < 16; ++t) values[t] = uint8_t(100 + t);
    struct Case {
        int columns, rows;
        double expected;
    };
    const Case cases[] = {
        {4, 4, 1240},  // 0^2 + 1^2 + ... + 15^2
        {3, 1, 5},     // texels 0, 1, 2
        {1, 3, 80},    // texels 0, 4, 8
        {2, 2, 42},    // texels 0, 1, 4, 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(blockSquaredError(flat.data(), values, c.columns, c.rows), c.expected);
    }
}

TEST(BlockSquaredError, MeasuresAgainstTheExactLevels)
{
    // a0 = 255 > a1 = 254: index 2 is 254 + 6/7, which no integer decode gives.
    const std::vector<uint8_t> block = alphaBlock(255, 254, std::vector<int>(16, 2));
    uint8_t values[16];
    std::fill(values, values + 16, uint8_t(255));
    EXPECT_NEAR(blockSquaredError(block.data(), values), 16.0 / 49.0, 1e-12);
}

TEST(Psnr, PeakIs255AndTheMeanIsOverTheSamplesCompared)
{
    EXPECT_NEAR(psnr(255.0 * 255.0, 1), 0.0, 1e-12);
    EXPECT_NEAR(psnr(255.0 * 255.0, 100), 20.0, 1e-12);
    EXPECT_NEAR(psnr(255.0 * 255.0 * 4, 4000), 30.0, 1e-12);
    EXPECT_EQ(psnr(0, 16), PSNR_OF_EXACT_MATCH);
}

TEST(PlaneBlocks, OverhangingBlocksRepeatTheLastColumnAndRow)
{
    // 3 x 2 samples two bytes apart; the bytes between them must not show.
    const uint8_t interleaved[] = {1, 0xEE, 2, 0xEE, 3, 0xEE, 4, 0xEE, 5, 0xEE, 6, 0xEE};
    uint8_t values[16];
    gatherBlock({interleaved, 3, 2, 2}, 0, 0, values);
    const uint8_t expected[16] = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 4, 5, 6, 6};
    EXPECT_TRUE(std::equal(values, values + 16, expected));
}

TEST(PlaneBlocks, BlocksRunAcrossThenDown)
{
    // 8 x 8, sample x + 10 * y: four blocks, the second to the right of the first.
    std::vector<uint8_t> plane(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) plane[size_t(y) * 8 + x] = uint8_t(x + 10 * y);
    const std::vector<uint8_t> blocks = planeBlocks(plane, 8, 8);
    ASSERT_EQ(blocks.size(), 4u * 16);
    const size_t firstTexel[4] = {0, 4, 40, 44};
    const size_t lastTexel[4] = {33, 37, 73, 77};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(blocks[size_t(b) * 16], firstTexel[b]) << "block " << b;
        EXPECT_EQ(blocks[size_t(b) * 16 + 15], lastTexel[b]) << "block " << b;
    }
}

// The baseline's error by its definition: each value on the nearest of eight
// levels evenly between the block's minimum and maximum.
double minMaxDefinition(const uint8_t values[16])
{
    const int lo = *std::min_element(values, values + 16), hi = *std::max_element(values, values + 16);
    double error = 0;
    for (int t = 0; t < 16; ++t) {
        double nearest = 1e9;
        for (int i = 0; i < 8; ++i) {
            const double level = ((7 - i) * hi + i * lo) / 7.0;
            nearest = std::min(nearest, (level - values[t]) * (level - values[t]));
        }
        error += nearest;
    }
    return error;
}

TEST(MinMaxAlphaEncoder, PutsEachValueOnTheNearestOfEightLevels)
{
    const std::vector<std::vector<uint8_t>> blocks = {
        std::vector<uint8_t>(16, 77),                                          // flat
        {0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0},      // two values
        {10, 11, 13, 16, 20, 25, 31, 38, 46, 55, 65, 76, 88, 101, 115, 130},   // widening steps
        {200, 3, 97, 41, 150, 9, 250, 66, 128, 77, 12, 199, 31, 240, 5, 180},  // scattered
    };
    for (const std::vector<uint8_t>& values : blocks) {
        SCOPED_TRACE(std::to_string(values[0]) + ", " + std::to_string(values[1]) + ", ...");
        uint8_t block[8];
        baseline::encodeMinMax(values.data(), block);
        EXPECT_EQ(block[0], *std::max_element(values.begin(), values.end()));
        EXPECT_EQ(block[1], *std::min_element(values.begin(), values.end()));
        EXPECT_NEAR(blockSquaredError(block, values.data()), minMaxDefinition(values.data()), 1e-9);
    }
}

}  // namespace
