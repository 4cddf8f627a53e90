// The levels --mips normalize makes: each texel the renormalised mean of
// the full-precision level-0 normals it covers, against a reference worked
// out here from the heights, and what that buys once the blocks are decoded
// the way a GPU decodes them and Z is rebuilt from X and Y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "encode/ThreeDcChain.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "normals/MeanNormalChain.h"
#include "testsupport/AlphaBlockDecoding.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/NormalMapFixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

struct Vector {
    double x = 0, y = 0, z = 0;
};

// There is no guard for a zero vector, which would give NaN. Level 0 starts from a Z of 256 and
// weighted means keep Z positive; a decoded normal with X and Y at zero has Z rebuilt as 1.
Vector unit(const Vector& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

double degreesBetween(const Vector& a, const Vector& b)
{
    const Vector u = unit(a), v = unit(b);
    // Rounding can carry the dot product of two unit vectors just past 1 or -1, where acos returns
    // NaN; one such texel would spoil the sums errorOf builds.
    return std::acos(std::min(1.0, std::max(-1.0, u.x * v.x + u.y * v.y + u.z * v.z))) * DEGREES_PER_RADIAN;
}

double tiltDegrees(const Vector& v) { return degreesBetween(v, {0, 0, 1}); }

// Level 0's unit normals from 8-bit heights: Sobel sums (left minus right,
// previous row minus next, edges wrapping) scaled by `strength`, over a
// flat Z of 256, in double precision.
std::vector<Vector> levelZeroNormals(const fixtures::HeightMap& map, double strength)
{
    const int w = map.width, h = map.height;
    // Adding the side before the remainder keeps the index from going negative: on a side of 7, -1
    // becomes 6. On a side of 1 each neighbour is the same pixel, so that axis has no slope.
    const auto at = [&](int x, int y) { return double(map.pixels[size_t((y + h) % h) * w + (x + w) % w]); };
    std::vector<Vector> normals;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1)) -
                              (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1));
            const double dy = (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1)) -
                              (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1));
            normals.push_back(unit({strength * dx, strength * dy, 256}));
        }
    return normals;
}

// The source positions and weights of output i along a side of `size`, as
// the box chain takes them: pairs; the last output of an odd side also
// takes the pixel after (1, 2, 1); a side of 1 its one pixel.
std::vector<std::pair<int, double>> footprint(int i, int size)
{
    // This has to come first: with a size of 1, size / 2 - 1 is -1, so the odd case would miss
    // output 0 and the plain pair would read position 1, past the side.
    if (size == 1) return {{0, 1.0}};
    // A side of 7 has outputs 0 to 2: the first two take 0, 1 and 2, 3, and output 2 takes 4, 5,
    // 6, so no pixel is dropped. The weights sum to 1 in each case.
    if (size % 2 == 1 && i == size / 2 - 1) return {{2 * i, 0.25}, {2 * i + 1, 0.5}, {2 * i + 2, 0.25}};
    return {{2 * i, 0.5}, {2 * i + 1, 0.5}};
}

int half(int side) { return side > 1 ? side / 2 : 1; }

// The weighted means of the level below, not made unit length.
std::vector<Vector> meansBelow(const std::vector<Vector>& level, int w, int h)
{
    std::vector<Vector> means;
    for (int y = 0; y < half(h); ++y)
        for (int x = 0; x < half(w); ++x) {
            Vector sum;
            for (const auto& [row, rowWeight] : footprint(y, h))
                for (const auto& [column, columnWeight] : footprint(x, w)) {
                    const Vector& v = level[size_t(row) * w + column];
                    // Row and column weights multiply: an even level gives each of four normals
                    // 0.25, while a 3 x 3 level gives its centre 0.25 and its corners 0.0625.
                    const double weight = rowWeight * columnWeight;
                    sum = {sum.x + weight * v.x, sum.y + weight * v.y, sum.z + weight * v.z};
                }
            // The mean goes into the next level as it is. Making it unit length here would give a
            // patch of disagreeing normals the same say as a uniform one, and deeper levels would
            // no longer be means of the level-0 normals.
            means.push_back(sum);
        }
    return means;
}

// Rounds down, so 0 gives floor(127.5) = 127, while -1 gives 0 and 1 gives 255. The clamp keeps a
// component that rounding left slightly outside -1 to 1 within a byte.
unsigned char byteOf(double c) { return (unsigned char)std::clamp(std::floor((c + 1) * 127.5), 0.0, 255.0); }

void loadHeights(Image& heights, const fixtures::HeightMap& map)
{
    ASSERT_TRUE(imageFromBytes(heights, map.width, map.height, FORMAT_I8, Bytes(map.pixels.begin(), map.pixels.end())));
}

TEST(MeanNormalChain, EachTexelIsTheRenormalisedMeanOfTheNormalsItCovers)
{
    const struct {
        int w, h;
    } sizes[] = {{32, 16}, {13, 7}, {1, 9}, {6, 1}, {5, 5}};
    for (const auto& size : sizes)
        for (const double strength : {1.0, 4.0}) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " strength " << strength);
            const fixtures::HeightMap map = fixtures::makeHeightMap(fixtures::HeightKind::FineNoise, size.w, size.h, 7);
            Image heights, wide;
            loadHeights(heights, map);
            // 16-bit heights of 257 times each byte stand for the same surface.
            Bytes wideSamples;
            for (const uint8_t v : map.pixels) wideSamples.insert(wideSamples.end(), {v, v});
            ASSERT_TRUE(imageFromBytes(wide, size.w, size.h, FORMAT_I16, wideSamples));
            const NormalMapSettings settings{WRAP_EDGES, GREEN_DOWN, strength};
            MeanNormalChain chain, wideChain;
            ASSERT_TRUE(chain.start(heights, settings));
            ASSERT_TRUE(wideChain.start(wide, settings));
            std::vector<Vector> means = levelZeroNormals(map, strength);
            int w = size.w, h = size.h;
            size_t texels = 0, offByOne = 0;
            while (w > 1 || h > 1) {
                // The old sides describe the level being read, so this has to run before w and h
                // are halved.
                means = meansBelow(means, w, h);
                w = half(w);
                h = half(h);
                Bytes x(size_t(w) * h), y(size_t(w) * h);
                ASSERT_TRUE(chain.nextLevel(w, h, x.data(), y.data())) << w << " x " << h;
                Bytes wideX(x.size()), wideY(y.size());
                ASSERT_TRUE(wideChain.nextLevel(w, h, wideX.data(), wideY.data()));
                EXPECT_TRUE(wideX == x && wideY == y) << w << " x " << h;
                for (size_t i = 0; i < x.size(); ++i) {
                    const Vector expected = unit(means[i]);
                    // Float sums against double ones: a rounding edge may fall either way.
                    ASSERT_LE(std::abs(x[i] - byteOf(expected.x)), 1) << "texel " << i << " of " << w << " x " << h;
                    ASSERT_LE(std::abs(y[i] - byteOf(expected.y)), 1) << "texel " << i << " of " << w << " x " << h;
                    offByOne += (x[i] != byteOf(expected.x)) + (y[i] != byteOf(expected.y));
                    texels += 2;
                }
            }
            // At most one byte in a hundred may be off. The 32 x 16 chain has 171 texels, so 342
            // bytes and room for 3; the smaller chains stay under 100 bytes and must match
            // exactly.
            EXPECT_LE(offByOne * 100, texels);
            Bytes spare(1);
            EXPECT_FALSE(chain.nextLevel(1, 1, spare.data(), spare.data())) << "past the last level";
        }
}

TEST(MeanNormalChain, RefusesSidesThatAreNotTheNextLevels)
{
    const fixtures::HeightMap map = fixtures::makeHeightMap(fixtures::HeightKind::Shapes, 8, 6, 3);
    Image heights;
    loadHeights(heights, map);
    MeanNormalChain chain;
    ASSERT_TRUE(chain.start(heights, NormalMapSettings()));
    Bytes x(16), y(16);
    // A refused call must leave the chain where it was: skipping to 2 x 2 fails, yet 4 x 3 still
    // works afterwards and is refused the second time. The level after it is 2 x 1, because 3
    // halves to 1.
    EXPECT_FALSE(chain.nextLevel(2, 2, x.data(), y.data()));
    EXPECT_TRUE(chain.nextLevel(4, 3, x.data(), y.data()));
    EXPECT_FALSE(chain.nextLevel(4, 3, x.data(), y.data()));
    EXPECT_TRUE(chain.nextLevel(2, 1, x.data(), y.data()));
}

// Both are in degrees, averaged over a level. tiltBias is signed, negative where decoded normals
// stand more upright than the reference; meanAngle cannot cancel out, so it shows the whole error.
struct LevelError {
    double tiltBias = 0, meanAngle = 0;
};

// Every level's blocks, X first, as the chain hands them over.
std::vector<Bytes> chainLevels(const Image& normals, const LowerLevelPlanes& lowerLevels)
{
    std::vector<Bytes> levels;
    const NormalLevelZero level{normals.pixels, 3, normals.width, normals.height, [] {}};
    const auto take = [&](int index, const unsigned char* blocks, size_t bytes) {
        if (size_t(index) >= levels.size()) levels.resize(size_t(index) + 1);
        levels[size_t(index)].insert(levels[size_t(index)].end(), blocks, blocks + bytes);
        return true;
    };
    EXPECT_EQ(makeThreeDcChain(level, BlockOrder::X_FIRST, BlockPadding::AS_ENCODED, 1, take, lowerLevels),
              ChainOutcome::WRITTEN);
    return levels;
}

// A level decoded as a GPU decodes it (exact interpolation, Z rebuilt from
// X and Y) against the renormalised means.
LevelError errorOf(const Bytes& blocks, int w, int h, const std::vector<Vector>& means)
{
    LevelError error;
    const int across = (w + 3) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each block is 16 bytes, X in the first 8 and Y in the rest. At w = 64, with 16
            // blocks across, texel (5, 6) lies in the block at byte (1 * 16 + 1) * 16 = 272, as
            // its texel 9.
            const unsigned char* block = blocks.data() + (size_t(y / 4) * across + x / 4) * 16;
            double xs[16], ys[16];
            decodeAlphaBlockExact(block, xs);
            decodeAlphaBlockExact(block + 8, ys);
            const int texel = (y % 4) * 4 + x % 4;
            const double nx = xs[texel] / 127.5 - 1, ny = ys[texel] / 127.5 - 1;
            // X and Y are decoded separately and can together exceed unit length, where the root
            // of a negative number would be NaN; Z then becomes 0.
            const Vector decoded{nx, ny, std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny))};
            const Vector& expected = means[size_t(y) * w + x];
            error.tiltBias += tiltDegrees(decoded) - tiltDegrees(expected);
            error.meanAngle += degreesBetween(decoded, expected);
        }
    error.tiltBias /= double(w) * h;
    error.meanAngle /= double(w) * h;
    return error;
}

// Averaging shortens the normals, and a Z rebuilt from short X and Y takes up the missing length,
// so the surface looks flatter. Take (0.6, 0, 0.8) and (0, 0, 1): their mean is (0.3, 0, 0.9),
// tilted 18.4 degrees, but X = 0.3 with Z rebuilt gives 17.5.
TEST(MeanNormalChain, DecodedLevelsKeepTheTiltThatBoxFilteringLoses)
{
    const int size = 128;
    const double strength = 4;
    const NormalMapSettings settings{WRAP_EDGES, GREEN_DOWN, strength};
    const fixtures::HeightMap map = fixtures::makeHeightMap(fixtures::HeightKind::FineNoise, size, size, 11);
    Image heights, normals;
    loadHeights(heights, map);
    // toNormalMap works in place, so the chain needs its own copy of the heights.
    loadHeights(normals, map);
    ASSERT_TRUE(normals.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings));

    MeanNormalChain chain;
    ASSERT_TRUE(chain.start(heights, settings));
    const std::vector<Bytes> box = chainLevels(normals, nullptr);
    // The chain moves down one level per call and refuses sides out of turn, so the level index
    // can be ignored, and a started chain serves one run only.
    const std::vector<Bytes> normalized = chainLevels(
        normals, [&](int, int w, int h, unsigned char* x, unsigned char* y) { return chain.nextLevel(w, h, x, y); });
    ASSERT_EQ(box.size(), size_t(mipLevelCount(size, size)));
    ASSERT_EQ(normalized.size(), box.size());
    EXPECT_TRUE(box[0] == normalized[0]) << "level 0 is the same either way";

    std::vector<Vector> means = levelZeroNormals(map, strength);
    int side = size;
    for (int level = 1; level <= 4; ++level) {
        means = meansBelow(means, side, side);
        side /= 2;
        const LevelError boxError = errorOf(box[size_t(level)], side, side, means);
        const LevelError normalizedError = errorOf(normalized[size_t(level)], side, side, means);
        SCOPED_TRACE(testing::Message() << "level " << level << ": box bias " << boxError.tiltBias << ", mean "
                                        << boxError.meanAngle << "; normalize bias " << normalizedError.tiltBias
                                        << ", mean " << normalizedError.meanAngle);
        EXPECT_LT(boxError.tiltBias, -0.5) << "box filtering flattens the relief";
        // With a box bias of -2 degrees, for example, the normalised level may be off by at most
        // 0.5 either way.
        EXPECT_LE(std::fabs(normalizedError.tiltBias), std::fabs(boxError.tiltBias) / 4);
        EXPECT_LE(normalizedError.meanAngle, boxError.meanAngle);
    }
}

}  // namespace
