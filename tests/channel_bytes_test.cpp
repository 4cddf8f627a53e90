// The tool's handling of the compressor's files: which files it takes the
// blocks of, and how the two channels' alpha halves are paired.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "containers/DdsView.h"
#include "image/Geometry.h"
#include "system/FileBytes.h"
#include "tests/TempDir.h"
#include "tool/external/ChannelBytes.h"

namespace {

// 16-byte blocks whose every byte tells the channel, the block and the byte apart.
std::vector<uint8_t> blocksOf(char channel, size_t count)
{
    std::vector<uint8_t> blocks(count * 16);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t((i / 16 * 7 + i % 16) ^ (channel == 'x' ? 0x5A : 0));
    return blocks;
}

// The joined blocks of a chain whose first level is more than one piece,
// the last a short one: every level in order, each block Y's or X's alpha
// half first as asked, and no piece the whole first level.
TEST(ChannelBytes, HandsTheJoinedAlphaHalvesLevelByLevelInEitherOrder)
{
    constexpr int W = 1028, H = 1024;  // 257 x 256 blocks: 2^16 and 256 more
    const size_t count = size_t(mipMappedSize(W, H, FORMAT_DXT5)) / 16;
    const size_t levelZeroBytes = size_t(blocksAcross(W)) * size_t(blocksAcross(H)) * 16;
    const std::vector<uint8_t> x = blocksOf('x', count), y = blocksOf('y', count);
    for (const BlockOrder order : {BlockOrder::Y_FIRST, BlockOrder::X_FIRST}) {
        std::vector<uint8_t> joined;
        std::vector<size_t> levelBytes(size_t(mipLevelCount(W, H)));
        int lastLevel = 0;
        const ChainOutcome outcome = handJoinedBlocks(
            x.data(), y.data(), W, H, order, [&](int level, const unsigned char* blocks, size_t bytes) {
                EXPECT_GE(level, lastLevel);
                EXPECT_LT(bytes, levelZeroBytes);
                lastLevel = level;
                levelBytes.at(size_t(level)) += bytes;
                joined.insert(joined.end(), blocks, blocks + bytes);
                return true;
            });
        ASSERT_EQ(outcome, ChainOutcome::WRITTEN);
        ASSERT_EQ(joined.size(), count * 16);
        for (int level = 0, w = W, h = H; level < mipLevelCount(W, H); ++level, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
            EXPECT_EQ(levelBytes[size_t(level)], size_t(blocksAcross(w)) * size_t(blocksAcross(h)) * 16) << level;
        const std::vector<uint8_t>& first = order == BlockOrder::Y_FIRST ? y : x;
        const std::vector<uint8_t>& second = order == BlockOrder::Y_FIRST ? x : y;
        for (size_t b = 0; b < count; ++b)
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(joined[b * 16 + i], first[b * 16 + i]) << "block " << b;
                ASSERT_EQ(joined[b * 16 + 8 + i], second[b * 16 + i]) << "block " << b;
            }
    }
}

TEST(ChannelBytes, StopsAtTheFirstPieceThatIsRefused)
{
    constexpr int W = 8, H = 8;
    const size_t count = size_t(mipMappedSize(W, H, FORMAT_DXT5)) / 16;
    const std::vector<uint8_t> x = blocksOf('x', count), y = blocksOf('y', count);
    int calls = 0;
    const ChainOutcome outcome =
        handJoinedBlocks(x.data(), y.data(), W, H, BlockOrder::Y_FIRST, [&](int, const unsigned char*, size_t) {
            ++calls;
            return false;
        });
    EXPECT_EQ(outcome, ChainOutcome::WRITE_FAILED);
    EXPECT_EQ(calls, 1);
}

TEST(ChannelBytes, TakesOnlyAWholeDxt5ChainOfTheChannelsSize)
{
    constexpr int W = 12, H = 7;
    const size_t chainBytes = size_t(mipMappedSize(W, H, FORMAT_DXT5));
    const std::vector<uint8_t> chain = blocksOf('x', chainBytes / 16);
    const auto fileOf = [&](int w, int h, PixelFormat format, size_t dataBytes) {
        uint8_t header[DDS_HEADER_SIZE];
        EXPECT_TRUE(buildDDSHeader(header, w, h, mipLevelCount(w, h), format));
        return std::string(reinterpret_cast<const char*>(header), sizeof header) +
               std::string(chain.begin(), chain.begin() + std::min(dataBytes, chain.size()));
    };
    TempDir dir;
    const std::string whole = dir.file("whole.dds");
    writeAll(whole, fileOf(W, H, FORMAT_DXT5, chainBytes));
    ChannelBlocks blocks;
    ASSERT_TRUE(blocks.read(whole, W, H));
    EXPECT_EQ(std::vector<uint8_t>(blocks.blocks(), blocks.blocks() + chainBytes), chain);

    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"a byte short", fileOf(W, H, FORMAT_DXT5, chainBytes - 1)},
        {"another width", fileOf(W + 4, H, FORMAT_DXT5, chainBytes)},
        {"another format", fileOf(W, H, FORMAT_ATI2, chainBytes)},
        {"empty", std::string()},
    };
    for (const auto& c : refused) {
        const std::string path = dir.file(std::string(c.what) + ".dds");
        writeAll(path, c.bytes);
        EXPECT_FALSE(ChannelBlocks().read(path, W, H)) << c.what;
    }
    EXPECT_FALSE(ChannelBlocks().read(dir.file("missing.dds"), W, H));

    // A header without a mip count holds one level: the whole chain of a
    // 1 x 1 map, only the first level of a 2 x 1 one, whatever follows it.
    const auto oneLevelOf = [&](int w, int h) {
        uint8_t header[DDS_HEADER_SIZE];
        EXPECT_TRUE(buildDDSHeader(header, w, h, 1, FORMAT_DXT5));
        const std::string path = dir.file("one-level-" + std::to_string(w) + ".dds");
        writeAll(path, std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(32, '\x11'));
        return path;
    };
    EXPECT_TRUE(ChannelBlocks().read(oneLevelOf(1, 1), 1, 1));
    EXPECT_FALSE(ChannelBlocks().read(oneLevelOf(2, 1), 2, 1));
}

}  // namespace
