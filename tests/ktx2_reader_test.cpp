// The KTX2 reader on the fixtures ktx-parse wrote (tests/fixtures/ktx2,
// made by fixtures/make-ktx2-fixtures.sh), and on damaged and unsupported
// files made from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "containers/Ktx2View.h"
#include "image/BlockDecoding.h"
#include "image/Image.h"
#include "image/formats/ImageBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/ReaderChecks.h"
#include "tests/TempDir.h"

namespace {

Bytes fixtureBytes(const std::string& name) { return toBytes(readAll(fixture("ktx2/" + name))); }

// The fixtures' block bytes: byte j of block k of a level, as the script makes them.
Bytes fixtureBlocks(int level, int count, int blockBytes)
{
    Bytes bytes;
    // The sum is kept modulo 256, so level 1, block 0, byte 2 is 101 + 0 + 22 + 5 = 128, and block
    // 1 of level 0 starts at 42. Blocks and levels therefore start differently, and one read from
    // the wrong place shows up.
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < blockBytes; ++j) bytes.push_back(uint8_t(level * 101 + k * 37 + j * 11 + 5));
    return bytes;
}

// The block fixtures are 7 x 3: level 0 is two blocks, then one, then one.
Bytes fixtureChain(int blockBytes)
{
    // Joined level 0 first, the order the loaded record uses. With 16-byte blocks this is 32 + 16
    // + 16 = 64 bytes.
    return join({fixtureBlocks(0, 2, blockBytes), fixtureBlocks(1, 1, blockBytes), fixtureBlocks(2, 1, blockBytes)});
}

// The blocks as RGBA pixels, four bytes each. The expectations for files that the reader has to
// decode are built from this.
Bytes decoded(BlockKind kind, const Bytes& blocks, int width, int height)
{
    Bytes rgba(size_t(width) * height * 4);
    // A fatal ASSERT needs a function that returns void, so a failed decode is recorded here and
    // the buffer is still returned.
    EXPECT_TRUE(decodeBlockLevel(kind, blocks.data(), blocks.size(), width, height, rgba.data(), rgba.size()));
    return rgba;
}

// Pixel (x, y) of a picture of `bytes` a pixel, taken from (width - 1 - x, height - 1 - y).
Bytes turnedRound(const Bytes& pixels, int width, int height, int bytes)
{
    // In a 7 x 3 picture, pixel (0, 0) comes from (6, 2), which is index 2 * 7 + 6 = 20, the last
    // one. The bytes inside a pixel keep their order, so channels are not swapped.
    Bytes out(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bytes; ++b)
                out[(size_t(y) * width + x) * bytes + b] =
                    pixels[(size_t(height - 1 - y) * width + (width - 1 - x)) * bytes + b];
    return out;
}

Bytes colourWithAlpha() { return memoryBytes(colourPicture(), RGB_ORDER, alphaPicture()); }

// 16-bit grey: the grey picture in the high bytes, the low bytes counting in sevens.
Bytes grey16()
{
    Bytes bytes;
    const Bytes grey = greyPicture();
    for (size_t i = 0; i < grey.size(); ++i) {
        // A grey of 200 at pixel 3 gives 200 * 256 + 21 = 51221. The low part stays below 256 up
        // to pixel 36, so in a 7 x 3 picture it does not carry into the grey value.
        const unsigned value = grey[i] * 256u + unsigned(i) * 7u;
        // Low byte first: 51221 is stored as 0x15, 0xC8.
        bytes.insert(bytes.end(), {uint8_t(value), uint8_t(value >> 8)});
    }
    return bytes;
}

// R and G of the file, blue 0 and alpha 255.
Bytes redGreen(const Bytes& red, const Bytes& green)
{
    Bytes bytes;
    // The loop runs over the length of red, so green must hold at least as many bytes.
    for (size_t i = 0; i < red.size(); ++i) bytes.insert(bytes.end(), {red[i], green[i], 0, 255});
    return bytes;
}

// One byte a pixel from four, for BC4, whose single channel is expected as 8-bit grey.
Bytes redOf(const Bytes& rgba)
{
    Bytes red;
    for (size_t i = 0; i < rgba.size(); i += 4) red.push_back(rgba[i]);
    return red;
}

TEST(Ktx2Reader, FixturesLoadAsThePicturesTheyHoldTheRightWayUp)
{
    const int w = FIXTURE_WIDTH, h = FIXTURE_HEIGHT;
    // Both BC5 rows below start from these same blocks. The plain file keeps them as they are,
    // while the one stored turned round is expected as decoded pixels, rotated by half a turn.
    const Bytes bc5Level0 = fixtureBlocks(0, 2, 16);
    // Each row gives a label, the file's bytes, then the format, sides and pixels the reader must
    // produce. The sRGB files are expected with the same bytes as linear ones, so no colour
    // conversion may take place, and the B8G8R8A8 file must come out in RGB order like the
    // R8G8B8A8 one.
    expectReads(".ktx2",
                {
                    {"R8", fixtureBytes("r8.ktx2"), FORMAT_I8, w, h, greyPicture()},
                    {"R8 sRGB, rows bottom up", fixtureBytes("r8-srgb-bottom-up.ktx2"), FORMAT_I8, w, h, greyPicture()},
                    {"R8G8, turned round", fixtureBytes("rg8-right-left-bottom-up.ktx2"), FORMAT_RGBA8, w, h,
                     redGreen(greyPicture(), alphaPicture())},
                    {"R8G8B8A8", fixtureBytes("rgba8.ktx2"), FORMAT_RGBA8, w, h, colourWithAlpha()},
                    {"B8G8R8A8 sRGB", fixtureBytes("bgra8-srgb.ktx2"), FORMAT_RGBA8, w, h, colourWithAlpha()},
                    {"R16", fixtureBytes("r16.ktx2"), FORMAT_I16, w, h, grey16()},
                    {"BC1", fixtureBytes("bc1.ktx2"), FORMAT_DXT1, w, h, fixtureBlocks(0, 2, 8)},
                    {"BC3 sRGB", fixtureBytes("bc3-srgb.ktx2"), FORMAT_DXT5, w, h, fixtureBlocks(0, 2, 16)},
                    {"BC4, decoded", fixtureBytes("bc4.ktx2"), FORMAT_I8, w, h,
                     redOf(decoded(BlockKind::BC4_UNSIGNED, fixtureBlocks(0, 2, 8), w, h))},
                    {"BC5", fixtureBytes("bc5.ktx2"), FORMAT_ATI2, w, h, bc5Level0},
                    {"BC5 turned round, decoded", fixtureBytes("bc5-right-left-bottom-up.ktx2"), FORMAT_RGBA8, w, h,
                     turnedRound(decoded(BlockKind::BC5_UNSIGNED, bc5Level0, w, h), w, h, 4)},
                });
}

// The file keeps the smallest level first; the record holds level 0 first.
// (Plain pixels, decoded blocks among them, are resized to powers of two
// with level 0 alone, as from any file.)
TEST(Ktx2Reader, MipRoomBringsEveryLevelLevelZeroFirst)
{
    const struct {
        const char* name;
        PixelFormat format;
        Bytes levels;
    } cases[] = {
        {"bc5.ktx2", FORMAT_ATI2, fixtureChain(16)},
        {"bc1.ktx2", FORMAT_DXT1, fixtureChain(8)},
        {"bc3-srgb.ktx2", FORMAT_DXT5, fixtureChain(16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(loadImageFile(image, fixture(std::string("ktx2/") + c.name).c_str(), RGB_ORDER, MIPS_ROOM));
        EXPECT_EQ(image.format, c.format);
        // Fatal, because the next line takes a range of pixels that is three levels long.
        ASSERT_EQ(image.levelCount, 3);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + image.getMipMappedSize(0, 3)), c.levels);
    }
}

TEST(Ktx2Reader, TheViewSaysWhereTheLevelsLieAndWhichWayTheRowsRun)
{
    const Bytes bc5 = fixtureBytes("bc5.ktx2");
    const Ktx2View view = parseKtx2(bc5.data(), bc5.size());
    // Stops here if the file was refused, since the level spans below are used to index its bytes.
    ASSERT_TRUE(view.readable()) << view.status.reason();
    EXPECT_EQ(view.vkFormat, VK_FORMAT_BC5_UNORM_BLOCK);
    EXPECT_EQ(view.width, 7);
    EXPECT_EQ(view.height, 3);
    ASSERT_EQ(view.levelCount, 3);
    for (int level = 0; level < 3; ++level) {
        // Offsets count from the start of the file. The levels are 7 x 3, 3 x 1 and 1 x 1, so they
        // take two blocks, one and one.
        const Ktx2Level span = view.levels[level];
        EXPECT_EQ(Bytes(bc5.begin() + span.offset, bc5.begin() + span.offset + span.size),
                  fixtureBlocks(level, level == 0 ? 2 : 1, 16))
            << "level " << level;
    }
    EXPECT_EQ(view.rows, Ktx2RowOrder::TOP_FIRST);
    EXPECT_EQ(view.columns, Ktx2ColumnOrder::LEFT_FIRST);
    // The direction of the normals is separate from the row order: this file states its rows but
    // says nothing of +Y.
    EXPECT_EQ(view.normalY, Ktx2NormalY::UNSTATED);

    const Bytes turned = fixtureBytes("bc5-right-left-bottom-up.ktx2");
    const Ktx2View turnedView = parseKtx2(turned.data(), turned.size());
    EXPECT_EQ(turnedView.rows, Ktx2RowOrder::BOTTOM_FIRST);
    EXPECT_EQ(turnedView.columns, Ktx2ColumnOrder::RIGHT_FIRST);
    const Bytes rgba = fixtureBytes("rgba8.ktx2");  // no orientation key
    EXPECT_EQ(parseKtx2(rgba.data(), rgba.size()).rows, Ktx2RowOrder::UNSTATED);
}

// Header fields by their offsets in the file.
constexpr size_t VK_FORMAT_AT = 12, TYPE_SIZE_AT = 16, WIDTH_AT = 20, HEIGHT_AT = 24, DEPTH_AT = 28, LAYERS_AT = 32,
                 FACES_AT = 36, LEVELS_AT = 40, SUPERCOMPRESSION_AT = 44, DFD_OFFSET_AT = 48, DFD_LENGTH_AT = 52,
                 KVD_OFFSET_AT = 56, KVD_LENGTH_AT = 60, SGD_OFFSET_AT = 64, SGD_LENGTH_AT = 72;
// Where a field of a level's index entry lies. An entry is three 64-bit numbers, 24 bytes, after
// the 80-byte header, so the length of level 1 is at 80 + 24 + 8 = 112. The index lists level 0
// first, although the level data is stored the other way.
size_t levelFieldAt(int level, int field)
{
    return KTX2_HEADER_SIZE + size_t(level) * KTX2_LEVEL_ENTRY_SIZE + 8 * field;
}
constexpr int BYTE_OFFSET = 0, BYTE_LENGTH = 1, UNCOMPRESSED_LENGTH = 2;

// The file is taken by value, so the caller's bytes stay as they were and calls can be nested to
// change two fields. Four bytes must exist from `at` on.
Bytes with32(Bytes file, size_t at, uint32_t value)
{
    putU32le(file.data() + at, value);
    return file;
}

// For the 64-bit fields: those of the level index, and the offset and length of the
// supercompression global data.
Bytes with64(Bytes file, size_t at, uint64_t value)
{
    putU64le(file.data() + at, value);
    return file;
}

TEST(Ktx2Reader, RefusesDamagedAndUnsupportedFilesSayingWhich)
{
    const Bytes bc5 = fixtureBytes("bc5.ktx2"), r8 = fixtureBytes("r8.ktx2");
    // Read from the intact file, so that the changes below land on the first word of each section:
    // the descriptor's total size and the length of the first key/value entry.
    const uint32_t kvdOffset = u32le(bc5.data() + KVD_OFFSET_AT), dfdOffset = u32le(bc5.data() + DFD_OFFSET_AT);
    Bytes identifier = bc5;
    identifier[5] = '1';  // "KTX 10"
    // Damaged files contradict the format or themselves, unsupported ones are of a kind the reader
    // does not take, and too large ones have sides beyond what a record holds.
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED,
                      tooLarge = LoadFailure::TOO_LARGE;
    // Each row changes one or two fields of a good file, so the refusal comes from that change.
    // Offset ~15 is 2^64 - 16, and adding the 32 bytes of level 0 wraps to 16, which a plain sum
    // would accept. Level 2 moved to 8 bytes before the end has half its block outside. The files
    // with huge sides also have levels far too short for them, so the size must be judged before
    // the level lengths for them to count as too large.
    expectRefusals(
        ".ktx2",
        {
            {"empty", {}, damaged},
            {"a KTX 1 identifier", identifier, damaged},
            {"BasisLZ", with32(bc5, SUPERCOMPRESSION_AT, 1), unsupported},
            {"Zstandard", with32(bc5, SUPERCOMPRESSION_AT, 2), unsupported},
            {"ZLIB", with32(bc5, SUPERCOMPRESSION_AT, 3), unsupported},
            {"no Vulkan format (Basis Universal)", with32(bc5, VK_FORMAT_AT, 0), unsupported},
            {"BC7", with32(bc5, VK_FORMAT_AT, 145), unsupported},
            {"signed BC5", with32(bc5, VK_FORMAT_AT, 142), unsupported},
            {"R32G32B32 float", with32(r8, VK_FORMAT_AT, 106), unsupported},
            {"a cube map", with32(bc5, FACES_AT, 6), unsupported},
            {"two faces", with32(bc5, FACES_AT, 2), damaged},
            {"an array", with32(bc5, LAYERS_AT, 4), unsupported},
            {"a volume", with32(bc5, DEPTH_AT, 2), unsupported},
            {"a 1D texture", with32(r8, HEIGHT_AT, 0), unsupported},
            {"no width", with32(bc5, WIDTH_AT, 0), damaged},
            {"a type size that is not the format's", with32(bc5, TYPE_SIZE_AT, 2), damaged},
            {"more levels than 7 x 3 has", with32(bc5, LEVELS_AT, 4), damaged},
            {"no levels for blocks", with32(bc5, LEVELS_AT, 0), damaged},
            {"a level shorter than its sides need", with64(bc5, levelFieldAt(1, BYTE_LENGTH), 8), damaged},
            {"a level longer uncompressed", with64(bc5, levelFieldAt(0, UNCOMPRESSED_LENGTH), 48), damaged},
            {"a level past the end", with64(bc5, levelFieldAt(2, BYTE_OFFSET), bc5.size() - 8), damaged},
            {"a level offset that wraps around", with64(bc5, levelFieldAt(0, BYTE_OFFSET), ~uint64_t(15)), damaged},
            {"a level inside the header", with64(bc5, levelFieldAt(0, BYTE_OFFSET), 16), damaged},
            {"a descriptor past the end", with32(bc5, DFD_LENGTH_AT, uint32_t(bc5.size())), damaged},
            {"a descriptor whose own length differs", with32(bc5, dfdOffset, 64), damaged},
            {"key/value data past the end", with32(bc5, KVD_LENGTH_AT, uint32_t(bc5.size())), damaged},
            {"a key/value entry past its data", with32(bc5, kvdOffset, 0xFFFFFFF0u), damaged},
            {"global data past the end", with64(with64(bc5, SGD_OFFSET_AT, 8), SGD_LENGTH_AT, uint64_t(1) << 63),
             damaged},
            {"sides of 2^31", with32(bc5, WIDTH_AT, 0x80000000u), tooLarge},
            {"sides no record holds", with32(with32(bc5, WIDTH_AT, 0x7fffffff), HEIGHT_AT, 0x7fffffff), tooLarge},
        });
}

TEST(Ktx2Reader, ASupercompressedFileIsRefusedByName)
{
    const Bytes file = with32(fixtureBytes("bc5.ktx2"), SUPERCOMPRESSION_AT, 2);
    Image image;
    // The extension is in capitals, and the reason must still be the KTX2 reader's own, naming
    // scheme 2 as Zstandard.
    const LoadResult result = loadImageBytes(image, "x.KTX2", file.data(), file.size());
    EXPECT_EQ(result.reason(), "supercompressed KTX2 files (Zstandard) are not supported");
}

}  // namespace
