// The block decoders against raw block bytes laid out by hand; expected
// values were worked out on paper, so a decoder sharing a mistake with a
// packing helper cannot hide.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "image/BlockDecoding.h"

namespace {

using Rgba = std::array<int, 4>;
using Block = std::vector<uint8_t>;

Rgba texelAt(const uint8_t* rgba, int texel)
{
    return {rgba[4 * texel], rgba[4 * texel + 1], rgba[4 * texel + 2], rgba[4 * texel + 3]};
}

std::vector<uint8_t> decode(BlockKind kind, const Block& block)
{
    std::vector<uint8_t> rgba(64, 0xAB);
    decodeBlock(kind, block.data(), rgba.data());
    return rgba;
}

// Names parameterised cases after their `name` field.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

Block concat(Block a, const Block& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 2-bit colour indices by texel; no row or column equals its mirror image.
constexpr int COLOUR_PATTERN[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 1, 2, 3, 3, 3};
const Block COLOUR_PATTERN_BYTES = {0xE4, 0x1B, 0x40, 0xFE};

// 3-bit indices by texel, also asymmetric under row, column and half swaps.
constexpr int CHANNEL_PATTERN[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 3, 1, 6, 2, 0, 5, 4};
const Block CHANNEL_PATTERN_BYTES = {0x88, 0xC6, 0xFA, 0x5F, 0x2C, 0x94};
const Block ALL_INDICES_FIVE = {0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6};

// 0x8518 is 5:6:5 (16, 40, 24) -> (132, 162, 198); 0x2A75 is (5, 19, 21) -> (41, 77, 173).
// Mid-range codes show whether low bits are replicated rather than zeroed, and
// every channel's blends land on a fraction, so truncation shows too.
const Block GREATER_FIRST = {0x18, 0x85, 0x75, 0x2A};
const Block SMALLER_FIRST = {0x75, 0x2A, 0x18, 0x85};

// --- BC1 --------------------------------------------------------------------

struct ColourCase {
    const char* name;
    Block endpoints;
    std::array<Rgba, 4> palette;
};

class Bc1Palette : public testing::TestWithParam<ColourCase> {};

TEST_P(Bc1Palette, EachTexelTakesTheColourOfItsIndex)
{
    const ColourCase& c = GetParam();
    const auto rgba = decode(BlockKind::BC1, concat(c.endpoints, COLOUR_PATTERN_BYTES));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texelAt(rgba.data(), i), c.palette[COLOUR_PATTERN[i]]) << "texel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    BlockDecoding, Bc1Palette,
    testing::Values(ColourCase{"FourColoursWhenFirstEndpointIsGreater",
                               GREATER_FIRST,
                               {{{132, 162, 198, 255}, {41, 77, 173, 255}, {102, 134, 190, 255}, {71, 105, 181, 255}}}},
                    ColourCase{"ThreeColoursAndTransparentWhenFirstIsSmaller",
                               SMALLER_FIRST,
                               {{{41, 77, 173, 255}, {132, 162, 198, 255}, {87, 120, 186, 255}, {0, 0, 0, 0}}}},
                    ColourCase{"EqualEndpointsAreThreeColourMode",
                               {0x18, 0x85, 0x18, 0x85},
                               {{{132, 162, 198, 255}, {132, 162, 198, 255}, {132, 162, 198, 255}, {0, 0, 0, 0}}}}),
    caseName<ColourCase>);

struct SolidCase {
    uint16_t packed;
    Rgba expected;
};

class Bc1Endpoint : public testing::TestWithParam<SolidCase> {};

// Red lives in the high bits; a red/blue swap turns the first case blue.
TEST_P(Bc1Endpoint, ExpandsFieldsToTheRightChannels)
{
    const SolidCase& c = GetParam();
    const Block block = {uint8_t(c.packed), uint8_t(c.packed >> 8), 0, 0, 0, 0, 0, 0};
    const auto rgba = decode(BlockKind::BC1, block);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texelAt(rgba.data(), i), c.expected) << "texel " << i;
}

INSTANTIATE_TEST_SUITE_P(BlockDecoding, Bc1Endpoint,
                         testing::Values(SolidCase{0xF800, {255, 0, 0, 255}}, SolidCase{0x07E0, {0, 255, 0, 255}},
                                         SolidCase{0x001F, {0, 0, 255, 255}}, SolidCase{0x8410, {132, 130, 132, 255}}));

// --- BC2 and BC3 ---------------------------------------------------------------

// Colours of SMALLER_FIRST in forced four-colour mode: index 3 is a blend, not transparent.
constexpr Rgba FOUR_COLOUR_SMALLER_FIRST[4] = {
    {41, 77, 173, 0}, {132, 162, 198, 0}, {71, 105, 181, 0}, {102, 134, 190, 0}};

void expectColour(const uint8_t* rgba, int texel, const Rgba& colour)
{
    const Rgba got = texelAt(rgba, texel);
    EXPECT_EQ((Rgba{got[0], got[1], got[2], 0}), colour) << "texel " << texel;
}

TEST(BlockDecoding, Bc2AlphaNibblesRunLowFirstAndColourHasNoTransparentIndex)
{
    // Texel i holds alpha nibble i, so a nibble or byte swap moves values around.
    const Block alpha = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const auto rgba = decode(BlockKind::BC2, concat(alpha, concat(SMALLER_FIRST, COLOUR_PATTERN_BYTES)));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgba[4 * i + 3], 17 * i) << "texel " << i;
        expectColour(rgba.data(), i, FOUR_COLOUR_SMALLER_FIRST[COLOUR_PATTERN[i]]);
    }
}

struct AlphaCase {
    const char* name;
    uint8_t a0, a1;
    std::array<int, 8> byIndex;
};

class Bc3Alpha : public testing::TestWithParam<AlphaCase> {};

TEST_P(Bc3Alpha, InterpolatesAlphaAndKeepsColourOpaque)
{
    const AlphaCase& c = GetParam();
    const Block alpha = concat({c.a0, c.a1}, CHANNEL_PATTERN_BYTES);
    const auto rgba = decode(BlockKind::BC3, concat(alpha, concat(SMALLER_FIRST, COLOUR_PATTERN_BYTES)));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgba[4 * i + 3], c.byIndex[CHANNEL_PATTERN[i]]) << "texel " << i;
        expectColour(rgba.data(), i, FOUR_COLOUR_SMALLER_FIRST[COLOUR_PATTERN[i]]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BlockDecoding, Bc3Alpha,
    testing::Values(AlphaCase{"EightValues", 200, 20, {200, 20, 174, 149, 123, 97, 71, 46}},
                    AlphaCase{"SixValuesThenZeroAndFull", 30, 233, {30, 233, 71, 111, 152, 192, 0, 255}},
                    AlphaCase{"EqualEndpointsAreSixValueMode", 90, 90, {90, 90, 90, 90, 90, 90, 0, 255}}),
    caseName<AlphaCase>);

// --- BC4 and BC5 ---------------------------------------------------------------

class Bc4Signed : public testing::TestWithParam<AlphaCase> {};

TEST_P(Bc4Signed, MapsToGreyBytes)
{
    const AlphaCase& c = GetParam();
    const auto rgba = decode(BlockKind::BC4_SIGNED, concat({c.a0, c.a1}, CHANNEL_PATTERN_BYTES));
    for (int i = 0; i < 16; ++i) {
        const int v = c.byIndex[CHANNEL_PATTERN[i]];
        EXPECT_EQ(texelAt(rgba.data(), i), (Rgba{v, v, v, 255})) << "texel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BlockDecoding, Bc4Signed,
    testing::Values(
        // 0 -> 128, and the six-value extras -127 -> 0, 127 -> 255.
        AlphaCase{"ZeroIsMidGrey", 0x00, 0x00, {128, 128, 128, 128, 128, 128, 0, 255}},
        // -128 read as -127: otherwise the last interpolant is -92 (35), not -91 (36).
        AlphaCase{"MinusOneTwentyEightIsMinusOneTwentySeven", 0x7F, 0x80, {255, 0, 219, 182, 146, 109, 73, 36}},
        AlphaCase{"SixValuesFromMinusToPlus", 0x80, 0x7F, {0, 255, 51, 102, 153, 204, 0, 255}},
        // 16 > -16 only when compared as signed; unsigned would pick six values.
        AlphaCase{"EndpointsCompareAsSigned", 0x10, 0xF0, {144, 111, 139, 135, 130, 125, 120, 116}}),
    caseName<AlphaCase>);

TEST(BlockDecoding, Bc4UnsignedIsOpaqueGrey)
{
    const auto rgba = decode(BlockKind::BC4_UNSIGNED, concat({200, 20}, CHANNEL_PATTERN_BYTES));
    constexpr int byIndex[8] = {200, 20, 174, 149, 123, 97, 71, 46};
    for (int i = 0; i < 16; ++i) {
        const int v = byIndex[CHANNEL_PATTERN[i]];
        EXPECT_EQ(texelAt(rgba.data(), i), (Rgba{v, v, v, 255})) << "texel " << i;
    }
}

// The two halves differ in endpoints and in indices, so mixing them up shows.
TEST(BlockDecoding, Bc5FirstBlockIsRedSecondIsGreen)
{
    const Block red = concat({200, 20}, CHANNEL_PATTERN_BYTES);
    const Block green = concat({30, 230}, ALL_INDICES_FIVE);  // every texel 190
    const auto rgba = decode(BlockKind::BC5_UNSIGNED, concat(red, green));
    constexpr int redByIndex[8] = {200, 20, 174, 149, 123, 97, 71, 46};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texelAt(rgba.data(), i), (Rgba{redByIndex[CHANNEL_PATTERN[i]], 190, 0, 255})) << "texel " << i;
}

// Blue stays 0 for signed data too, not the 128 that a signed zero would give.
TEST(BlockDecoding, Bc5SignedLeavesBlueAtZero)
{
    const Block red = concat({0x10, 0xF0}, CHANNEL_PATTERN_BYTES);
    const Block green = concat({0x80, 0x7F}, ALL_INDICES_FIVE);  // every texel 76 -> 204
    const auto rgba = decode(BlockKind::BC5_SIGNED, concat(red, green));
    constexpr int redByIndex[8] = {144, 111, 139, 135, 130, 125, 120, 116};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texelAt(rgba.data(), i), (Rgba{redByIndex[CHANNEL_PATTERN[i]], 204, 0, 255})) << "texel " << i;
}

// --- Whole levels ------------------------------------------------------------

// Two BC2 blocks: the left one red with alpha 17 * texel, the right one blue
// with alpha 17 * (15 - texel), so every visible texel tells where it came from.
Block twoBc2Blocks()
{
    const Block redColour = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    const Block blueColour = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    const Block risingAlpha = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Block fallingAlpha = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    return concat(concat(risingAlpha, redColour), concat(fallingAlpha, blueColour));
}

TEST(BlockDecoding, LevelCropsEdgeBlocks)
{
    const Block blocks = twoBc2Blocks();
    constexpr int width = 5, height = 3;
    std::vector<uint8_t> rgba(width * height * 4 + 16, 0xAB);  // 16 guard bytes past the end

    ASSERT_TRUE(
        decodeBlockLevel(BlockKind::BC2, blocks.data(), blocks.size(), width, height, rgba.data(), width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba expected = x < 4 ? Rgba{255, 0, 0, 17 * (4 * y + x)} : Rgba{0, 0, 255, 17 * (15 - 4 * y)};
            EXPECT_EQ(texelAt(rgba.data(), y * width + x), expected) << "x " << x << " y " << y;
        }
    }
    for (size_t i = width * height * 4; i < rgba.size(); ++i) EXPECT_EQ(rgba[i], 0xAB) << "guard " << i;
}

// Eight-byte blocks: the second block must start at byte 8, not 16.
TEST(BlockDecoding, LevelStepsByTheBlockSize)
{
    const Block blocks = {10, 10, 0, 0, 0, 0, 0, 0, 99, 99, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> rgba(8 * 4 * 4);
    ASSERT_TRUE(
        decodeBlockLevel(BlockKind::BC4_UNSIGNED, blocks.data(), blocks.size(), 8, 4, rgba.data(), rgba.size()));
    EXPECT_EQ(texelAt(rgba.data(), 3), (Rgba{10, 10, 10, 255}));
    EXPECT_EQ(texelAt(rgba.data(), 4), (Rgba{99, 99, 99, 255}));
    EXPECT_EQ(texelAt(rgba.data(), 31), (Rgba{99, 99, 99, 255}));
}

struct RefusalCase {
    const char* name;
    int width, height;
    size_t blocksSize, rgbaSize;
};

class LevelRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(LevelRefusal, WritesNothing)
{
    const RefusalCase& c = GetParam();
    const Block blocks = twoBc2Blocks();  // 32 bytes; a 5x3 level needs 32 in, 60 out
    std::vector<uint8_t> rgba(64, 0xAB);
    ASSERT_LE(c.blocksSize, blocks.size());
    ASSERT_LE(c.rgbaSize, rgba.size());

    EXPECT_FALSE(
        decodeBlockLevel(BlockKind::BC2, blocks.data(), c.blocksSize, c.width, c.height, rgba.data(), c.rgbaSize));
    EXPECT_EQ(rgba, std::vector<uint8_t>(64, 0xAB));
}

INSTANTIATE_TEST_SUITE_P(
    BlockDecoding, LevelRefusal,
    testing::Values(RefusalCase{"BlocksOneByteShort", 5, 3, 31, 60}, RefusalCase{"PixelsOneByteShort", 5, 3, 32, 59},
                    RefusalCase{"ZeroWidth", 0, 3, 32, 60}, RefusalCase{"ZeroHeight", 5, 0, 32, 60},
                    RefusalCase{"NegativeWidth", -5, 3, 32, 60}, RefusalCase{"HugeWidth", INT_MAX, 3, 32, 64},
                    RefusalCase{"HugeBothSides", INT_MAX, INT_MAX, 32, 64}),
    caseName<RefusalCase>);

TEST(BlockDecoding, LevelRefusesNullBuffers)
{
    const Block blocks = twoBc2Blocks();
    std::vector<uint8_t> rgba(60, 0xAB);
    EXPECT_FALSE(decodeBlockLevel(BlockKind::BC2, nullptr, 32, 5, 3, rgba.data(), rgba.size()));
    EXPECT_FALSE(decodeBlockLevel(BlockKind::BC2, blocks.data(), blocks.size(), 5, 3, nullptr, 60));
    EXPECT_EQ(rgba, std::vector<uint8_t>(60, 0xAB));
}

}  // namespace
