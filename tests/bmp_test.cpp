/*
 * Checks the BMP reader and writer against files whose bytes are known exactly. The reader tests
 * fill in a BmpHeader, let bmpFile (or coreFile for the 12-byte header) lay out headers, palette
 * or masks and pixel data in memory, and pass the result on with the expected pixels or the
 * expected LoadFailure. The helpers write whatever they are given without checking it, so the
 * refusal tests can build files that contradict themselves. Expected pixels are listed top row
 * first with red first, while the files usually hold the bottom row first and blue first. The
 * writer tests go the other way, from a small Image to a file in a temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

// The defaults describe a valid uncompressed 24-bit picture of one pixel, so a test sets just the
// fields it is about. The sides are signed because a negative height means that the top row comes
// first.
struct BmpHeader {
    uint32_t infoSize = 40;
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0, coloursUsed = 0;
    Bytes masks;              // written inside the information header when it has room (52 bytes and up)
    int64_t dataOffset = -1;  // -1: right after the headers, palette and gap
};

// A file of headers, then `palette` (or masks after a 40-byte header), `gap`
// filler bytes and the pixel data.
Bytes bmpFile(const BmpHeader& h, const Bytes& palette, const Bytes& pixelData, size_t gap = 0)
{
    // At least 40 bytes are allocated because the fixed writes below reach offset 35, even when
    // the test asks for a header of 8 or 16 bytes. The resize then drops what does not fit: at 16
    // bytes the depth at offset 14 survives, but compression and coloursUsed are gone.
    Bytes info(std::max<size_t>(h.infoSize, 40), 0);  // cut to infoSize below
    putU32le(info.data(), h.infoSize);
    putU32le(info.data() + 4, uint32_t(h.width));
    putU32le(info.data() + 8, uint32_t(h.height));
    putU16le(info.data() + 12, 1);
    putU16le(info.data() + 14, h.bits);
    putU32le(info.data() + 16, h.compression);
    putU32le(info.data() + 32, h.coloursUsed);
    // Masks start at offset 40 of the information header, so a 124-byte header holds four of them
    // at 40 to 55. With a 40-byte header the loop copies nothing, and the caller has to pass the
    // masks as `palette` instead, which puts them right after the header.
    for (size_t i = 0; i < h.masks.size() && 40 + i < h.infoSize; ++i) info[40 + i] = h.masks[i];
    info.resize(h.infoSize);
    // A given dataOffset changes only the number stored in the file; the pixel data stay where
    // they are. That is how a test makes the offset point into the headers or past the end.
    // Without it, a 24-bit file with a 40-byte header gets 14 + 40 + 0 + 0 = 54.
    const size_t offset = h.dataOffset >= 0 ? size_t(h.dataOffset) : 14 + h.infoSize + palette.size() + gap;
    // Counted from the parts themselves and not from `offset`, so the stored file size stays true
    // even when the data offset is deliberately wrong.
    const size_t total = 14 + h.infoSize + palette.size() + gap + pixelData.size();
    return join({{'B', 'M'},
                 le32(uint32_t(total)),
                 le32(0),
                 le32(uint32_t(offset)),
                 info,
                 palette,
                 Bytes(gap, 0xAB),
                 pixelData});
}

// Masks in the order red, green, blue, alpha, 12 or 16 bytes long. They match pixels stored as
// blue, green, red, alpha: the bytes 1, 2, 3, 4 form 0x04030201, whose red field is 3.
Bytes usualMasks(bool withAlpha)
{
    return join({le32(0xFF0000), le32(0xFF00), le32(0xFF), withAlpha ? le32(0xFF000000u) : Bytes{}});
}

// Palette entries blue, green, red, reserved.
Bytes paletteOf(std::initializer_list<Rgb> colours)
{
    Bytes out;
    // The reserved byte is 0x77 and not zero, so a reader that mixed it into the colours would
    // give wrong pixels.
    for (const Rgb& c : colours) out.insert(out.end(), {c.b, c.g, c.r, 0x77});
    return out;
}

constexpr size_t BMP_HEADERS_SIZE = 14 + 40;  // file header and the information header the writer uses

// 3 x 2 24-bit rows, bottom row first in the file, each padded to 12 bytes.
const Bytes BOTTOM_ROW = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
const Bytes TOP_ROW = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
// The picture both rows decode to: the top row comes first and each triple is reversed, so the
// file's 10, 11, 12 becomes 12, 11, 10. The padding zeros are gone.
const Bytes PICTURE_24 = {12, 11, 10, 15, 14, 13, 18, 17, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7};  // R, G, B

// Variants are derived by copying a header and changing a field or two, so each case differs from
// a plain file in little more than its label says. Several cases share one expected picture, which
// shows that row order, padding, gaps and header size do not alter the pixels.
TEST(BmpReader, ReadsEachLayout)
{
    BmpHeader h24;
    h24.width = 3;
    h24.height = 2;
    BmpHeader topDown = h24;
    // The file for this header stores TOP_ROW first; with the rows swapped as well as the sign,
    // the result must again be PICTURE_24.
    topDown.height = -2;
    BmpHeader h8 = h24;
    h8.width = 3;
    h8.height = 1;
    // coloursUsed stays 0 here, so the reader has to find the palette's length itself. The cases
    // use this header both with all 256 entries and with two entries that end where the pixels
    // begin.
    h8.bits = 8;
    BmpHeader shortPalette = h8;
    shortPalette.coloursUsed = 2;
    BmpHeader compressionHighHalf = shortPalette;  // an 8-bit file reads only the low half
    // The low 16 bits of 0x10000 are zero, so the file counts as uncompressed.
    compressionHighHalf.compression = 0x10000;
    const Bytes twoColours = paletteOf({{200, 100, 50}, {1, 2, 3}});
    // Two real colours and 254 black ones make the full 256 entries, 1024 bytes.
    const Bytes full = join({twoColours, Bytes(254 * 4, 0)});

    BmpHeader h32 = h24;
    h32.width = 2;
    h32.height = 1;
    h32.bits = 32;
    BmpHeader fields40 = h32;
    // Compression 3 means that masks describe the channels. With the 40-byte header they take the
    // palette's place in the file; the 124-byte variant below carries them in the header.
    fields40.compression = 3;
    BmpHeader fields124 = fields40;
    fields124.infoSize = 124;
    fields124.masks = usualMasks(true);
    BmpHeader alphaFields = fields40;
    // Compression 6 is the form with a fourth mask for alpha, so its case passes usualMasks(true).
    alphaFields.compression = 6;
    const Bytes pixels32 = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each pixel of pixels32 with blue and red swapped and the fourth byte kept: 1, 2, 3, 4
    // becomes 3, 2, 1, 4.
    const Bytes rgba32 = {3, 2, 1, 4, 7, 6, 5, 8};

    std::vector<ReadCase> cases = {
        {"24-bit bottom-up with padding", bmpFile(h24, {}, join({BOTTOM_ROW, TOP_ROW})), FORMAT_RGB8, 3, 2, PICTURE_24},
        {"negative height: top row first", bmpFile(topDown, {}, join({TOP_ROW, BOTTOM_ROW})), FORMAT_RGB8, 3, 2,
         PICTURE_24},
        {"last row without its padding",
         bmpFile(h24, {}, join({BOTTOM_ROW, Bytes(TOP_ROW.begin(), TOP_ROW.end() - 3)})), FORMAT_RGB8, 3, 2,
         PICTURE_24},
        {"8-bit without a count, palette up to the pixels",
         bmpFile(h8, twoColours, {1, 0, 1, 0}),
         FORMAT_RGB8,
         3,
         1,
         {1, 2, 3, 200, 100, 50, 1, 2, 3}},
        {"pixel data at its offset, after a gap", bmpFile(h24, {}, join({BOTTOM_ROW, TOP_ROW}), 5), FORMAT_RGB8, 3, 2,
         PICTURE_24},
        {"8-bit, 256 entries", bmpFile(h8, full, {1, 0, 1, 0}), FORMAT_RGB8, 3, 1, {1, 2, 3, 200, 100, 50, 1, 2, 3}},
        {"8-bit, palette as short as its colours-used count",
         bmpFile(shortPalette, twoColours, {1, 0, 1, 0}),
         FORMAT_RGB8,
         3,
         1,
         {1, 2, 3, 200, 100, 50, 1, 2, 3}},
        {"8-bit, compression field's high half set",
         bmpFile(compressionHighHalf, twoColours, {0, 1, 1, 0}),
         FORMAT_RGB8,
         3,
         1,
         {200, 100, 50, 1, 2, 3, 1, 2, 3}},
        {"32-bit keeps the fourth byte as alpha", bmpFile(h32, {}, pixels32), FORMAT_RGBA8, 2, 1, rgba32},
        {"32-bit bit fields after a 40-byte header", bmpFile(fields40, usualMasks(false), pixels32), FORMAT_RGBA8, 2, 1,
         rgba32},
        {"32-bit alpha bit fields after a 40-byte header", bmpFile(alphaFields, usualMasks(true), pixels32),
         FORMAT_RGBA8, 2, 1, rgba32},
        {"32-bit bit fields inside a 124-byte header", bmpFile(fields124, {}, pixels32), FORMAT_RGBA8, 2, 1, rgba32},
    };
    // The palette comes right after the information header, whatever its size.
    for (uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
        // The palette moves with the header size: at 124 bytes it starts at 14 + 124 = 138, and
        // the pixels follow its 8 bytes at 146. A reader that assumed a 40-byte header would take
        // header zeros for colours.
        BmpHeader h = shortPalette;
        h.infoSize = size;
        cases.push_back({"8-bit after a header of " + std::to_string(size),
                         bmpFile(h, twoColours, {0, 1, 1, 0}),
                         FORMAT_RGB8,
                         3,
                         1,
                         {200, 100, 50, 1, 2, 3, 1, 2, 3}});
        // Starts again from h24 so that no depth or colour count of the 8-bit case is left over.
        h = h24;
        h.infoSize = size;
        cases.push_back({"24-bit after a header of " + std::to_string(size),
                         bmpFile(h, {}, join({BOTTOM_ROW, TOP_ROW})), FORMAT_RGB8, 3, 2, PICTURE_24});
    }
    expectReads(".bmp", cases);
}

// Packs masks as consecutive 32-bit values, low byte first. The order of the arguments gives the
// meaning: red, green, blue, then alpha if there is a fourth. The result fits both
// BmpHeader::masks and the palette argument of bmpFile.
Bytes masksOf(std::initializer_list<uint32_t> masks)
{
    Bytes out;
    for (uint32_t m : masks) out = join({out, le32(m)});
    return out;
}

const Bytes TWO_COLOURS = paletteOf({{200, 100, 50}, {1, 2, 3}});
const Bytes FOUR_COLOURS = paletteOf({{9, 8, 7}, {200, 100, 50}, {1, 2, 3}, {40, 50, 60}});
// The digits are indices into FOUR_COLOURS. In TWO_COLOURS the same colours sit one place lower:
// index 0 is P1 and index 1 is P2.
const Bytes P0 = {9, 8, 7}, P1 = {200, 100, 50}, P2 = {1, 2, 3}, P3 = {40, 50, 60};

// Leaves coloursUsed at 0, the masks empty and the data offset automatic. A test that needs masks
// inside the header adds them to the returned value.
BmpHeader headerOf(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0, uint32_t infoSize = 40)
{
    BmpHeader h;
    h.width = width;
    h.height = height;
    h.bits = bits;
    h.compression = compression;
    h.infoSize = infoSize;
    return h;
}

// An OS/2 1.x file: a 12-byte header with 16-bit sides and palette entries
// of three bytes.
Bytes coreFile(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette, const Bytes& pixelData)
{
    // Two palette entries of three bytes give 14 + 12 + 6 = 32; the four pixel bytes of such a
    // file then bring its size field to 36.
    const size_t offset = 14 + 12 + palette.size();
    return join({{'B', 'M'},
                 le32(uint32_t(offset + pixelData.size())),
                 le32(0),
                 le32(uint32_t(offset)),
                 le32(12),
                 le16(width),
                 le16(height),
                 le16(1),
                 le16(bits),
                 palette,
                 pixelData});
}

// Indices are packed from the high bits down. In the 1-bit case 0xA0 is 101 followed by unused
// bits, giving P2, P1, P2 for the bottom row, and 0x60 is 011 for the top row. In the 2-bit case
// 0xC8 splits into 3, 0, 2, and in the 4-bit case 0x20, 0x10 gives 2, 0, 1. The header cut to 16
// bytes ends before the compression field and must still load as uncompressed.
TEST(BmpReader, ReadsIndicesOfEveryDepthAndOs2Headers)
{
    // Indices 1 and 0, then two bytes of padding to fill the row to four. With TWO_COLOURS this
    // gives P2, P1.
    const Bytes pixels8 = {1, 0, 0, 0};
    expectReads(
        ".bmp",
        {
            // 3 x 2: bottom row 1 0 1, top row 0 1 1; the leftmost pixel in the high bits.
            {"1-bit", bmpFile(headerOf(3, 2, 1), TWO_COLOURS, {0xA0, 0, 0, 0, 0x60, 0, 0, 0}), FORMAT_RGB8, 3, 2,
             join({P1, P2, P2, P2, P1, P2})},
            {"2-bit", bmpFile(headerOf(3, 1, 2), FOUR_COLOURS, {0xC8, 0, 0, 0}), FORMAT_RGB8, 3, 1, join({P3, P0, P2})},
            {"4-bit", bmpFile(headerOf(3, 1, 4), FOUR_COLOURS, {0x20, 0x10, 0, 0}), FORMAT_RGB8, 3, 1,
             join({P2, P0, P1})},
            {"OS/2 1.x, three-byte palette entries", coreFile(2, 1, 8, {50, 100, 200, 3, 2, 1}, pixels8), FORMAT_RGB8,
             2, 1, join({P2, P1})},
            {"OS/2 1.x, 24-bit", coreFile(1, 1, 24, {}, {3, 2, 1, 0}), FORMAT_RGB8, 1, 1, P2},
            {"OS/2 2.x, 64-byte header", bmpFile(headerOf(2, 1, 8, 0, 64), TWO_COLOURS, pixels8), FORMAT_RGB8, 2, 1,
             join({P2, P1})},
            {"OS/2 2.x, header cut to 16 bytes", bmpFile(headerOf(2, 1, 8, 0, 16), TWO_COLOURS, pixels8), FORMAT_RGB8,
             2, 1, join({P2, P1})},
        });
}

// Worked values: 0xFC10 as 5-5-5 has fields 31, 0, 16, and 16 * 255 / 31 = 131.6 becomes 132; its
// set top bit must change nothing. In 5-6-5, green 32 of 63 gives 129.5, stored as 130. When a
// 32-bit file has three masks, the bits they leave free serve as alpha; if none are free, as in
// 11-11-10, alpha is 255.
TEST(BmpReader, ScalesBitFieldChannelsToBytes)
{
    BmpHeader v5 = headerOf(1, 1, 16, 3, 124);
    // Four bits per channel, alpha on top. The pixel 0x8F3C splits into alpha 8, red 15, green 3
    // and blue 12; each is multiplied by 255 / 15 = 17, which gives 136, 255, 51 and 204.
    v5.masks = masksOf({0x0F00, 0x00F0, 0x000F, 0xF000});
    BmpHeader v5wide = headerOf(1, 1, 32, 3, 124);
    // Channels wider than a byte have to be scaled down and the 2-bit alpha up. In 0x7FF80000 red
    // is 1023, so 255; green is 512, so 127.6 and then 128; blue is 0; alpha is 1 of 3, so 85.
    v5wide.masks = masksOf({0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u});
    // Channels of n bits become v * 255 / (2^n - 1), rounded; the top bit of
    // a 5-5-5 pixel is unused.
    expectReads(
        ".bmp",
        {
            {"16-bit without masks: 5-5-5",
             bmpFile(headerOf(2, 1, 16), {}, join({le16(0xFC10), le16(0x07E0)})),
             FORMAT_RGB8,
             2,
             1,
             {255, 0, 132, 8, 255, 0}},
            {"16-bit 5-6-5 masks",
             bmpFile(headerOf(1, 1, 16, 3), masksOf({0xF800, 0x07E0, 0x001F}),
                     join({le16(16 << 11 | 32 << 5 | 1), le16(0)})),
             FORMAT_RGB8,
             1,
             1,
             {132, 130, 8}},
            {"16-bit 4-4-4-4 with alpha",
             bmpFile(v5, {}, join({le16(0x8F3C), le16(0)})),
             FORMAT_RGBA8,
             1,
             1,
             {255, 51, 204, 136}},
            {"16-bit alpha bit fields",
             bmpFile(headerOf(1, 1, 16, 6), masksOf({0x7C00, 0x03E0, 0x001F, 0x8000}), join({le16(0x801F), le16(0)})),
             FORMAT_RGBA8,
             1,
             1,
             {0, 0, 255, 255}},
            {"32-bit 10-10-10-2", bmpFile(v5wide, {}, le32(0x7FF80000)), FORMAT_RGBA8, 1, 1, {255, 128, 0, 85}},
            {"32-bit red in the low byte: the free top byte is alpha",
             bmpFile(headerOf(1, 1, 32, 3), masksOf({0xFF, 0xFF00, 0xFF0000}), {1, 2, 3, 4}),
             FORMAT_RGBA8,
             1,
             1,
             {1, 2, 3, 4}},
            {"32-bit 11-11-10: no bit left for alpha",
             bmpFile(headerOf(1, 1, 32, 3), masksOf({0xFFE00000u, 0x1FFC00, 0x3FF}), le32(0x800003FF)),
             FORMAT_RGBA8,
             1,
             1,
             {128, 0, 255, 255}},
        });
}

// Codes come in pairs of count and value. A count of zero is an escape: 0 after it ends the row, 1
// ends the picture, 2 moves by the next two bytes, and 3 or more announces a literal of that many
// indices. Rows are filled from the bottom up, while the expected pixels list the top row first.
TEST(BmpReader, ExpandsRunLengthCodes)
{
    // Bottom row: a literal of three (padded to an even length), a run of
    // one; then a move of one right and one up, which skips the rest of the
    // middle row and the first pixel of the top row; skipped pixels take the
    // first palette entry.
    const Bytes rle8 = {0, 3, 2, 0, 1, 0, 1, 2, 0, 0, 0, 2, 1, 1, 3, 1, 0, 1};
    // The two halves of the value byte take turns: three of 0x12 gives 1, 2, 1 and two of 0x20
    // gives 2, 0.
    const Bytes rle4 = {3, 0x12, 2, 0x20, 0, 1};                  // runs of alternating indices
    // The count is in pixels, not bytes: five indices 1, 2, 0, 1, 2 fill two and a half bytes. The
    // low half of 0x20 is unused, and a zero byte makes the length even.
    const Bytes rle4Literal = {0, 5, 0x12, 0x01, 0x20, 0, 0, 1};  // three bytes, padded to four
    expectReads(
        ".bmp",
        {
            {"RLE8: literal, run, end of row, move, end of picture", bmpFile(headerOf(4, 3, 8, 1), FOUR_COLOURS, rle8),
             FORMAT_RGB8, 4, 3, join({P0, P1, P1, P1, P0, P0, P0, P0, P2, P0, P1, P2})},
            {"RLE4 runs", bmpFile(headerOf(5, 1, 4, 2), FOUR_COLOURS, rle4), FORMAT_RGB8, 5, 1,
             join({P1, P2, P1, P2, P0})},
            {"RLE4 literal", bmpFile(headerOf(5, 1, 4, 2), FOUR_COLOURS, rle4Literal), FORMAT_RGB8, 5, 1,
             join({P1, P2, P0, P1, P2})},
            {"a run spilling into the row's padding is cut at the row's end",
             bmpFile(headerOf(3, 1, 8, 1), FOUR_COLOURS, {4, 1, 0, 1}), FORMAT_RGB8, 3, 1, join({P1, P1, P1})},
            {"data ending without an end mark", bmpFile(headerOf(2, 2, 8, 1), FOUR_COLOURS, {2, 1}), FORMAT_RGB8, 2, 2,
             join({P0, P0, P1, P1})},
        });
}

// Marks the limits of what ExpandsRunLengthCodes accepts. A row of three is padded to four, so a
// run of 4 is cut there while a run of 5 is refused here. Likewise a 2 x 2 picture may end early,
// but 4000 x 4000 pixels from a bare end mark are refused.
TEST(BmpReader, RefusesBrokenRunsAndMasks)
{
    // Four colours make indices 0 to 3 valid, so the codes or the sides passed in are what the
    // reader objects to, not the palette.
    auto rle8 = [](int32_t width, int32_t height, const Bytes& codes) {
        return bmpFile(headerOf(width, height, 8, 1), FOUR_COLOURS, codes);
    };
    // The four zero bytes are a complete padded row for one 16-bit pixel, which leaves the masks
    // as the sole reason to refuse.
    auto masks16 = [](std::initializer_list<uint32_t> masks) {
        return bmpFile(headerOf(1, 1, 16, 3), masksOf(masks), {0, 0, 0, 0});
    };
    const LoadFailure damaged = LoadFailure::DAMAGED;
    // How the mask cases break the rules: 0x0FE0 shares the bits 0x0C00 with 0x7C00, 0x0015 is
    // binary 10101 and so not one unbroken run of bits, and 0x7C0000 lies above a 16-bit pixel.
    // The cut-off literal promises three indices and supplies one.
    expectRefusals(".bmp",
                   {
                       {"a run past the row's padding", rle8(3, 1, {5, 1, 0, 1}), damaged},
                       {"a literal past the row's padding", rle8(3, 1, {0, 5, 1, 1, 1, 1, 1, 0}), damaged},
                       {"a move past the right edge", rle8(3, 1, {0, 2, 5, 0, 1, 1}), damaged},
                       {"a move above the picture", rle8(3, 2, {0, 2, 0, 3, 1, 1}), damaged},
                       {"a run above the top row", rle8(3, 1, {0, 0, 1, 1}), damaged},
                       {"a literal cut off by the end of the file", rle8(3, 1, {0, 3, 1}), damaged},
                       {"an index past the palette", bmpFile(headerOf(3, 1, 8, 1), TWO_COLOURS, {3, 2, 0, 1}), damaged},
                       {"run-length data stored top-down", rle8(3, -1, {3, 1, 0, 1}), damaged},
                       {"a large picture from a few codes", rle8(4000, 4000, {0, 1}), damaged},
                       {"an empty mask", masks16({0x7C00, 0, 0x1F}), damaged},
                       {"overlapping masks", masks16({0x7C00, 0x0FE0, 0x1F}), damaged},
                       {"a mask with a gap", masks16({0x7C00, 0x03E0, 0x0015}), damaged},
                       {"a mask past 16 bits", masks16({0x7C0000, 0x03E0, 0x1F}), damaged},
                   });
}

// DAMAGED is expected for files that contradict themselves or end too soon, UNSUPPORTED for
// recognisable forms or codes that the reader does not handle, and TOO_LARGE for sides whose
// product no buffer could hold. A case must therefore fail for its own reason: the 64-bit one
// brings all 3 * 2 * 8 = 48 pixel bytes, so missing data cannot be the cause.
TEST(BmpReader, RefusesWhatItCannotReadAndHostileFiles)
{
    BmpHeader h;
    h.width = 3;
    h.height = 2;
    const Bytes rows = join({BOTTOM_ROW, TOP_ROW});
    const Bytes good = bmpFile(h, {}, rows);
    // Builds a file from a changed copy of `h`, so cases cannot affect one another. Empty `pixels`
    // stands for the normal 24-bit rows, so this helper cannot make a file without pixel data.
    auto with = [&](auto change, const Bytes& palette = {}, const Bytes& pixels = {}) {
        BmpHeader changed = h;
        change(changed);
        return bmpFile(changed, palette, pixels.empty() ? rows : pixels);
    };
    Bytes notBM = good;
    notBM[0] = 'X';
    Bytes os2Array = good;  // "BA": an OS/2 array of bitmaps
    os2Array[1] = 'A';
    Bytes infoPastTheEnd = good;
    // Offset 14 holds the size of the information header. It is patched in the finished file
    // because bmpFile would really allocate and write a header of that length.
    putU32le(&infoPastTheEnd[14], 0x7FFFFFFF);
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED;
    // Some cases sit just past a limit. "rows cut short" loses four bytes, three of padding and
    // one of the last pixel, whereas losing the padding alone is accepted in ReadsEachLayout.
    // "pixels inside the palette" sets offset 58 although two entries occupy 54 to 61. INT_MIN is
    // there because its negation does not fit in an int. The last case has room for two of its
    // three masks.
    expectRefusals(
        ".bmp",
        {
            {"empty", {}, damaged},
            {"not BM", notBM, damaged},
            {"OS/2 bitmap array", os2Array, unsupported},
            {"information header cut short", Bytes(good.begin(), good.begin() + 40), damaged},
            {"header shorter than any", with([](BmpHeader& b) { b.infoSize = 8; }), damaged},
            {"header of an unknown size", with([](BmpHeader& b) { b.infoSize = 200; }), unsupported},
            {"header size past the end of the file", infoPastTheEnd, damaged},
            {"zero width", with([](BmpHeader& b) { b.width = 0; }), damaged},
            {"negative width", with([](BmpHeader& b) { b.width = -3; }), damaged},
            {"zero height", with([](BmpHeader& b) { b.height = 0; }), damaged},
            {"height that has no positive side", with([](BmpHeader& b) { b.height = INT_MIN; }), damaged},
            {"7-bit", with([](BmpHeader& b) { b.bits = 7; }), damaged},
            {"64-bit", with([](BmpHeader& b) { b.bits = 64; }, {}, Bytes(48, 1)), unsupported},
            {"header of 66 bytes, between the known sizes", with([](BmpHeader& b) { b.infoSize = 66; }), unsupported},
            {"OS/2 Huffman coding",
             with([](BmpHeader& b) { b.infoSize = 64, b.bits = 1, b.compression = 3; }, Bytes(8, 0)), unsupported},
            {"OS/2 24-bit run-length", with([](BmpHeader& b) { b.infoSize = 64, b.compression = 4; }), unsupported},
            {"RLE8 of 4-bit indices", with([](BmpHeader& b) { b.bits = 4, b.compression = 1; }, Bytes(64, 0)), damaged},
            {"RLE4 of 8-bit indices", with([](BmpHeader& b) { b.bits = 8, b.compression = 2; }, Bytes(1024, 0)),
             damaged},
            {"16-bit bit fields without masks",
             with([](BmpHeader& b) { b.bits = 16, b.compression = 3, b.dataOffset = 54; }, {}, Bytes(8, 0)), damaged},
            {"1-bit without a palette", with([](BmpHeader& b) { b.bits = 1; }), damaged},
            {"24-bit run-length or JPEG data", with([](BmpHeader& b) { b.compression = 4; }), unsupported},
            {"24-bit bit fields", with([](BmpHeader& b) { b.compression = 3; }), damaged},
            {"32-bit PNG data", with([](BmpHeader& b) { b.bits = 32, b.compression = 5; }, {}, Bytes(32, 1)),
             unsupported},
            {"a FourCC compression code", with([](BmpHeader& b) { b.compression = 0x32595559; }), unsupported},
            {"more than 256 colours for 8 bits",
             with([](BmpHeader& b) { b.bits = 8, b.coloursUsed = 300; }, Bytes(1200, 0), {0, 0, 0, 0, 0, 0, 0, 0}),
             damaged},
            {"8-bit without a palette", with([](BmpHeader& b) { b.bits = 8; }), damaged},
            {"pixels inside the palette",
             with([](BmpHeader& b) { b.bits = 8, b.coloursUsed = 2, b.height = 1, b.dataOffset = 58; }, Bytes(8, 0),
                  {0, 1, 0, 0}),
             damaged},
            {"rows cut short", Bytes(good.begin(), good.end() - 4), damaged},
            {"palette past the end", with([](BmpHeader& b) { b.bits = 8; }, Bytes(1000, 0), {0}), damaged},
            {"palette of its colours-used count past the end",
             with([](BmpHeader& b) { b.bits = 8, b.coloursUsed = 256; }, Bytes(100, 0)), damaged},
            {"index past a short palette",
             with([](BmpHeader& b) { b.bits = 8, b.coloursUsed = 2, b.height = 1; }, Bytes(8, 0), {0, 1, 2, 0}),
             damaged},
            {"data offset inside the headers", with([](BmpHeader& b) { b.dataOffset = 20; }), damaged},
            {"data offset past the end", with([](BmpHeader& b) { b.dataOffset = 1 << 20; }), damaged},
            {"sides too large for a buffer", with([](BmpHeader& b) { b.width = b.height = 0x40000000; }),
             LoadFailure::TOO_LARGE},
            {"large picture in a tiny file", with([](BmpHeader& b) { b.width = b.height = 4000; }), damaged},
            {"bit fields cut off by the end of the file",
             with([](BmpHeader& b) { b.bits = 32, b.compression = 3, b.width = b.height = 1, b.dataOffset = 54; }, {},
                  join({le32(0xFF0000), le32(0xFF00)})),
             damaged},
        });
}

// Does no bounds check, so the caller must know that four bytes exist at `offset`. The cast to
// unsigned bytes keeps values above 127 from being sign-extended where char is signed.
uint32_t field32(const std::string& file, size_t offset)
{
    return u32le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

// Two-byte counterpart of field32, with the same duty on the caller to stay inside the file.
uint16_t field16(const std::string& file, size_t offset)
{
    return u16le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

// Compares the whole file with fixed numbers and does not use the reader, so an error shared by
// reader and writer would still show.
TEST(BmpWriter, WritesHeaderPaletteAndPaddedRows)
{
    // The sizes follow from the layout: 24-bit rows are 9 bytes padded to 12, so 54 + 2 * 12 = 78.
    // The grey format adds a palette of 256 * 4 = 1024 bytes, which puts its data at 1078, and two
    // rows of 3 padded to 4 end the file at 1086.
    const struct {
        PixelFormat format;
        Bytes pixels;  // 3 x 2, memory order for RGB_ORDER
        uint16_t bits;
        uint32_t fileSize, dataOffset, imageSize;
        Bytes data;  // from the data offset
    } rows[] = {
        {FORMAT_RGB8, PICTURE_24, 24, 78, 54, 24, join({BOTTOM_ROW, TOP_ROW})},
        {FORMAT_I8, {1, 2, 3, 4, 5, 6}, 8, 1086, 1078, 8, {4, 5, 6, 0, 1, 2, 3, 0}},
        {FORMAT_RGBA8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         32,
         78,
         54,
         24,
         {15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
    };
    TempDir dir;
    for (const auto& row : rows) {
        // Names the pixel format in failure messages, since the checks below are shared by the
        // three rows.
        SCOPED_TRACE(int(row.format));
        Image image;
        imageFromBytes(image, 3, 2, row.format, row.pixels);
        const std::string path = dir.file("out.bmp");
        ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
        // Saving flips rows and swaps channels for the file; the caller's image must come out
        // unchanged.
        EXPECT_EQ(level0(image), row.pixels);
        const std::string file = readAll(path);
        // Has to be an ASSERT: the reads below use fixed offsets up to 53 and the palette loop
        // goes further, so a shorter file must stop the test here.
        ASSERT_EQ(file.size(), row.fileSize);
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(field32(file, 2), row.fileSize);
        EXPECT_EQ(field32(file, 6), 0u);
        EXPECT_EQ(field32(file, 10), row.dataOffset);
        EXPECT_EQ(field32(file, 14), 40u);
        EXPECT_EQ(field32(file, 18), 3u);
        EXPECT_EQ(field32(file, 22), 2u);
        EXPECT_EQ(field16(file, 26), 1);
        EXPECT_EQ(field16(file, 28), row.bits);
        EXPECT_EQ(field32(file, 30), 0u);
        EXPECT_EQ(field32(file, 34), row.imageSize);
        EXPECT_EQ(field32(file, 38), 2835u);
        EXPECT_EQ(field32(file, 42), 2835u);
        // The colours-used field is 0 for the grey format too, though its file carries 256
        // entries.
        EXPECT_EQ(field32(file, 46), 0u);
        EXPECT_EQ(field32(file, 50), 0u);
        // Checks the grey palette, where the four bytes of entry k all equal k: 54 to 57 are 0, 58
        // to 61 are 1, and 1074 to 1077 are 255. The loop does not run when the data start at 54.
        // ASSERT stops at the first wrong byte instead of reporting up to 1024 of them.
        for (size_t n = 54; n < row.dataOffset; ++n) ASSERT_EQ(uint8_t(file[n]), (n - 54) / 4) << n;
        EXPECT_EQ(toBytes(file.substr(row.dataOffset)), row.data);
    }
}

// FORMAT_I8 does not come back as itself: it is saved with a palette, and the reader expands
// palettes to FORMAT_RGB8, so the expected bytes repeat each grey three times.
TEST(BmpWriter, RoundTripsWithEitherChannelOrder)
{
    TempDir dir;
    const Bytes rgb = memoryBytes(colourPicture(), RGB_ORDER);
    const Bytes rgba = memoryBytes(colourPicture(), RGB_ORDER, alphaPicture());
    const Bytes greys = greyPicture();
    expectRoundTrips(dir.file("round.Bmp"), {
                                                {FORMAT_RGB8, rgb, FORMAT_RGB8, rgb},
                                                {FORMAT_RGBA8, rgba, FORMAT_RGBA8, rgba},
                                                {FORMAT_I8, greys, FORMAT_RGB8,
                                                 memoryBytes(greyAsRgb(greys), RGB_ORDER)},  // via a grey palette
                                            });

    // The file holds blue, green, red, and the row is padded to 4 bytes.
    expectChannelOrderInFile(dir.file("order.bmp"), BMP_HEADERS_SIZE, {30, 20, 10, 0});
}

// The list leaves out FORMAT_RGB8, FORMAT_RGBA8 and FORMAT_I8, the three that
// WritesHeaderPaletteAndPaddedRows saves. A format the writer learns to save has to leave this
// list.
TEST(BmpWriter, RefusesOtherFormatsBeforeCreatingAFile)
{
    TempDir dir;
    expectFormatsRefused(dir.file("refused.bmp"),
                         {FORMAT_NONE, FORMAT_RGB565, FORMAT_DXT1, FORMAT_DXT5, FORMAT_ATI2, FORMAT_I16});
}

// The black-and-white picture of the fixture script.
const Bytes MONO_PICTURE = {0, 0, 0, 255, 0, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 0};

// Guards against a mistake that the helpers above and the reader might have in common, since these
// files were not built by bmpFile. Many of them hold the same picture in different encodings and
// so share one expected result.
TEST(BmpReader, LoadsFilesOfAnIndependentWriter)
{
    const Bytes colour = memoryBytes(colourPicture(), RGB_ORDER);
    const Bytes primaries = memoryBytes(primariesPicture(), RGB_ORDER);
    // `format` is what the reader should produce, not how the file stores its pixels: indexed and
    // 16-bit files are expected as FORMAT_RGB8. `rgb` holds the expected bytes in that format, so
    // for rgba32.bmp it includes alpha.
    const struct {
        const char* name;
        PixelFormat format;
        Bytes rgb;
    } files[] = {
        {"rgb24.bmp", FORMAT_RGB8, colour},                                                     // 124-byte header
        {"rgba32.bmp", FORMAT_RGBA8, memoryBytes(colourPicture(), RGB_ORDER, alphaPicture())},  // bit fields
        {"indexed8.bmp", FORMAT_RGB8, colour},
        {"indexed8-rle.bmp", FORMAT_RGB8, colour},  // RLE8, the program's default for indexed files
        {"rgb24-bmp3.bmp", FORMAT_RGB8, colour},    // 40-byte header
        {"indexed8-bmp3.bmp", FORMAT_RGB8, colour},
        {"grey24.bmp", FORMAT_RGB8, memoryBytes(greyAsRgb(greyPicture()), RGB_ORDER)},  // 108-byte header
        {"mono1.bmp", FORMAT_RGB8, memoryBytes(greyAsRgb(MONO_PICTURE), RGB_ORDER)},
        {"primaries4.bmp", FORMAT_RGB8, primaries},
        {"primaries565.bmp", FORMAT_RGB8, primaries},
        {"primaries555.bmp", FORMAT_RGB8, primaries},
        {"primaries4-os2.bmp", FORMAT_RGB8, primaries},  // OS/2 1.x header
        {"rgb24-os2.bmp", FORMAT_RGB8, colour},
    };
    std::vector<ReadCase> cases;
    // The files are read into memory first so that they pass through the same expectReads check as
    // the files built by hand.
    for (const auto& f : files)
        cases.push_back({f.name, toBytes(readAll(fixture(std::string("bmp/") + f.name))), f.format, FIXTURE_WIDTH,
                         FIXTURE_HEIGHT, f.rgb});
    expectReads(".bmp", cases);
}

}  // namespace
