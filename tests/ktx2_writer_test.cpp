// The KTX2 writer: its files read back through the parsed view and the
// reader with every block where it was put, the levels smallest first on
// 16-byte boundaries, the format descriptor the ktx-parse fixture carries,
// rows stated top first and the normals' +Y in a key of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "containers/Ktx2File.h"
#include "containers/Ktx2View.h"
#include "encode/ThreeDcChain.h"
#include "image/BlockDecoding.h"
#include "image/Geometry.h"
#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/NormalMapFixtures.h"

namespace {

const std::string WRITER_NAME = "bumpweld 0.0-test";
// Bytes in a BC5 block, and also the boundary each level must start on.
constexpr size_t BLOCK = 16;

// Partial blocks at the right and bottom count as whole ones. For 130 x 66, level 0 has 33 * 17 =
// 561 blocks, and level 1, at 65 x 33, has 17 * 9 = 153.
int blockCount(int width, int height, int level)
{
    return blocksAcross(levelSide(width, level)) * blocksAcross(levelSide(height, level));
}

// Blocks of a level, every byte of every level its own.
Bytes levelBlocks(int width, int height, int level)
{
    Bytes bytes(size_t(blockCount(width, height, level)) * BLOCK);
    // The i * 7 term alone repeats every 256 bytes, which is every 16 blocks. Adding i / 251
    // breaks that: byte 0 of level 0 is 0, but byte 256 is 1, so blocks 0 and 16 differ and a swap
    // between them is noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(level * 131 + i * 7 + i / 251);
    return bytes;
}

// The position in the vector is the level number, so the largest level comes first, in the order
// the writer takes them.
std::vector<Bytes> chainOf(int width, int height, int levelCount)
{
    std::vector<Bytes> levels;
    for (int level = 0; level < levelCount; ++level) levels.push_back(levelBlocks(width, height, level));
    return levels;
}

// The file's bytes through a FileWriter, or empty when writing was refused.
Bytes writtenBytes(const Ktx2Bc5File& file)
{
    TempDir dir;
    const std::string path = dir.file("out.ktx2");
    FileWriter writer;
    // The output file is created before the writer under test is asked for anything, so a refusal
    // still leaves a file on disk. The returned bytes therefore depend on the status and not on
    // whether the file exists.
    EXPECT_TRUE(writer.create(path.c_str()));
    const Status written = file.writeTo(writer);
    // Finished before the file is read back, so that everything written has reached it. This must
    // succeed even after a refusal, as refusing is not a write error.
    EXPECT_TRUE(writer.finish());
    return written ? toBytes(readAll(path)) : Bytes();
}

// Hands the levels over as the chain does: level 0 first, in bands of `bandBlocks` blocks.
Bytes written(int width, int height, const std::vector<Bytes>& levels, GreenDirection green, size_t bandBlocks)
{
    Ktx2Bc5File file(width, height, int(levels.size()), green, WRITER_NAME);
    // Space has to be reserved before the first block is handed over, or take() refuses it.
    EXPECT_TRUE(file.reserve());
    for (size_t level = 0; level < levels.size(); ++level) {
        const Bytes& blocks = levels[level];
        // The last band of a level may be shorter. Level 1 of 130 x 66 has 153 blocks, which bands
        // of 33 split into four full ones and one of 21. A band does not run on into the next
        // level.
        for (size_t at = 0; at < blocks.size(); at += bandBlocks * BLOCK)
            EXPECT_TRUE(file.take(int(level), blocks.data() + at, std::min(bandBlocks * BLOCK, blocks.size() - at)));
    }
    return writtenBytes(file);
}

TEST(Ktx2Writer, EveryBlockReadsBackInPlaceWithTheSmallestLevelFirstOnSixteenBytes)
{
    // From a single block up to levels of many bands, with sides that are not multiples of four.
    // The last case stops after 3 of the 7 possible levels, and its bands of 1000 blocks are
    // larger than level 0, which has 128, so each level arrives in one call.
    const struct {
        int width, height, levelCount;
        size_t bandBlocks;
    } cases[] = {{1, 1, 1, 1}, {7, 3, 3, 1}, {5, 9, 4, 2}, {64, 32, 7, 16}, {130, 66, 8, 33}, {64, 32, 3, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.levelCount) +
                     " levels");
        const std::vector<Bytes> levels = chainOf(c.width, c.height, c.levelCount);
        const Bytes file = written(c.width, c.height, levels, GREEN_DOWN, c.bandBlocks);
        const Ktx2View view = parseKtx2(file.data(), file.size());
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.vkFormat, VK_FORMAT_BC5_UNORM_BLOCK);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        ASSERT_EQ(view.levelCount, c.levelCount);
        for (int level = 0; level < c.levelCount; ++level) {
            const Ktx2Level span = view.levels[level];
            // A format with 16-byte blocks needs its level data aligned to 16. As each level is a
            // whole number of blocks, the levels can then touch without padding between them.
            EXPECT_EQ(span.offset % BLOCK, 0u) << "level " << level;
            const size_t end = span.offset + span.size;
            // Level 0 ends the file; each smaller level ends where the next larger begins.
            EXPECT_EQ(end, level == 0 ? file.size() : view.levels[level - 1].offset) << "level " << level;
            EXPECT_EQ(Bytes(file.begin() + span.offset, file.begin() + end), levels[level]) << "level " << level;
        }

        Image image;
        ASSERT_TRUE(loadImageBytes(image, "out.ktx2", file.data(), file.size(), {RGB_ORDER, MIPS_ROOM}));
        EXPECT_EQ(image.format, FORMAT_ATI2);
        ASSERT_EQ(image.levelCount, c.levelCount);
        // The loaded record holds level 0 first, so the levels are joined in the order they were
        // handed over, the reverse of the order in the file.
        Bytes all;
        for (const Bytes& level : levels) all.insert(all.end(), level.begin(), level.end());
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, c.levelCount)), all);
    }
}

// Header fields by their offsets in the file.
constexpr size_t TYPE_SIZE_AT = 16, DEPTH_AT = 28, LAYERS_AT = 32, FACES_AT = 36, LEVELS_AT = 40,
                 SUPERCOMPRESSION_AT = 44, DFD_OFFSET_AT = 48, DFD_LENGTH_AT = 52, KVD_OFFSET_AT = 56,
                 KVD_LENGTH_AT = 60, SGD_OFFSET_AT = 64, SGD_LENGTH_AT = 72;

// One entry split at its first NUL. The comparison operator lets whole lists be compared with
// EXPECT_EQ.
struct KeyValue {
    std::string key, value;  // the value with its NUL
    bool operator==(const KeyValue& other) const { return key == other.key && value == other.value; }
};

// The entries, each checked to be padded with zeros to 4 bytes and the whole to fill the length.
std::vector<KeyValue> keyValues(const Bytes& file)
{
    const size_t offset = u32le(file.data() + KVD_OFFSET_AT), length = u32le(file.data() + KVD_LENGTH_AT);
    std::vector<KeyValue> entries;
    size_t at = offset;
    while (at < offset + length) {
        // The length covers the key, its NUL and the value, but neither itself nor the padding.
        // The KTXorientation entry has 14 + 1 + 3 = 18, so with the length word and 2 bytes of
        // padding it takes 24.
        const size_t entryLength = u32le(file.data() + at);
        const std::string entry(file.begin() + at + 4, file.begin() + at + 4 + entryLength);
        // The first NUL ends the key. The value after it keeps its own closing NUL.
        const size_t nul = entry.find('\0');
        entries.push_back({entry.substr(0, nul), entry.substr(nul + 1)});
        at += 4 + entryLength;
        for (; at % 4 != 0; ++at) EXPECT_EQ(file[at], 0) << "padding after " << entries.back().key;
    }
    // The walk must stop exactly at the stated end. An entry that runs over, or a length that
    // leaves out the last padding, makes this differ.
    EXPECT_EQ(at, offset + length);
    return entries;
}

TEST(Ktx2Writer, HeaderDescriptorAndKeysAreThoseAnyReaderExpects)
{
    const Bytes file = written(7, 3, chainOf(7, 3, 3), GREEN_DOWN, 1);
    ASSERT_GT(file.size(), KTX2_HEADER_SIZE);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Bytes(KTX2_IDENTIFIER, KTX2_IDENTIFIER + 12));
    // The type size is 1 for block-compressed formats. Depth and layers of 0 with one face
    // describe a plain 2D texture, not a volume, an array or a cube.
    EXPECT_EQ(u32le(file.data() + TYPE_SIZE_AT), 1u);
    EXPECT_EQ(u32le(file.data() + DEPTH_AT), 0u);
    EXPECT_EQ(u32le(file.data() + LAYERS_AT), 0u);
    EXPECT_EQ(u32le(file.data() + FACES_AT), 1u);
    EXPECT_EQ(u32le(file.data() + LEVELS_AT), 3u);
    EXPECT_EQ(u32le(file.data() + SUPERCOMPRESSION_AT), 0u);
    // Without supercompression there is no global data, so its offset must be 0 as well as its
    // length.
    EXPECT_EQ(u64le(file.data() + SGD_OFFSET_AT), 0u);
    EXPECT_EQ(u64le(file.data() + SGD_LENGTH_AT), 0u);

    // The descriptor follows the level index, and is byte for byte the one
    // the fixture's independent writer was given for BC5 UNORM.
    const Bytes fixture = toBytes(readAll(::fixture("ktx2/bc5.ktx2")));
    const size_t dfdOffset = u32le(file.data() + DFD_OFFSET_AT), dfdLength = u32le(file.data() + DFD_LENGTH_AT);
    // For three levels, 80 + 3 * 24 = 152.
    EXPECT_EQ(dfdOffset, KTX2_HEADER_SIZE + 3 * KTX2_LEVEL_ENTRY_SIZE);
    // Each descriptor is found through its own file's header, so the two may lie at different
    // offsets.
    const size_t fixtureOffset = u32le(fixture.data() + DFD_OFFSET_AT);
    // Fatal, because the same length is then used to cut the range out of both files.
    ASSERT_EQ(dfdLength, u32le(fixture.data() + DFD_LENGTH_AT));
    EXPECT_EQ(Bytes(file.begin() + dfdOffset, file.begin() + dfdOffset + dfdLength),
              Bytes(fixture.begin() + fixtureOffset, fixture.begin() + fixtureOffset + dfdLength));

    // Key/value data right after it, sorted by key.
    EXPECT_EQ(u32le(file.data() + KVD_OFFSET_AT), dfdOffset + dfdLength);
    // The lengths 5 and 3 take in the closing NUL, which a std::string made from the literal alone
    // would drop. Sorting goes by bytes: B comes before K, and KTXo before KTXw.
    const std::vector<KeyValue> expected = {{"BumpweldNormalY", std::string("down", 5)},
                                            {"KTXorientation", std::string("rd", 3)},
                                            {"KTXwriter", WRITER_NAME + '\0'}};
    EXPECT_EQ(keyValues(file), expected);
}

TEST(Ktx2Writer, RowsAreStatedTopFirstWhicheverWayTheNormalsYPoints)
{
    // Just the normalY value may change with the green direction. If it altered the row order too,
    // a reader would turn the picture over.
    for (const GreenDirection green : {GREEN_DOWN, GREEN_UP}) {
        const Bytes file = written(7, 3, chainOf(7, 3, 3), green, 1);
        const Ktx2View view = parseKtx2(file.data(), file.size());
        EXPECT_EQ(view.rows, Ktx2RowOrder::TOP_FIRST);
        EXPECT_EQ(view.columns, Ktx2ColumnOrder::LEFT_FIRST);
        EXPECT_EQ(view.normalY, green == GREEN_DOWN ? Ktx2NormalY::DOWN : Ktx2NormalY::UP);
    }
}

TEST(Ktx2Writer, TakesOnlyTheBlocksThatComeNextAndWritesOnlyAWholeFile)
{
    const std::vector<Bytes> levels = chainOf(7, 3, 3);  // 2 blocks, then 1, then 1
    const uint8_t* level0 = levels[0].data();
    {
        Ktx2Bc5File file(7, 3, 3, GREEN_DOWN, WRITER_NAME);
        // A refused call must leave the file as it was: the valid calls further down succeed
        // although refusals come between them.
        EXPECT_FALSE(file.take(0, level0, BLOCK)) << "before reserve()";
        ASSERT_TRUE(file.reserve());
        EXPECT_FALSE(file.take(1, levels[1].data(), BLOCK)) << "level 1 before level 0";
        // Three blocks where level 0 has two. The call is refused as a whole, without keeping the
        // two that would fit, since the next line still starts at block 0.
        EXPECT_FALSE(file.take(0, level0, 3 * BLOCK)) << "more than level 0 holds";
        EXPECT_TRUE(file.take(0, level0, BLOCK));
        EXPECT_FALSE(file.take(1, levels[1].data(), BLOCK)) << "level 1 before level 0 is full";
        // The second call passes the second block alone. The file itself remembers how far the
        // level has been filled.
        EXPECT_TRUE(file.take(0, level0 + BLOCK, BLOCK));
        EXPECT_FALSE(file.take(2, levels[2].data(), BLOCK)) << "level 2 before level 1";
        EXPECT_TRUE(file.take(1, levels[1].data(), BLOCK));
        FileWriter unopened;
        // The writer was never opened, so the refusal has to come from the check that all levels
        // are there, ahead of any use of the writer.
        EXPECT_EQ(file.writeTo(unopened).kind(), StatusKind::REFUSED) << "refused before anything is written";
        // Being refused does not spoil the file: it can still take the last level and then be
        // written in full.
        EXPECT_EQ(writtenBytes(file), Bytes()) << "a file without its last level";
        EXPECT_TRUE(file.take(2, levels[2].data(), BLOCK));
        EXPECT_FALSE(file.take(2, levels[2].data(), BLOCK)) << "past the last level";
        EXPECT_EQ(writtenBytes(file).size(), file.fileSize());
    }
    // 7 x 3 has three levels, 7 x 3, 3 x 1 and 1 x 1, so counts of 0 and 4 are both out of range.
    // The other two have a side that is zero or negative.
    const struct {
        int width, height, levelCount;
    } impossible[] = {{7, 3, 0}, {7, 3, 4}, {0, 3, 1}, {7, -1, 1}};
    for (const auto& c : impossible) {
        Ktx2Bc5File file(c.width, c.height, c.levelCount, GREEN_DOWN, WRITER_NAME);
        const Status reserved = file.reserve();
        EXPECT_EQ(reserved.kind(), StatusKind::REFUSED) << c.width << " x " << c.height << ", " << c.levelCount;
        // A failed reserve() leaves the file closed to blocks, just as if it had not been called.
        EXPECT_FALSE(file.take(0, level0, BLOCK));
    }
}

// The 3Dc chain of a normal map whose X varies and whose Y does not, X
// first as the file's red must be, through the writer and back.
TEST(Ktx2Writer, HoldsTheChainOfANormalMapWithXInRed)
{
    const int width = 64, height = 48;
    Bytes ramp(size_t(width) * height);
    // Goes from 0 to 63 * 3 = 189 along each row, so it fits a byte, and all rows are equal, which
    // leaves no slope in Y.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i % width * 3);  // rising to the right
    Image normals;
    ASSERT_TRUE(imageFromBytes(normals, width, height, FORMAT_I8, ramp));
    NormalMapSettings settings;
    // Clamping keeps the 189 at the right edge from being compared with the 0 at the left, which
    // would make a steep false slope there.
    settings.edges = CLAMP_EDGES;
    ASSERT_TRUE(normals.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings));

    const int levelCount = mipLevelCount(width, height);
    Ktx2Bc5File file(width, height, levelCount, GREEN_DOWN, WRITER_NAME);
    ASSERT_TRUE(file.reserve());
    Bytes chain;
    const ChainOutcome outcome = makeThreeDcChain({normals.pixels, 3, width, height, nullptr}, BlockOrder::X_FIRST, 1,
                                                  [&](int level, const unsigned char* blocks, size_t bytes) {
                                                      // Keeps a copy of the blocks as the chain produced
                                                      // them, to compare with what the reader returns. The
                                                      // result of take() goes back to the chain.
                                                      chain.insert(chain.end(), blocks, blocks + bytes);
                                                      return file.take(level, blocks, bytes);
                                                  });
    ASSERT_EQ(outcome, ChainOutcome::WRITTEN);
    const Bytes bytes = writtenBytes(file);

    Image blocks;
    ASSERT_TRUE(loadImageBytes(blocks, "map.ktx2", bytes.data(), bytes.size(), {RGB_ORDER, MIPS_ROOM}));
    ASSERT_EQ(blocks.levelCount, levelCount);
    EXPECT_EQ(Bytes(blocks.pixels, blocks.pixels + blocks.getMipMappedSize()), chain);
    Bytes rgba(size_t(width) * height * 4);
    // The first level alone is decoded: 16 * 12 blocks of 16 bytes, 3072 in all.
    ASSERT_TRUE(decodeBlockLevel(BlockKind::BC5_UNSIGNED, blocks.pixels, size_t(blocks.getMipMappedSize(0, 1)), width,
                                 height, rgba.data(), rgba.size()));
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        // The blocks are lossy, hence the tolerance of 2. Decoded pixels are four bytes apart and
        // the normals three.
        ASSERT_NEAR(rgba[i * 4], normals.pixels[i * 3], 2) << "red is X, pixel " << i;
        ASSERT_NEAR(rgba[i * 4 + 1], normals.pixels[i * 3 + 1], 2) << "green is Y, pixel " << i;
    }
    // Counts the pixels whose X and Y are more than 8 apart, well beyond the tolerance above. Over
    // half of the 3072 must be, or the comparison could pass with the channels exchanged.
    size_t apart = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i)
        apart += std::abs(normals.pixels[i * 3] - normals.pixels[i * 3 + 1]) > 8;
    EXPECT_GT(apart, size_t(width) * height / 2) << "X and Y differ, so a swap would show";
}

}  // namespace
