#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "encode/AlphaBlockEncoder.h"
#include "encode/AlphaBlockEncoderPaths.h"
#include "encode/AlphaBlockFit.h"
#include "testsupport/AlphaBlockBatch.h"
#include "testsupport/AlphaBlockDecoding.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ExhaustiveAlphaSearch.h"
#include "testsupport/MinMaxAlphaEncoder.h"
#include "testsupport/NormalMapFixtures.h"
#include "testsupport/PlaneBlocks.h"
#include "testsupport/Random.h"

namespace {

struct Block {
    uint8_t v[16];
};

// Packs a0, a1 and sixteen indices into the 8-byte block layout.
std::vector<uint8_t> packBlock(uint8_t a0, uint8_t a1, const int indices[16])
{
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(indices[i]) << (3 * i);
    std::vector<uint8_t> block{a0, a1};
    for (int i = 0; i < 6; ++i) block.push_back(uint8_t(bits >> (8 * i)));
    return block;
}

double encodedError(const Block& b)
{
    uint8_t out[8];
    encodeAlphaBlock(b.v, out);
    return blockSquaredError(out, b.v);
}

// Every (a0, a1) of both modes through the decoder, each texel on its
// nearest level: the definition of the optimum, slow but plain.
double bruteForceOptimum(const Block& b)
{
    int spread[16];
    for (int i = 0; i < 16; ++i) spread[i] = i % 8;  // texel i shows level i % 8
    double best = INFINITY;
    for (int a0 = 0; a0 < 256; ++a0) {
        for (int a1 = 0; a1 < 256; ++a1) {
            double levels[16];
            decodeAlphaBlockExact(packBlock(uint8_t(a0), uint8_t(a1), spread).data(), levels);
            double sum = 0;
            for (int i = 0; i < 16; ++i) {
                double nearest = INFINITY;
                for (int k = 0; k < 8; ++k) nearest = std::min(nearest, (levels[k] - b.v[i]) * (levels[k] - b.v[i]));
                sum += nearest;
            }
            best = std::min(best, sum);
        }
    }
    return best;
}

enum NormalChannelsTaken { X_CHANNEL, X_AND_Y_CHANNELS };

// Every `stride`-th block of the normal maps of square height maps of each kind.
void addNormalMapBlocks(std::vector<Block>& blocks, int side, uint64_t seed, NormalChannelsTaken taken, size_t stride)
{
    for (fixtures::HeightKind kind : fixtures::HEIGHT_KINDS) {
        const fixtures::NormalChannels normals =
            fixtures::toNormalChannels(fixtures::makeHeightMap(kind, side, side, seed));
        for (const std::vector<uint8_t>* plane : {&normals.x, &normals.y}) {
            const std::vector<uint8_t> values = planeBlocks(*plane, side, side);
            for (size_t b = 0; b < values.size() / 16; b += stride) {
                Block block;
                std::memcpy(block.v, &values[b * 16], 16);
                blocks.push_back(block);
            }
            if (taken == X_CHANNEL) break;
        }
    }
}

// Blocks of the kinds that trouble encoders, plus normal-map blocks.
std::vector<Block> testBlocks()
{
    fixtures::Random random(77);
    std::vector<Block> blocks;
    auto add = [&](auto valueOf) {
        Block b;
        for (int i = 0; i < 16; ++i) b.v[i] = uint8_t(valueOf(i));
        blocks.push_back(b);
    };
    for (int v : {0, 1, 127, 254, 255}) add([&](int) { return v; });                  // flat
    for (auto [a, b] : {std::pair{0, 255}, {10, 200}, {127, 131}, {3, 251}, {0, 1}})  // two values
        add([&, a = a, b = b](int i) { return (i * 7) % 3 ? a : b; });
    for (int i = 0; i < 12; ++i) {  // ramps
        const int start = random.below(200), step = 1 + random.below(16);
        add([&](int t) { return std::min(255, start + step * t); });
    }
    for (int i = 0; i < 12; ++i) {  // with extremes
        const int base = random.below(256);
        add([&](int t) { return t == 3 ? 0 : t == 9 ? 255 : std::clamp(base + random.below(41) - 20, 0, 255); });
    }
    for (int i = 0; i < 20; ++i) {  // a few clusters
        int centres[4];
        for (int& c : centres) c = random.below(256);
        const int clusters = 2 + random.below(3);
        add([&](int) { return std::clamp(centres[random.below(clusters)] + random.below(3) - 1, 0, 255); });
    }
    for (int i = 0; i < 12; ++i) {  // narrow range
        const int base = random.below(248), range = 1 + random.below(7);
        add([&](int) { return base + random.below(range + 1); });
    }
    for (int i = 0; i < 40; ++i) add([&](int) { return random.below(256); });  // uniform noise
    for (int i = 0; i < 40; ++i) {                                             // noise near a value
        const int base = random.below(256), spread = 2 + random.below(40);
        add([&](int) { return std::clamp(base + random.below(2 * spread + 1) - spread, 0, 255); });
    }
    addNormalMapBlocks(blocks, 64, 5, X_CHANNEL, 5);
    return blocks;
}

// The blocks on which every code path must give the same bytes: the test
// blocks, whole normal maps and many noisy blocks of every spread.
const std::vector<Block>& pathTestBlocks()
{
    static const std::vector<Block> blocks = [] {
        std::vector<Block> all = testBlocks();
        addNormalMapBlocks(all, 128, 21, X_AND_Y_CHANNELS, 1);
        fixtures::Random random(11);
        for (int i = 0; i < 20000; ++i) {
            Block b;
            const int base = random.below(256), spread = 1 + random.below(128);
            for (uint8_t& v : b.v) v = uint8_t(std::clamp(base + random.below(2 * spread + 1) - spread, 0, 255));
            all.push_back(b);
        }
        return all;
    }();
    return blocks;
}

TEST(AlphaBlockDecoder, GivesTheExactLevelsOfBothModes)
{
    int indices[16];
    for (int i = 0; i < 16; ++i) indices[i] = (i * 5 + 3) % 8;  // every index, in a scrambled order
    struct Row {
        uint8_t a0, a1;
        double levels[8];
    };
    const Row rows[] = {
        {140, 0, {140, 0, 120, 100, 80, 60, 40, 20}},  // a0 > a1: eight levels
        {0, 140, {0, 140, 28, 56, 84, 112, 0, 255}},   // a0 < a1: six levels, 0 and 255
        {50, 100, {50, 100, 60, 70, 80, 90, 0, 255}},
        {77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},  // a0 == a1 counts as six levels
        {255,
         254,
         {255, 254, 254 + 6 / 7.0, 254 + 5 / 7.0, 254 + 4 / 7.0, 254 + 3 / 7.0, 254 + 2 / 7.0, 254 + 1 / 7.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a0) + "," + std::to_string(row.a1));
        double decoded[16];
        decodeAlphaBlockExact(packBlock(row.a0, row.a1, indices).data(), decoded);
        for (int t = 0; t < 16; ++t) EXPECT_NEAR(decoded[t], row.levels[indices[t]], 1e-12) << "texel " << t;
    }
}

TEST(AlphaBlockEncoder, NearestLevelIndexMatchesPlainDivision)
{
    // The encoder divides by multiplying; every offset and range it can meet.
    for (int steps : {alpha::SIX_LEVEL_STEPS, alpha::EIGHT_LEVEL_STEPS}) {
        for (int r = 0; r < 256; ++r) {
            for (int x = -steps * 255; x <= steps * 255; ++x) {
                int expected = 0;  // nearest of j * r for j = 0..steps, the lower on a tie
                if (r > 0 && 2 * x + r - 1 >= 0) expected = std::min(steps, (2 * x + r - 1) / (2 * r));
                ASSERT_EQ(alpha::nearestStep(x, r, steps), expected) << "x " << x << " r " << r << " steps " << steps;
            }
        }
    }
}

TEST(AlphaBlockEncoder, StaysNearTheExhaustiveOptimumAndBeatsMinMax)
{
    const std::vector<Block> blocks = testBlocks();
    double ours = 0, optimum = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        SCOPED_TRACE("block " + std::to_string(i));
        const double best = exhaustive::search(b.v).squaredError();
        const double error = encodedError(b);
        uint8_t plain[8];
        baseline::encodeMinMax(b.v, plain);
        EXPECT_LE(error, blockSquaredError(plain, b.v) + 1e-9);
        EXPECT_GE(error, best - 1e-9);
        ours += error;
        optimum += best;
    }
    // 0.05 dB of PSNR is a ratio of 10^0.005 in squared error.
    EXPECT_LE(ours, optimum * std::pow(10.0, 0.005)) << "ours " << ours << ", optimum " << optimum;
}

TEST(AlphaBlockEncoder, EncodesFewValuesAndNarrowRangesExactly)
{
    for (const Block& b : testBlocks()) {
        int lo = 255, hi = 0, distinct = 0;
        for (int i = 0; i < 16; ++i) {
            lo = std::min(lo, int(b.v[i]));
            hi = std::max(hi, int(b.v[i]));
            distinct += std::find(b.v, b.v + i, b.v[i]) == b.v + i;
        }
        if (distinct <= 2 || hi - lo <= 7) {
            EXPECT_EQ(encodedError(b), 0.0);
        }
    }
    Block top;  // a narrow range at the very top needs endpoints that do not wrap
    for (int i = 0; i < 16; ++i) top.v[i] = uint8_t(250 + i % 6);
    EXPECT_EQ(encodedError(top), 0.0);
}

TEST(AlphaBlockEncoder, ExhaustiveReferenceMatchesThePlainDefinition)
{
    // The reference of the tests above, checked on a few blocks of each kind
    // against every (a0, a1) through the decoder.
    const std::vector<Block> blocks = testBlocks();
    for (size_t i = 0; i < blocks.size(); i += blocks.size() / 8) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_NEAR(exhaustive::search(blocks[i].v).squaredError(), bruteForceOptimum(blocks[i]), 1e-6);
    }
}

TEST(AlphaBlockEncoder, DispatchedEncoderGivesThePortableBytes)
{
    const std::vector<Block>& blocks = pathTestBlocks();
    std::vector<uint8_t> values, batch(blocks.size() * 8);
    for (const Block& b : blocks) values.insert(values.end(), b.v, b.v + 16);
    encodeAlphaBlocks(values.data(), blocks.size(), batch.data());
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t single[8], portable[8];
        encodeAlphaBlock(blocks[i].v, single);
        alpha::encodeBlockPortable(blocks[i].v, portable);
        ASSERT_EQ(0, std::memcmp(single, &batch[i * 8], 8)) << "block " << i;
        ASSERT_EQ(0, std::memcmp(single, portable, 8)) << "block " << i;
    }
}

// The vector paths, each entered only where it was built in and the
// processor runs it.
struct VectorPath {
    const char* name;
    bool (*available)();
    void (*encodeBlock)(const uint8_t values[16], uint8_t out[8]);
};

void PrintTo(const VectorPath& path, std::ostream* out) { *out << path.name; }

class AlphaBlockEncoderPath : public testing::TestWithParam<VectorPath> {};

TEST_P(AlphaBlockEncoderPath, GivesThePortableBytes)
{
    const VectorPath& path = GetParam();
    if (!path.available()) GTEST_SKIP() << "no " << path.name << " path: not built in, or not run by this processor";
    const std::vector<Block>& blocks = pathTestBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t portable[8], vector[8];
        alpha::encodeBlockPortable(blocks[i].v, portable);
        path.encodeBlock(blocks[i].v, vector);
        ASSERT_EQ(0, std::memcmp(portable, vector, 8)) << "block " << i;
    }
}

// Test names take letters and digits only.
std::string testNameOf(const testing::TestParamInfo<VectorPath>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, AlphaBlockEncoderPath,
                         testing::Values(VectorPath{"AVX2", alpha::avx2PathAvailable, alpha::encodeBlockAvx2},
                                         VectorPath{"AVX-512", alpha::avx512PathAvailable, alpha::encodeBlockAvx512}),
                         testNameOf);

}  // namespace
