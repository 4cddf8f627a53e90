/*
 * Checks reading and writing of TGA pictures against bytes worked out by hand. For the reader, a
 * header record is filled by small builders, turned into the 18 header bytes and joined with an id
 * field, colour map and pixels; the finished files go as lists of cases to the shared checks for
 * accepted and refused files. For the writer the path is reversed: an image is filled from known
 * bytes, saved in a temporary directory, and its file examined or read back. The last test reads
 * stored fixture files instead. Each test builds its own inputs, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "image/Image.h"
#include "tests/FormatFixtures.h"
#include "tests/ReaderChecks.h"
#include "tests/TempDir.h"
#include "tests/WriterChecks.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// The sum of the fields tgaHeader emits: 3 + 2 + 2 + 1 + 2 + 2 + 2 + 2 + 2. Pixels start at this
// offset only when a file has neither an id field nor a colour map.
constexpr size_t TGA_HEADER_SIZE = 18;

// The defaults describe a 1 x 1 raw 24-bit colour picture without id field or map, so a test sets
// only what it is about. The record is never copied to a file as it lies in memory; tgaHeader
// writes it field by field, so padding and member order do not matter to the file.
struct TgaHeader {
    // Types 1, 2 and 3 are raw colour-mapped, true-colour and grey pictures; adding 8 gives the
    // run-length form of each, 9, 10 and 11.
    uint8_t idLength = 0, mapType = 0, type = 2;
    // The first value is the index that the first stored entry stands for, the second a count of
    // entries, not of bytes: first 300 and length 3 make 300 to 302 the valid indices.
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t width = 1, height = 1;
    // Bit 4 of the descriptor means right to left, bit 5 top row first. The low bits, where the
    // format counts alpha bits, stay 0 in each header built here, yet the 16-bit and 32-bit colour
    // cases still expect alpha.
    uint8_t depth = 24, descriptor = 0;
};

Bytes tgaHeader(const TgaHeader& h)
{
    // The order of this list is the file layout. The two zeros before the width are the picture's
    // x and y origin, which no case varies.
    return join({{h.idLength, h.mapType, h.type},
                 le16(h.mapFirst),
                 le16(h.mapLength),
                 {h.entryBits},
                 le16(0),
                 le16(0),
                 le16(h.width),
                 le16(h.height),
                 {h.depth, h.descriptor}});
}

// Type 3 is raw and 11 run-length; the refusal cases also pass types that are not grey at all, to
// get a small header with only the type changed.
TgaHeader grey(uint16_t width, uint16_t height, uint8_t type = 3)
{
    TgaHeader h;
    h.type = type;
    h.width = width;
    h.height = height;
    h.depth = 8;
    return h;
}

// The height stays 1 and each index takes one byte. The entry size and the index size are
// separate: two 24-bit entries take 6 map bytes whatever the depth is.
TgaHeader colourMapped(uint16_t width, uint16_t length, uint8_t entryBits, uint16_t first = 0)
{
    TgaHeader h;
    h.mapType = 1;
    h.type = 1;
    h.mapFirst = first;
    h.mapLength = length;
    h.entryBits = entryBits;
    h.width = width;
    h.depth = 8;
    return h;
}

// The type stays 2, so a test that wants run-length packets sets it to 10 afterwards.
TgaHeader trueColour(uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0)
{
    TgaHeader h;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.descriptor = descriptor;
    return h;
}

// Works on its own copy, so the header passed in keeps its depth. On a colour-mapped header this
// widens the indices, not the map entries.
TgaHeader withDepth(TgaHeader h, uint8_t depth)
{
    h.depth = depth;
    return h;
}

// Despite the name the entries are not grey: entry i is blue i, green 255 - i, red i / 2, so a
// swapped channel shows. Index 200 is stored as 200, 55, 100 and must be read as red 100, green
// 55, blue 200.
Bytes greyMap256()
{
    Bytes map;
    for (int i = 0; i < 256; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return map;
}

TEST(TgaReader, DecodesEachKindOfFile)
{
    // 2 x 2 file rows A then B, pixels as blue, green, red.
    const Bytes rowA = {1, 2, 3, 4, 5, 6}, rowB = {7, 8, 9, 10, 11, 12};
    // The same rows as they must lie in memory: each pixel turned from blue, green, red to red,
    // green, blue, with the pixels in file order.
    const Bytes rgbA = {3, 2, 1, 6, 5, 4}, rgbB = {9, 8, 7, 12, 11, 10};
    // Mirroring swaps whole pixels and leaves the channel order within each alone.
    const Bytes rgbAMirrored = {6, 5, 4, 3, 2, 1}, rgbBMirrored = {12, 11, 10, 9, 8, 7};
    // Filler that is neither the map nor the indices: a reader that did not step over these 10
    // bytes would take them for map entries and get other colours.
    const Bytes idField(10, 0xEE);

    TgaHeader withId = colourMapped(2, 256, 24);
    withId.idLength = 10;
    // The map type stays 0, so only the length and entry size announce the 2 x 3 map bytes. The
    // expected pixels 0 and 1 come out only if all 6 are stepped over.
    TgaHeader greyWithMap = grey(2, 1);
    greyWithMap.mapLength = 2;
    greyWithMap.entryBits = 24;
    // Two bytes per pixel, grey then alpha: 10, 200 becomes 10, 10, 10, 200.
    TgaHeader greyAlpha = grey(2, 1);
    greyAlpha.depth = 16;
    const TgaHeader greyAlphaRuns = withDepth(grey(3, 1, 11), 16);
    // Top row first, so the expected pixels follow the order of the packets.
    TgaHeader colourRuns = trueColour(2, 2, 24, 0x20);
    colourRuns.type = 10;
    // A 15-bit pixel still fills two bytes, so the run packet 0x81 is followed by a whole word.
    // 0x001F has only the five blue bits set, and 31 shifted up by 3 is 248.
    TgaHeader fifteenBitRuns = trueColour(2, 1, 15);
    fifteenBitRuns.type = 10;

    // Expected pixels are listed top row first. In a packet's first byte the high bit marks a run
    // and the low seven bits hold the count less one: 0x83 repeats one value 4 times, 0x02 is
    // followed by 3 values. In the case that crosses rows, 0x83, 9 fills the bottom row of three
    // and the first pixel of the row above; 1 and 2 complete that row, so the result reads 9, 1,
    // 2, 9, 9, 9.
    expectReads(".tga",
                {
                    {"bottom row first by default", join({tgaHeader(trueColour(2, 2, 24)), rowA, rowB}), FORMAT_RGB8, 2,
                     2, join({rgbB, rgbA})},
                    {"descriptor bit 5: top row first", join({tgaHeader(trueColour(2, 2, 24, 0x20)), rowA, rowB}),
                     FORMAT_RGB8, 2, 2, join({rgbA, rgbB})},
                    {"descriptor bit 4: right to left", join({tgaHeader(trueColour(2, 2, 24, 0x10)), rowA, rowB}),
                     FORMAT_RGB8, 2, 2, join({rgbBMirrored, rgbAMirrored})},
                    {"both origin bits", join({tgaHeader(trueColour(2, 2, 24, 0x30)), rowA, rowB}), FORMAT_RGB8, 2, 2,
                     join({rgbAMirrored, rgbBMirrored})},
                    {"32-bit keeps alpha last",
                     join({tgaHeader(trueColour(2, 1, 32)), {1, 2, 3, 4, 5, 6, 7, 8}}),
                     FORMAT_RGBA8,
                     2,
                     1,
                     {3, 2, 1, 4, 7, 6, 5, 8}},
                    {"16-bit words shift 5 bits up; bit 15 is alpha",
                     join({tgaHeader(trueColour(3, 1, 16)), le16(0x7FFF), le16(0x8000), le16(0x7C00)}),
                     FORMAT_RGBA8,
                     3,
                     1,
                     {248, 248, 248, 0, 0, 0, 0, 255, 248, 0, 0, 0}},
                    {"15-bit words shift 5 bits up; bit 15 is dropped",
                     join({tgaHeader(trueColour(3, 1, 15)), le16(0x7FFF), le16(0x83E0), le16(0x7C01)}),
                     FORMAT_RGB8,
                     3,
                     1,
                     {248, 248, 248, 0, 248, 0, 248, 0, 8}},
                    {"run-length 15-bit words",
                     join({tgaHeader(fifteenBitRuns), {0x81}, le16(0x001F)}),
                     FORMAT_RGB8,
                     2,
                     1,
                     {0, 0, 248, 0, 0, 248}},
                    {"8-bit without a colour map is grey",
                     join({tgaHeader(grey(3, 1)), {9, 200, 17}}),
                     FORMAT_I8,
                     3,
                     1,
                     {9, 200, 17}},
                    {"a colour map on a grey picture is skipped",
                     join({tgaHeader(greyWithMap), {1, 2, 3, 4, 5, 6}, {0, 1}}),
                     FORMAT_I8,
                     2,
                     1,
                     {0, 1}},
                    {"16-bit grey is grey and alpha",
                     join({tgaHeader(greyAlpha), {10, 200, 20, 100}}),
                     FORMAT_RGBA8,
                     2,
                     1,
                     {10, 10, 10, 200, 20, 20, 20, 100}},
                    {"run-length 16-bit grey is grey and alpha",
                     join({tgaHeader(greyAlphaRuns), {0x81, 10, 200, 0x00, 20, 100}}),
                     FORMAT_RGBA8,
                     3,
                     1,
                     {10, 10, 10, 200, 10, 10, 10, 200, 20, 20, 20, 100}},
                    {"8-bit with 256 entries of 24 bits",
                     join({tgaHeader(colourMapped(2, 256, 24)), greyMap256(), {1, 200}}),
                     FORMAT_RGB8,
                     2,
                     1,
                     {0, 254, 1, 100, 55, 200}},
                    {"image-id field before the colour map",
                     join({tgaHeader(withId), idField, greyMap256(), {3, 4}}),
                     FORMAT_RGB8,
                     2,
                     1,
                     {1, 252, 3, 2, 251, 4}},
                    {"run packet 0x83 and raw packet 0x02",
                     join({tgaHeader(grey(7, 1, 11)), {0x83, 50, 0x02, 1, 2, 3}}),
                     FORMAT_I8,
                     7,
                     1,
                     {50, 50, 50, 50, 1, 2, 3}},
                    {"packets run on across rows",
                     join({tgaHeader(grey(3, 2, 11)), {0x83, 9, 0x01, 1, 2}}),
                     FORMAT_I8,
                     3,
                     2,
                     {9, 1, 2, 9, 9, 9}},
                    {"run-length colour pixels, top first",
                     join({tgaHeader(colourRuns), {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}}),
                     FORMAT_RGB8,
                     2,
                     2,
                     {3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
                    {"footer after the pixels is ignored",
                     join({tgaHeader(grey(2, 1)), {5, 6}, Bytes(26, 0x44)}),
                     FORMAT_I8,
                     2,
                     1,
                     {5, 6}},
                });
}

// The result is RGB8 at each entry size, so alpha in a map is dropped: the 16-bit entries have bit
// 15 set and the 32-bit ones carry 17 and 99 as fourth bytes, and none of it shows. The indices 1,
// 0 reverse the entries, so a reader that ignored them would fail.
TEST(TgaReader, DecodesColourMapEntriesBySize)
{
    // Two entries, red then green-blue, at every entry size; pixels 1, 0.
    const Bytes fiveBitGreenBlueThenRed = {0, 248, 248, 248, 0, 0}, greenBlueThenRed = {0, 100, 200, 255, 0, 0};
    const struct {
        uint8_t bits;
        // In file order: little-endian words for 15 and 16 bits, otherwise blue, green, red and,
        // at 32 bits, a fourth byte.
        Bytes entries;
        Bytes rgb;
    } maps[] = {
        {15, join({le16(0x7C00), le16(0x03FF)}), fiveBitGreenBlueThenRed},
        {16, join({le16(0xFC00), le16(0x83FF)}), fiveBitGreenBlueThenRed},
        {24, {0, 0, 255, 200, 100, 0}, greenBlueThenRed},
        {32, {0, 0, 255, 17, 200, 100, 0, 99}, greenBlueThenRed},
    };
    std::vector<ReadCase> cases;
    for (const auto& m : maps)
        cases.push_back({std::to_string(m.bits) + "-bit entries",
                         join({tgaHeader(colourMapped(2, 2, m.bits)), m.entries, {1, 0}}), FORMAT_RGB8, 2, 1, m.rgb});
    // The first-entry field offsets the indices: entries stand for 5 and 6.
    cases.push_back({"first entry 5",
                     join({tgaHeader(colourMapped(2, 2, 24, 5)), {1, 1, 1, 2, 2, 2}, {6, 5}}),
                     FORMAT_RGB8,
                     2,
                     1,
                     {2, 2, 2, 1, 1, 1}});
    expectReads(".tga", cases);
}

// 16-bit indices reach entries past 255; both bytes count.
TEST(TgaReader, DecodesSixteenBitIndices)
{
    const Bytes threeEntries = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // blue, green, red
    // Index 301 less the first entry 300 is entry 1, bytes 4, 5, 6, read as 6, 5, 4. The low byte
    // of 301 alone is 45, which lies below the first entry.
    TgaHeader from300 = withDepth(colourMapped(3, 3, 24, 300), 16);
    // A run repeats a whole two-byte index: 0x81 with index 2 gives two pixels of the third entry,
    // then 0x00 with index 0 gives one of the first.
    TgaHeader runs = withDepth(colourMapped(3, 3, 24), 16);
    runs.type = 9;
    // One pixel wide and two high, so the first index in the file, 1, must come out as the upper
    // pixel.
    TgaHeader topFirst = withDepth(colourMapped(1, 3, 24), 16);
    topFirst.height = 2;
    topFirst.descriptor = 0x20;
    expectReads(".tga", {
                            {"entries from 300",
                             join({tgaHeader(from300), threeEntries, le16(301), le16(300), le16(302)}),
                             FORMAT_RGB8,
                             3,
                             1,
                             {6, 5, 4, 3, 2, 1, 9, 8, 7}},
                            {"run-length",
                             join({tgaHeader(runs), threeEntries, {0x81}, le16(2), {0x00}, le16(0)}),
                             FORMAT_RGB8,
                             3,
                             1,
                             {9, 8, 7, 9, 8, 7, 3, 2, 1}},
                            {"top row first",
                             join({tgaHeader(topFirst), threeEntries, le16(1), le16(0)}),
                             FORMAT_RGB8,
                             1,
                             2,
                             {6, 5, 4, 3, 2, 1}},
                        });
}

// Each case names the reason for refusal too: DAMAGED where the bytes contradict themselves or run
// out, UNSUPPORTED for a kind of file the reader does not take, TOO_LARGE for sides beyond a
// buffer. A picture of type 0 without sides counts as unsupported although zero sides alone are
// damage, so the type has to be judged before the sides.
TEST(TgaReader, RefusesTruncatedAndHostileFiles)
{
    // Three pixels to fill: 0x81, 7 yields only two, and a second run of two makes four, one too
    // many.
    const Bytes rle3x1 = tgaHeader(grey(3, 1, 11));
    const Bytes headerOnly = tgaHeader(grey(1, 1));
    TgaHeader idBeyondEnd = grey(1, 1);
    idBeyondEnd.idLength = 200;
    // 65535 x 65535 pixels of 4 bytes are 17,179,344,900 bytes, more than a 32-bit size can count.
    // The 4096 x 4096 run-length case differs: its sides are acceptable, but at most 128 pixels
    // per packet cannot fill them from so few bytes.
    TgaHeader hugeRunLength = trueColour(65535, 65535, 32);
    hugeRunLength.type = 10;
    // A map of two entries takes indices 0 and 1. Index 256 is tried because its low byte is 0: a
    // reader that dropped the high byte would accept it.
    const TgaHeader indices16 = withDepth(colourMapped(1, 2, 24), 16);
    TgaHeader runLengthIndices16 = indices16;
    runLengthIndices16.type = 9;
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED;
    // Sizes are chosen close to what the header asks for where that matters: 11 bytes for 2 x 2 x
    // 3 = 12, or 701 after the header for a map of 256 x 3 = 768. With a first entry of 300, no
    // 8-bit index can reach the map, as the largest is 255.
    expectRefusals(
        ".tga",
        {
            {"empty", {}, damaged},
            {"header cut short", Bytes(headerOnly.begin(), headerOnly.end() - 1), damaged},
            {"zero width", join({tgaHeader(grey(0, 1)), {1}}), damaged},
            {"zero height", join({tgaHeader(grey(1, 0)), {1}}), damaged},
            {"12-bit pixels", join({tgaHeader(trueColour(1, 1, 12)), {1, 2}}), unsupported},
            {"no picture (type 0)", join({tgaHeader(grey(1, 1, 0)), {1}}), unsupported},
            {"no picture and no sides", tgaHeader(grey(0, 0, 0)), unsupported},
            {"Huffman-coded (type 32)", join({tgaHeader(grey(1, 1, 32)), {1}}), unsupported},
            {"a writer's own type (128)", join({tgaHeader(grey(1, 1, 128)), {1}}), unsupported},
            {"an undefined type (4)", join({tgaHeader(grey(1, 1, 4)), {1}}), damaged},
            {"an undefined run-length type (12)", join({tgaHeader(grey(1, 1, 12)), {1}}), damaged},
            {"32-bit grey", join({tgaHeader(withDepth(grey(1, 1), 32)), {1, 2, 3, 4}}), unsupported},
            {"24-bit colour-map indices",
             join({tgaHeader(withDepth(colourMapped(1, 2, 24), 24)), Bytes(6, 9), {0, 0, 0}}), unsupported},
            {"depth 0", join({tgaHeader(trueColour(1, 1, 0)), {1, 2}}), damaged},
            {"pixel data one byte short", join({tgaHeader(trueColour(2, 2, 24)), Bytes(11, 1)}), damaged},
            {"too few packets", join({rle3x1, {0x81, 7}}), damaged},
            {"packet runs past the image", join({rle3x1, {0x81, 7, 0x81, 8}}), damaged},
            {"raw packet runs past the image", join({rle3x1, {0x03, 1, 2, 3, 4}}), damaged},
            {"run packet without its value", join({rle3x1, {0x82}}), damaged},
            {"raw packet cut short", join({rle3x1, {0x02, 1, 2}}), damaged},
            {"image-id field past the end", join({tgaHeader(idBeyondEnd), {1}}), damaged},
            {"colour map past the end", join({tgaHeader(colourMapped(1, 256, 24)), Bytes(700, 0), {0}}), damaged},
            {"index past the colour map", join({tgaHeader(colourMapped(2, 2, 24)), Bytes(6, 9), {1, 2}}), damaged},
            {"16-bit index 256 past a map of two", join({tgaHeader(indices16), Bytes(6, 9), le16(256)}), damaged},
            {"run-length 16-bit index past the map",
             join({tgaHeader(runLengthIndices16), Bytes(6, 9), {0x80}, le16(2)}), damaged},
            {"16-bit indices without a colour map", join({tgaHeader(withDepth(colourMapped(1, 0, 0), 16)), le16(0)}),
             damaged},
            {"16-bit index cut short", join({tgaHeader(indices16), Bytes(6, 9), {0}}), damaged},
            {"index below the first entry", join({tgaHeader(colourMapped(1, 2, 24, 10)), Bytes(6, 9), {9}}), damaged},
            {"first entry beyond any index", join({tgaHeader(colourMapped(1, 2, 24, 300)), Bytes(6, 9), {0}}), damaged},
            {"8-bit colour map entries", join({tgaHeader(colourMapped(1, 2, 8)), {1, 2}, {0}}), unsupported},
            {"colour map entries of no bits", join({tgaHeader(colourMapped(1, 2, 0)), {0}}), damaged},
            {"sides too large for a buffer", join({tgaHeader(hugeRunLength), {0xFF, 1, 2, 3, 4}}),
             LoadFailure::TOO_LARGE},
            {"more pixels than packets can hold", join({tgaHeader(grey(4096, 4096, 11)), repeat({0xFF, 1}, 5)}),
             damaged},
            {"large raw picture in a tiny file", join({tgaHeader(trueColour(4096, 4096, 24)), Bytes(100, 1)}), damaged},
        });
}

TEST(TgaReader, LeavesRoomForTheChainWhenLevelsAreWanted)
{
    TempDir dir;
    const std::string path = dir.file("levels.tga");
    writeAll(path, toString(join({tgaHeader(grey(4, 4)), Bytes(16, 80)})));
    Image image;
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_BUILT));
    // 4 x 4, 2 x 2 and 1 x 1. The picture is flat, so the single pixel of the last level must
    // still be 80.
    EXPECT_EQ(image.levelCount, 3);
    EXPECT_EQ(image.getPixels(2)[0], 80);
}

// The caller must make sure that two bytes exist at the offset; the writer test asserts the file's
// size before it reads any field.
uint16_t field16(const std::string& file, size_t offset)
{
    return u16le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

// Grey goes out as a colour-mapped picture, type 1, with a map of 256 entries, not as type 3.
// Colour has no map and is written blue first. In both the last row comes first: of the RGB8
// pixels, 10, 11, 12 begins the lower row and so opens the data as 12, 11, 10.
TEST(TgaWriter, WritesHeaderPaletteAndRowsBottomUp)
{
    TempDir dir;
    const struct {
        PixelFormat format;
        Bytes pixels;  // 3 x 2, in memory order for RGB_ORDER
        // The rows below fill these by position, so a change of order here must be made in each
        // row as well.
        uint8_t mapType, type, entryBits, depth;
        uint16_t mapLength;
        Bytes data;  // after the header and any colour map
    } rows[] = {
        {FORMAT_I8, {1, 2, 3, 4, 5, 6}, 1, 1, 24, 8, 256, {4, 5, 6, 1, 2, 3}},
        {FORMAT_RGB8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         0,
         2,
         0,
         24,
         0,
         {12, 11, 10, 15, 14, 13, 18, 17, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {FORMAT_RGBA8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         0,
         2,
         0,
         32,
         0,
         {15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.format));
        Image image;
        imageFromBytes(image, 3, 2, row.format, row.pixels);
        const std::string path = dir.file("out.tga");
        ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
        EXPECT_EQ(level0(image), row.pixels);  // the record is left as it was
        const std::string file = readAll(path);
        // 768 for grey and 0 for colour, which also makes the map loop below run zero times for
        // colour.
        const size_t mapBytes = row.mapLength * 3u;
        // Stops the test on a wrong size, since the reads below index the file without checks. The
        // grey file is 18 + 768 + 6 = 792 bytes.
        ASSERT_EQ(file.size(), 18 + mapBytes + row.data.size());
        EXPECT_EQ(uint8_t(file[0]), 0);
        EXPECT_EQ(uint8_t(file[1]), row.mapType);
        EXPECT_EQ(uint8_t(file[2]), row.type);
        EXPECT_EQ(field16(file, 3), 0);
        EXPECT_EQ(field16(file, 5), row.mapLength);
        EXPECT_EQ(uint8_t(file[7]), row.entryBits);
        EXPECT_EQ(field16(file, 8), 0);
        EXPECT_EQ(field16(file, 10), 0);
        EXPECT_EQ(field16(file, 12), 3);
        EXPECT_EQ(field16(file, 14), 2);
        EXPECT_EQ(uint8_t(file[16]), row.depth);
        // Neither origin bit is set, which agrees with rows stored bottom up. It is 0 for the
        // 32-bit picture too.
        EXPECT_EQ(uint8_t(file[17]), 0);
        // Entry n is three bytes of n, so an index looks up its own grey value.
        for (size_t i = 0; i < mapBytes; ++i) ASSERT_EQ(uint8_t(file[18 + i]), i / 3) << i;
        EXPECT_EQ(toBytes(file.substr(18 + mapBytes)), row.data);
    }
}

TEST(TgaWriter, RoundTripsWithEitherChannelOrder)
{
    TempDir dir;
    const Bytes rgb = memoryBytes(colourPicture(), RGB_ORDER);
    const Bytes rgba = memoryBytes(colourPicture(), RGB_ORDER, alphaPicture());
    const Bytes greys = greyPicture();
    // Each case gives the format and bytes saved, then those expected on loading. Grey comes back
    // as RGB8 because the reader expands a colour map without asking whether its entries are grey.
    // The upper-case extension must work as well as the lower-case one.
    expectRoundTrips(dir.file("round.TGA"), {
                                                {FORMAT_RGB8, rgb, FORMAT_RGB8, rgb},
                                                {FORMAT_RGBA8, rgba, FORMAT_RGBA8, rgba},
                                                {FORMAT_I8, greys, FORMAT_RGB8,
                                                 memoryBytes(greyAsRgb(greys), RGB_ORDER)},  // via a grey colour map
                                            });

    // The file holds blue, green, red.
    expectChannelOrderInFile(dir.file("order.tga"), TGA_HEADER_SIZE, {30, 20, 10});
}

// The header has no way to state these block-compressed, 565 or 16-bit grey layouts, and its width
// and height are 16-bit fields, so 65535 is the longest side it can record.
TEST(TgaWriter, RefusesWhatTheFormatCannotHoldBeforeCreatingAFile)
{
    TempDir dir;
    expectFormatsRefused(dir.file("refused.tga"),
                         {FORMAT_NONE, FORMAT_RGB565, FORMAT_DXT1, FORMAT_DXT5, FORMAT_ATI2, FORMAT_I16});
    expectSixteenBitSides(dir.file("sides.tga"));
}

TEST(TgaReader, LoadsFilesOfAnIndependentWriter)
{
    std::vector<Rgb> shifted;  // 5-bit channels shifted up: 255 comes back as 248
    // Clearing the low three bits gives what five bits shifted up by 3 can hold: 200 stays 200,
    // 207 becomes 200.
    for (const Rgb& p : primariesPicture())
        shifted.push_back({uint8_t(p.r & 0xF8), uint8_t(p.g & 0xF8), uint8_t(p.b & 0xF8)});
    const Bytes colour = memoryBytes(colourPicture(), RGB_ORDER);
    const Bytes withAlpha = memoryBytes(colourPicture(), RGB_ORDER, alphaPicture());
    const Bytes fiveBit = memoryBytes(shifted, RGB_ORDER, Bytes(21, 0));  // bit 15 clear: alpha 0

    // Raw and run-length files of one kind share their expected pixels, so packets must decode to
    // the same picture. The grey files load as I8, unlike grey saved by our own writer, which goes
    // through a colour map.
    const struct {
        const char* name;
        PixelFormat format;
        Bytes rgb;
    } files[] = {
        {"grey8.tga", FORMAT_I8, greyPicture()}, {"grey8-rle.tga", FORMAT_I8, greyPicture()},
        {"mapped.tga", FORMAT_RGB8, colour},     {"mapped-rle.tga", FORMAT_RGB8, colour},
        {"rgb16.tga", FORMAT_RGBA8, fiveBit},    {"rgb24-bottom.tga", FORMAT_RGB8, colour},
        {"rgb24-top.tga", FORMAT_RGB8, colour},  {"rgb24-rle.tga", FORMAT_RGB8, colour},
        {"rgba32.tga", FORMAT_RGBA8, withAlpha}, {"rgba32-rle-top.tga", FORMAT_RGBA8, withAlpha},
    };
    std::vector<ReadCase> cases;
    // The name serves both as the label of the case and as the file's name in the fixtures' tga
    // directory.
    for (const auto& f : files)
        cases.push_back({f.name, toBytes(readAll(fixture(std::string("tga/") + f.name))), f.format, FIXTURE_WIDTH,
                         FIXTURE_HEIGHT, f.rgb});
    expectReads(".tga", cases);
}

}  // namespace
