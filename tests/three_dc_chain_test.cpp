// The 3Dc chain made in one process against the bytes of the two-process
// route: each channel written as the tool writes its channel files,
// compressed by the DXT5 compressor's own writer, and the alpha halves
// joined. Over the reader fixtures, the public corpus, odd sizes, 16-bit
// heights and block-compressed inputs, in both block orders and on one
// and several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/ThreeDcChain.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "system/FileBytes.h"
#include "tests/CorpusIndex.h"
#include "tests/TempDir.h"
#include "testsupport/AlphaBlockDecoding.h"
#include "texconv/Dxt5File.h"
#include "tool/external/ChannelBytes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int ONE_THREAD = 1, TWO_THREADS = 2;

Bytes fileBytes(const std::string& path)
{
    FileByteBuffer bytes;
    EXPECT_TRUE(readFileBytes(path.c_str(), bytes)) << path;
    return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// One channel through the compressor's writer: white pixels with the
// channel in alpha, as the tool's channel files hold it.
Bytes compressedChannel(const Image& normals, int channel, const TempDir& dir)
{
    const int w = normals.width, h = normals.height;
    Image file;
    file.width = w;
    file.height = h;
    file.format = FORMAT_RGBA8;
    EXPECT_TRUE(file.allocatePixels(LEVEL_ZERO_ONLY));
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        file.pixels[i * 4 + 0] = file.pixels[i * 4 + 1] = file.pixels[i * 4 + 2] = 255;
        file.pixels[i * 4 + 3] = normals.pixels[i * 3 + channel];
    }
    const std::string path = dir.file("channel" + std::to_string(channel) + ".dds");
    fs::remove(path);
    EXPECT_TRUE(writeDxt5File(file, path.c_str(), ONE_THREAD));
    return fileBytes(path);
}

Bytes twoProcessBlocks(const Image& normals, BlockOrder order, const TempDir& dir)
{
    const Bytes x = compressedChannel(normals, 0, dir), y = compressedChannel(normals, 1, dir);
    const uint8_t* xBlocks = channelBlocksOf(x.data(), x.size(), normals.width, normals.height);
    const uint8_t* yBlocks = channelBlocksOf(y.data(), y.size(), normals.width, normals.height);
    if (!xBlocks || !yBlocks) {
        ADD_FAILURE() << "the compressor's files are not whole chains";
        return {};
    }
    const size_t count = size_t(mipMappedSize(normals.width, normals.height, FORMAT_DXT5)) / 16;
    Bytes joined(count * 16);
    joinBlocks(xBlocks, yBlocks, count, order, joined.data());
    return joined;
}

// The chain's blocks as they are handed over, each band checked to belong
// to the level after the one before it or to the same one.
Bytes inProcessBlocks(const Image& normals, BlockOrder order, int threads)
{
    Bytes blocks;
    int lastLevel = 0;
    const ChainOutcome outcome = makeThreeDcChain({normals.pixels, 3, normals.width, normals.height, nullptr}, order,
                                                  threads, [&](int level, const unsigned char* band, size_t bytes) {
                                                      EXPECT_TRUE(level == lastLevel || level == lastLevel + 1)
                                                          << level;
                                                      EXPECT_EQ(bytes % 16, 0u);
                                                      lastLevel = level;
                                                      blocks.insert(blocks.end(), band, band + bytes);
                                                      return true;
                                                  });
    EXPECT_EQ(outcome, ChainOutcome::WRITTEN);
    EXPECT_EQ(lastLevel + 1, mipLevelCount(normals.width, normals.height));
    return blocks;
}

// The normal map the tool derives from a height map file, or false when
// the file does not convert.
bool normalMapOf(const std::string& path, Image& normals)
{
    if (!loadImageFile(normals, path.c_str(), RGB_ORDER, MIPS_NONE, KEEP_16_BIT_GREY)) return false;
    if (normals.format != FORMAT_I16 && !normals.toGrayScale(RGB_ORDER, SHRINK_BUFFER) && normals.format != FORMAT_I8)
        return false;
    return normals.toNormalMap(RGB_ORDER, DROP_HEIGHT);
}

void expectSameBlocks(const Image& normals, const std::string& what)
{
    SCOPED_TRACE(what + " " + std::to_string(normals.width) + " x " + std::to_string(normals.height));
    TempDir dir;
    for (const BlockOrder order : {BlockOrder::Y_FIRST, BlockOrder::X_FIRST}) {
        const Bytes expected = twoProcessBlocks(normals, order, dir);
        EXPECT_TRUE(inProcessBlocks(normals, order, ONE_THREAD) == expected);
        EXPECT_TRUE(inProcessBlocks(normals, order, TWO_THREADS) == expected);
    }
}

TEST(ThreeDcChain, GivesTheTwoProcessBytesForEveryReaderFixture)
{
    int converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(BUMPWELD_FIXTURES)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find(".expected.") != std::string::npos) continue;
        Image normals;
        if (!normalMapOf(path, normals)) continue;
        expectSameBlocks(normals, path);
        ++converted;
    }
    EXPECT_GT(converted, 20);
}

// Sides of 1, odd sides (whose last level-1 pixel takes three columns or
// rows), sides that are not whole blocks, 16-bit heights, and a map of
// more than one band of blocks.
TEST(ThreeDcChain, GivesTheTwoProcessBytesForOddSizesAndSixteenBitHeights)
{
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {7, 1}, {1, 5}, {2, 2}, {3, 3}, {5, 7}, {13, 17}, {33, 65}, {257, 255}, {1030, 600}};
    for (const auto& size : sizes) {
        for (const PixelFormat format : {FORMAT_I8, FORMAT_I16}) {
            Image heights;
            heights.width = size.w;
            heights.height = size.h;
            heights.format = format;
            heights.levelCount = 1;
            ASSERT_TRUE(heights.allocatePixels(LEVEL_ZERO_ONLY));
            uint32_t state = 12345u + uint32_t(size.w * 7 + size.h);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    state = state * 1664525u + 1013904223u;
                    const unsigned v = (unsigned(x * 37 + y * 11) + (state >> 26)) & 0xFFFF;
                    const size_t i = size_t(y) * size.w + x;
                    if (format == FORMAT_I8) heights.pixels[i] = (unsigned char)v;
                    else reinterpret_cast<uint16_t*>(heights.pixels)[i] = uint16_t(v * 251);
                }
            ASSERT_TRUE(heights.toNormalMap(RGB_ORDER, DROP_HEIGHT, {CLAMP_EDGES, GREEN_DOWN, 3.0}));
            expectSameBlocks(heights, format == FORMAT_I8 ? "8-bit" : "16-bit");
        }
    }
}

// Each level's blocks of the chain of `normals`, padded or as encoded.
std::vector<Bytes> levelBlocks(const Image& normals, BlockPadding padding)
{
    std::vector<Bytes> levels(size_t(mipLevelCount(normals.width, normals.height)));
    const ChainOutcome outcome =
        makeThreeDcChain({normals.pixels, 3, normals.width, normals.height, nullptr}, BlockOrder::Y_FIRST, padding,
                         ONE_THREAD, [&](int level, const unsigned char* band, size_t bytes) {
                             levels[size_t(level)].insert(levels[size_t(level)].end(), band, band + bytes);
                             return true;
                         });
    EXPECT_EQ(outcome, ChainOutcome::WRITTEN);
    return levels;
}

// Padded partial blocks: every half keeps its endpoints and the picture's
// texels decode as before, exactly; a texel past the picture decodes to the
// real texel at column x % w, row y % h of the block's w x h real part.
// Levels of 5 x 3, 2 x 2, 2 x 1 and 1 x 1 among them.
TEST(ThreeDcChain, PaddedBlocksRepeatTheRealTexelsAndKeepTheirBytes)
{
    const struct {
        int w, h;
    } sizes[] = {{10, 6}, {5, 5}, {7, 9}, {8, 8}, {13, 2}};
    int paddingTexelsChanged = 0;
    for (const auto& size : sizes) {
        Image heights;
        heights.width = size.w;
        heights.height = size.h;
        heights.format = FORMAT_I8;
        heights.levelCount = 1;
        ASSERT_TRUE(heights.allocatePixels(LEVEL_ZERO_ONLY));
        uint32_t state = 777u + uint32_t(size.w * 31 + size.h);
        for (int i = 0; i < size.w * size.h; ++i) {
            state = state * 1664525u + 1013904223u;
            heights.pixels[i] = (unsigned char)(state >> 24);
        }
        ASSERT_TRUE(heights.toNormalMap(RGB_ORDER, DROP_HEIGHT, {WRAP_EDGES, GREEN_DOWN, 2.0}));
        const std::vector<Bytes> encoded = levelBlocks(heights, BlockPadding::AS_ENCODED);
        const std::vector<Bytes> padded = levelBlocks(heights, BlockPadding::REPEATED_TEXELS);
        ASSERT_EQ(encoded.size(), padded.size());
        for (size_t level = 0; level < encoded.size(); ++level) {
            const int w = levelSide(size.w, int(level)), h = levelSide(size.h, int(level));
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            ASSERT_EQ(encoded[level].size(), padded[level].size());
            const int across = (w + 3) / 4;
            for (size_t half = 0; half < encoded[level].size(); half += 8) {
                const size_t block = half / 16;
                const int realWidth = std::min(4, w - 4 * int(block % size_t(across)));
                const int realHeight = std::min(4, h - 4 * int(block / size_t(across)));
                const uint8_t* before = encoded[level].data() + half;
                const uint8_t* after = padded[level].data() + half;
                EXPECT_EQ(before[0], after[0]);
                EXPECT_EQ(before[1], after[1]);
                double was[16], is[16];
                decodeAlphaBlockExact(before, was);
                decodeAlphaBlockExact(after, is);
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        const int texel = y * 4 + x, repeated = (y % realHeight) * 4 + x % realWidth;
                        if (texel == repeated) {
                            EXPECT_EQ(is[texel], was[texel]) << "block " << block << " texel " << texel;
                        } else {
                            EXPECT_EQ(is[texel], was[repeated]) << "block " << block << " texel " << texel;
                            paddingTexelsChanged += is[texel] != was[texel];
                        }
                    }
                }
            }
        }
    }
    // The encoder's own padding repeats the edge texel, not the wrapped one.
    EXPECT_GT(paddingTexelsChanged, 0);
}

TEST(ThreeDcChain, GivesTheTwoProcessBytesForTheCorpus)
{
    if (corpusRoot().empty()) GTEST_SKIP() << corpusMissing();
    int converted = 0;
    for (const CorpusEntry& entry : corpusEntries()) {
        // Large pictures add time, not cases.
        if (entry.width <= 0 || size_t(entry.width) * entry.height > (size_t(1) << 18)) continue;
        Image normals;
        if (!normalMapOf(corpusRoot() + "/" + entry.path, normals)) continue;
        expectSameBlocks(normals, entry.path);
        ++converted;
    }
    EXPECT_GT(converted, 100);
}

}  // namespace
