/*
 * Builds PCX files byte by byte for the reader and takes apart the bytes the writer saves. The
 * reader tests join a 128-byte header from pcxHeader, run-length packed rows and, for 8-bit
 * indices, a 769-byte end palette, then list the pixels expected with their channels interleaved.
 * The writer tests go the other way: they fill an Image, save it under a .pcx name in a temporary
 * directory and compare header, packets and palette. Cases share the header and palette helpers,
 * so a change to one of those shifts many results at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

struct PcxHeader {
    uint8_t bits = 8, planes = 3;
    // The maxima are inclusive: the width is xmax - xmin + 1, so these defaults describe a 1 x 1
    // picture with one byte in a plane row.
    uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, bytesPerLine = 1;
    Bytes palette;  // the header's 16 colours; zeros when empty
};

// Puts each field at its fixed offset, 16-bit ones low byte first; bytes that no field covers stay
// 0.
Bytes pcxHeader(const PcxHeader& h)
{
    Bytes header(128, 0);
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = h.bits;
    putU16le(&header[4], h.xmin);
    putU16le(&header[6], h.ymin);
    putU16le(&header[8], h.xmax);
    putU16le(&header[10], h.ymax);
    // Sixteen colours are 48 bytes and fill bytes 16 to 63. A longer palette would run on into the
    // fields behind it.
    std::copy(h.palette.begin(), h.palette.end(), header.begin() + 16);
    header[65] = h.planes;
    putU16le(&header[66], h.bytesPerLine);
    return header;
}

// Places the picture at the origin. Sides must be at least 1, as a side of 0 would wrap to a
// maximum of 65535. The row length is that of one plane and is given apart from the width, so a
// case can pad its rows or make them too short.
PcxHeader sized(int width, int height, uint8_t planes, uint16_t bytesPerLine)
{
    PcxHeader h;
    h.planes = planes;
    h.xmax = uint16_t(width - 1);
    h.ymax = uint16_t(height - 1);
    h.bytesPerLine = bytesPerLine;
    return h;
}

// The marker byte and 256 entries of red, green, blue: entry i is i, 255 - i, i / 2.
Bytes endPalette()
{
    // With the marker the palette takes 1 + 3 x 256 = 769 bytes, the length encodedRow cuts off
    // again.
    Bytes out = {12};
    for (int i = 0; i < 256; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return out;
}

constexpr size_t PCX_HEADER_SIZE = 128;

// Header colour i is red 16 i, green 240 - 16 i, blue 100 + i.
Bytes headerColour(int i) { return {uint8_t(16 * i), uint8_t(240 - 16 * i), uint8_t(100 + i)}; }

// Gives the expected pixels of an indexed picture: {1, 15} becomes 16, 224, 101, 240, 0, 115.
Bytes headerColours(std::initializer_list<int> indices)
{
    Bytes out;
    for (int i : indices) out = join({out, headerColour(i)});
    return out;
}

// A header of packed palette indices: `bits` in each of `planes` planes.
Bytes indexHeader(int width, int height, uint8_t bits, uint8_t planes, uint16_t bytesPerLine)
{
    PcxHeader h = sized(width, height, planes, bytesPerLine);
    h.bits = bits;
    // All 16 colours are set whatever the bit depth, so an index read wrongly lands on a different
    // colour instead of on zeros.
    h.palette = headerColours({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    return pcxHeader(h);
}

// A row is stored as one run of samples per plane, while the expected pixels are interleaved. In
// the first case row 0 holds red 1 2, green 3 4 and blue 5 6, which gives the pixels 1 3 5 and 2 4
// 6.
TEST(PcxReader, DecodesPlaneRows)
{
    // Width 12 - 10 + 1 = 3 and height 1. Taking xmax + 1 as the width would ask for 13 samples in
    // rows of 4.
    PcxHeader offsetOrigin = sized(3, 1, 3, 4);
    offsetOrigin.xmin = 10;
    offsetOrigin.xmax = 12;
    offsetOrigin.ymin = 5;
    offsetOrigin.ymax = 5;
    const PixelFormat rgb = FORMAT_RGB8;  // every PCX but four 8-bit planes
    // A byte of 0xC0 or more is a count in its low six bits, and the next byte is the value. In
    // the case of runs, 0xC4 7 fills the red row with its padding, 0xC3 0xC8 0x99 gives three
    // greens and a padding byte, and 0xC2 1 2 3 gives blue 1 1 2 and padding 3.
    expectReads(".pcx",
                {
                    {"three planes, red first",
                     join({pcxHeader(sized(2, 2, 3, 2)), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
                     rgb,
                     2,
                     2,
                     {1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}},
                    {"padding samples past the width are dropped",
                     join({pcxHeader(sized(3, 2, 3, 4)), {1,  2,  3,  0x99, 4,  5,  6,  0x99, 7,  8,  9,  0x99,
                                                          10, 11, 12, 0x98, 13, 14, 15, 0x98, 16, 17, 18, 0x98}}),
                     rgb,
                     3,
                     2,
                     {1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 13, 16, 11, 14, 17, 12, 15, 18}},
                    {"runs within plane rows",
                     join({pcxHeader(sized(3, 1, 3, 4)), {0xC4, 7, 0xC3, 0xC8, 0x99, 0xC2, 1, 2, 3}}),
                     rgb,
                     3,
                     1,
                     {7, 0xC8, 1, 7, 0xC8, 1, 7, 0xC8, 2}},
                    {"a run of count 0 yields nothing",
                     join({pcxHeader(sized(2, 1, 3, 2)), {0xC0, 0x55, 1, 2, 3, 0xC0, 0x66, 4, 5, 6, 0xC0, 0x77}}),
                     rgb,
                     2,
                     1,
                     {1, 3, 5, 2, 4, 6}},
                    {"xmin and ymin start the picture", join({pcxHeader(offsetOrigin), Bytes(12, 0x21)}), rgb, 3, 1,
                     Bytes(9, 0x21)},
                    {"one plane of indices into the end palette",
                     join({pcxHeader(sized(3, 2, 1, 4)), {0, 1, 190, 0x77, 0xC3, 5, 0x77}, endPalette()}),
                     rgb,
                     3,
                     2,
                     {0, 255, 0, 1, 254, 0, 190, 65, 95, 5, 250, 2, 5, 250, 2, 5, 250, 2}},
                    {"four planes: red, green, blue, alpha",
                     join({pcxHeader(sized(2, 1, 4, 2)), {1, 2, 3, 4, 5, 6, 7, 8}}),
                     FORMAT_RGBA8,
                     2,
                     1,
                     {1, 3, 5, 7, 2, 4, 6, 8}},
                });
}

// Indices packed high bit first into the header's 16 colours; one bit in one
// plane is black and white whatever the header's palette says.
TEST(PcxReader, DecodesPackedIndices)
{
    const PixelFormat rgb = FORMAT_RGB8;
    const Bytes black = {0, 0, 0}, white = {255, 255, 255};
    // Packed bytes pass through the run coding first, so a literal of 0xC0 or more needs a packet
    // of one, as in 0xC1 0xE0. In the four-plane case the leftmost bits of the planes are 1 1 1 1,
    // which is index 15; the next column is 0 1 0 0, and the second plane weighs 2, so the index
    // is 2.
    expectReads(
        ".pcx",
        {
            {"1 bit, one plane: black and white, padding bits dropped",
             join({indexHeader(10, 2, 1, 1, 2), {0b10110000, 0b01111111, 0xC2, 0b01000000}}), rgb, 10, 2,
             join({white, black, white, white, black, black, black, black, black, white,
                   black, white, black, black, black, black, black, black, black, white})},
            {"2 bits, one plane", join({indexHeader(5, 1, 2, 1, 2), {0b00011011, 0b10111111}}), rgb, 5, 1,
             headerColours({0, 1, 2, 3, 2})},
            {"4 bits, one plane, odd width", join({indexHeader(3, 2, 4, 1, 2), {0x1F, 0xC1, 0xE0, 0xC2, 0x53}}), rgb, 3,
             2, headerColours({1, 15, 14, 5, 3, 5})},
            {"1 bit in four planes: plane k gives bit k",
             join({indexHeader(4, 1, 1, 4, 1), {0b10100000, 0xC1, 0b11000000, 0b10010000, 0b10000000}}), rgb, 4, 1,
             headerColours({15, 2, 1, 4})},
            {"1 bit in three planes", join({indexHeader(3, 1, 1, 3, 1), {0b01100000, 0b00100000, 0xC1, 0b11000000}}),
             rgb, 3, 1, headerColours({4, 5, 3})},
        });
}

TEST(PcxReader, RefusesWhatItCannotReadAndHostileFiles)
{
    const Bytes rgb2x1 = pcxHeader(sized(2, 1, 3, 2));
    // Starts from a header that fits a 2 x 1 picture and changes only what the case is about, so
    // that the refusal can be put down to that field.
    auto header = [](auto change) {
        PcxHeader h = sized(2, 1, 3, 2);
        change(h);
        return pcxHeader(h);
    };
    // Two bytes in each of three planes: exactly what the unchanged header calls for.
    const Bytes samples(6, 1);
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED;
    // Where a case tests the header, its sample count fits the changed header, such as 8 bytes for
    // four planes of 2, so a shortage cannot be the cause. The run past the plane row expands to 3
    // + 3 samples, the right total, and is refused only for crossing from one plane into the next.
    // Unsupported is kept for 2 bits in four planes and 4 bits in three; the other layouts count
    // as damaged.
    expectRefusals(
        ".pcx", {
                    {"empty", {}, damaged},
                    {"header cut short", Bytes(rgb2x1.begin(), rgb2x1.end() - 1), damaged},
                    {"2 bits in four planes",
                     join({header([](PcxHeader& h) { h.bits = 2, h.planes = 4; }), Bytes(8, 1)}), unsupported},
                    {"4 bits in three planes",
                     join({header([](PcxHeader& h) { h.bits = 4, h.planes = 3; }), Bytes(6, 1)}), unsupported},
                    {"1 bit in 8 planes", join({header([](PcxHeader& h) { h.bits = 1, h.planes = 8; }), Bytes(16, 1)}),
                     damaged},
                    {"3 bits in one plane", join({header([](PcxHeader& h) { h.bits = 3, h.planes = 1; }), Bytes(2, 1)}),
                     damaged},
                    {"two planes", join({header([](PcxHeader& h) { h.planes = 2; }), Bytes(4, 1)}), damaged},
                    {"xmax below xmin", join({header([](PcxHeader& h) { h.xmin = 2, h.xmax = 1; }), samples}), damaged},
                    {"ymax below ymin", join({header([](PcxHeader& h) { h.ymin = 2, h.ymax = 1; }), samples}), damaged},
                    {"plane rows shorter than the width",
                     join({header([](PcxHeader& h) { h.bytesPerLine = 1; }), samples}), damaged},
                    {"packed rows shorter than the width", join({indexHeader(9, 1, 1, 1, 1), Bytes(4, 1)}), damaged},
                    {"1-bit planes cut short", join({indexHeader(9, 1, 1, 4, 2), Bytes(7, 1)}), damaged},
                    {"too few samples", join({rgb2x1, Bytes(5, 1)}), damaged},
                    {"run past the plane row", join({rgb2x1, {0xC3, 1, 1, 1, 1}}), damaged},
                    {"run past the image", join({pcxHeader(sized(2, 1, 1, 2)), {0xC3, 9}, endPalette()}), damaged},
                    {"run byte without its value", join({rgb2x1, {1, 1, 1, 1, 1, 0xC1}}), damaged},
                    {"too short for the end palette", join({pcxHeader(sized(1, 1, 1, 1)), Bytes(700, 1)}), damaged},
                    {"samples only in the end palette", join({pcxHeader(sized(2, 1, 1, 2)), Bytes(768, 1)}), damaged},
                    {"large picture in a tiny file", join({pcxHeader(sized(65535, 65535, 3, 65535)), Bytes(100, 0xFF)}),
                     damaged},
                    {"plane rows of count-0 runs only", join({rgb2x1, repeat({0xC0, 1}, 40)}), damaged},
                });
}

// The image data a grey picture of one row is written as.
Bytes encodedRow(const Bytes& samples)
{
    TempDir dir;
    Image image;
    // The width is the sample count, odd ones included, so a padding byte added by the writer
    // would show up in the result.
    imageFromBytes(image, int(samples.size()), 1, FORMAT_I8, samples);
    const std::string path = dir.file("row.pcx");
    // No case expects an empty encoding, so a failed save shows up as a mismatch.
    if (!image.saveImage(path.c_str(), RGB_ORDER, 75)) return {};
    const std::string file = readAll(path);
    // Cuts off the header and the 769 bytes of marker and palette. The sizes are unsigned, so the
    // file has to hold at least 128 + 769 bytes.
    return toBytes(file.substr(128, file.size() - 128 - 769));
}

TEST(PcxWriter, EncodesRunsAsPublished)
{
    // A packet holds at most 63 samples: 100 is split into 63 and 37, written 0xFF and 0xE5. Of a
    // run of 64 one sample is left over, and as 0xD0 could be taken for a count it gets a packet
    // of its own, 0xC1 0xD0.
    const struct {
        const char* what;
        Bytes samples, encoded;
    } cases[] = {
        {"five equal samples", Bytes(5, 0x10), {0xC5, 0x10}},
        {"a lone sample that looks like a packet byte", {0xC8}, {0xC1, 0xC8}},
        {"a lone sample below 0xC0", {0xBF}, {0xBF}},
        {"two equal samples", {0x20, 0x20}, {0xC2, 0x20}},
        {"a run of 100", Bytes(100, 0x20), {0xFF, 0x20, 0xE5, 0x20}},
        {"a run of 64", Bytes(64, 0xD0), {0xFF, 0xD0, 0xC1, 0xD0}},
        {"mixed", {1, 1, 0xC0, 2, 0xFF, 0xFF}, {0xC2, 1, 0xC1, 0xC0, 2, 0xC2, 0xFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(encodedRow(c.samples), c.encoded) << c.what;
}

TEST(PcxWriter, WritesTheHeaderPlanesAndGreyPalette)
{
    TempDir dir;
    for (PixelFormat format : {FORMAT_I8, FORMAT_RGB8}) {
        SCOPED_TRACE(int(format));
        Image image;
        // One value everywhere makes each plane row a single packet, which keeps the expected data
        // short.
        imageFromBytes(image, 3, 2, format, Bytes(size_t(3 * 2 * getBytesPerPixel(format)), 0x42));
        const std::string path = dir.file("out.pcx");
        ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
        const std::string text = readAll(path);
        const Bytes file = toBytes(text);
        // Stops the test here on a short file, as the header checks below index without looking at
        // the size.
        ASSERT_GE(file.size(), 128u);
        const int planes = format == FORMAT_I8 ? 1 : 3;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Bytes({10, 5, 1, 8}));
        EXPECT_EQ(u16le(&file[4]), 0);
        EXPECT_EQ(u16le(&file[6]), 0);
        EXPECT_EQ(u16le(&file[8]), 2);
        EXPECT_EQ(u16le(&file[10]), 1);
        EXPECT_EQ(u16le(&file[12]), 72);
        EXPECT_EQ(u16le(&file[14]), 72);
        // The 16 header colours are a grey ramp from light to dark: 15 15 15, then 14 14 14, down
        // to 0 0 0.
        for (int k = 0; k < 48; ++k) ASSERT_EQ(file[16 + k], 15 - k / 3) << k;
        EXPECT_EQ(file[64], 0);
        EXPECT_EQ(file[65], planes);
        EXPECT_EQ(u16le(&file[66]), 3);  // odd, as wide as the picture
        EXPECT_EQ(u16le(&file[68]), 1);
        EXPECT_EQ(Bytes(file.begin() + 70, file.begin() + 128), Bytes(58, 0));
        // One packet for each plane row: 2 for grey, 6 for RGB. Runs must stop at the end of a
        // plane row although the next one has the same value; a single run of 18 would be 0xD2
        // 0x42.
        const Bytes rows = repeat({0xC3, 0x42}, size_t(2 * planes));
        EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 128 + long(rows.size())), rows);
        if (format == FORMAT_I8) {
            // 128 + 4 + 1 + 768 = 901 bytes. The size is asserted because the palette loop counts
            // back from the end.
            ASSERT_EQ(file.size(), 128 + rows.size() + 1 + 768);
            EXPECT_EQ(file[128 + rows.size()], 12);
            // Entry i is the grey i, so an index is its own brightness.
            for (size_t n = 0; n < 768; ++n) ASSERT_EQ(file[file.size() - 768 + n], n / 3) << n;
        } else {
            EXPECT_EQ(file.size(), 128 + rows.size());
        }
    }
}

TEST(PcxWriter, RoundTripsWithEitherChannelOrder)
{
    TempDir dir;
    const Bytes rgb = memoryBytes(colourPicture(), RGB_ORDER);
    const Bytes rgba = memoryBytes(colourPicture(), RGB_ORDER, alphaPicture());
    const Bytes greys = greyPicture();
    // Grey comes back as RGB because a one-plane file is read through its end palette. The
    // upper-case extension has to be taken as PCX too.
    expectRoundTrips(dir.file("round.PCX"),
                     {
                         {FORMAT_RGB8, rgb, FORMAT_RGB8, rgb},
                         {FORMAT_RGBA8, rgba, FORMAT_RGB8, rgb},  // alpha is dropped
                         {FORMAT_I8, greys, FORMAT_RGB8, memoryBytes(greyAsRgb(greys), RGB_ORDER)},
                     });

    // Plane 0 holds red.
    expectChannelOrderInFile(dir.file("order.pcx"), PCX_HEADER_SIZE, {10, 20, 30});
}

TEST(PcxWriter, RefusesWhatTheFormatCannotHoldBeforeCreatingAFile)
{
    TempDir dir;
    expectFormatsRefused(dir.file("refused.pcx"),
                         {FORMAT_NONE, FORMAT_RGB565, FORMAT_DXT1, FORMAT_DXT5, FORMAT_ATI2, FORMAT_I16});
    // The header has 16 bits each for the maxima and the row length, which limits the sides a
    // picture can have.
    expectSixteenBitSides(dir.file("sides.pcx"));
}

TEST(PcxReader, LoadsFilesOfAnIndependentWriter)
{
    std::vector<ReadCase> cases;
    // The indexed file and the 24-bit one hold the same picture, so both must give the same RGB
    // bytes.
    for (const char* name : {"indexed8.pcx", "rgb24.pcx"})
        cases.push_back({name, toBytes(readAll(fixture(std::string("pcx/") + name))), FORMAT_RGB8, FIXTURE_WIDTH,
                         FIXTURE_HEIGHT, memoryBytes(colourPicture(), RGB_ORDER)});
    cases.push_back({"rgba32.pcx", toBytes(readAll(fixture("pcx/rgba32.pcx"))), FORMAT_RGBA8, FIXTURE_WIDTH,
                     FIXTURE_HEIGHT, memoryBytes(colourPicture(), RGB_ORDER, alphaPicture())});
    expectReads(".pcx", cases);
}

}  // namespace
