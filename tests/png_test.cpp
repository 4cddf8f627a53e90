/*
 * Checks PNG reading and writing against small fixture files and against files damaged or rebuilt
 * in memory. The reader tests compare decoded pixels with the arrays below, follow the rows as
 * they are told to a RowLog, and expect a refusal for files that are cut, altered or claim absurd
 * sizes. To make such files the chunk helpers walk the PNG structure, change bytes at known
 * offsets and recompute a CRC where it must still match. The writer tests save an Image, check its
 * chunks and header bytes directly, and load it again in both channel orders.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "image/Image.h"
#include "tests/ReaderChecks.h"
#include "tests/TempDir.h"
#include "tests/WriterChecks.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// An empty name gives the fixture directory itself, which the grey heights test lists.
std::string pngFixture(const std::string& name) { return fixture("png/" + name); }

// Copies level 0 only, taking rows to be packed without gaps. The caller supplies the channel
// count, which must agree with the image's format.
Bytes pixelBytes(const Image& image, int channels)
{
    return Bytes(image.pixels, image.pixels + size_t(image.width) * image.height * channels);
}

// The cast to unsigned char comes first because a plain char may be signed, and a byte such as
// 0x80 would then spread its sign over the upper bits. Four bytes must exist at the offset.
uint32_t u32be(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Overwrites four bytes that must already be there, highest first: 0x3FFFFFFF becomes 3F FF FF FF.
void putU32be(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (24 - 8 * i));
}

// Chunk types in file order, runs of IDAT counted once.
std::vector<std::string> chunkTypes(const std::string& file)
{
    std::vector<std::string> types;
    // Starts behind the 8-byte signature. A chunk is its data plus 12 bytes: length, type and CRC.
    // The loop condition makes sure that length and type can be read, even in a cut file.
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + u32be(file, at)) {
        const std::string type = file.substr(at + 4, 4);
        // Neighbours of the same type are folded whatever the type, so a repeated chunk of another
        // kind directly behind its twin would not show up either.
        if (types.empty() || types.back() != type) types.push_back(type);
    }
    return types;
}

// Offset of the first byte of the first IDAT chunk's data.
size_t firstImageData(const std::string& file)
{
    // Skips the length and type to reach the data. Without an IDAT chunk the result is npos, which
    // has to be ruled out before it is used as an index.
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + u32be(file, at))
        if (file.compare(at + 4, 4, "IDAT") == 0) return at + 8;
    return std::string::npos;
}

// Gives the header new sides, with a CRC that still matches.
std::string withSides(std::string file, uint32_t width, uint32_t height)
{
    putU32be(file, 16, width);
    putU32be(file, 20, height);
    // The CRC covers the type and the 13 header bytes, 17 in all from offset 12, and is stored at
    // 29. With the old CRC the file would be refused for that and the new sides would never be
    // judged.
    putU32be(file, 29, uint32_t(crc32(0, reinterpret_cast<const Bytes::value_type*>(file.data()) + 12, 17)));
    return file;
}

// The three arrays are 3 x 2 pictures. The second RGBA pixel is the only transparent one, so it is
// the one that changes when a background is laid under the picture.
const Bytes GREY_PIXELS = {0, 64, 128, 192, 255, 32};
const Bytes RGB_PIXELS = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 255, 255, 255};
const Bytes RGBA_PIXELS = {255, 0,  0,  255, 0,   255, 0,  0,   0,   0,   255, 255,
                           10,  20, 30, 255, 200, 100, 50, 255, 255, 255, 255, 255};

// Gives the RGB picture as it looks once the transparent second pixel has been replaced by a
// background colour.
Bytes rgbWithSecondPixel(unsigned char r, unsigned char g, unsigned char b)
{
    Bytes bytes = RGB_PIXELS;
    bytes[3] = r, bytes[4] = g, bytes[5] = b;
    return bytes;
}

// Grey samples corrected from a file gamma of 1.0 for a screen gamma of 2.2.
Bytes brightened(const Bytes& grey)
{
    Bytes out;
    // For example 64 becomes 255 x (64 / 255)^(1 / 2.2), about 136, while 0 and 255 stay as they
    // are.
    for (unsigned char v : grey) out.push_back((unsigned char)std::lround(255.0 * std::pow(v / 255.0, 1 / 2.2)));
    return out;
}

// Grey with alpha loads as RGBA: the grey in red, green and blue.
Bytes greyWithAlphaAsRgba(const Bytes& greyAlpha)
{
    Bytes rgba;
    // Takes the samples in pairs: 64, 0 becomes 64, 64, 64, 0.
    for (size_t i = 0; i + 1 < greyAlpha.size(); i += 2)
        rgba.insert(rgba.end(), {greyAlpha[i], greyAlpha[i], greyAlpha[i], greyAlpha[i + 1]});
    return rgba;
}

TEST(PngReader, ColourTypesBitDepthsAndChunksBecomeEightBitChannels)
{
    const Bytes greyAlphaAsRgba = greyWithAlphaAsRgba({0, 255, 64, 0, 128, 255, 192, 255, 255, 255, 32, 255});
    // The sample 64 had alpha 0, so the background grey 192 stands in its place; the opaque
    // samples are unchanged.
    const Bytes greyOverBackground = {0, 192, 128, 192, 255, 32};
    // The gamma case may be off by one, since libpng's correction need not round exactly as lround
    // does.
    const int gammaRounding = 1;
    // A background chunk matters only together with transparency: it then removes the alpha
    // channel, so RGBA becomes RGB and grey with alpha becomes plain grey. The file gamma of 0.45
    // leaves the samples alone because 0.45 x 2.2 is close to 1.
    std::vector<ReadCase> cases = {
        {"grey.png", {}, FORMAT_I8, 3, 2, GREY_PIXELS},
        {"grey-bkgd.png", {}, FORMAT_I8, 3, 2, GREY_PIXELS},
        {"grey-trns.png", {}, FORMAT_RGBA8, 3, 2, greyAlphaAsRgba},
        {"grey-trns-bkgd.png", {}, FORMAT_I8, 3, 2, greyOverBackground},
        {"grey-alpha.png", {}, FORMAT_RGBA8, 3, 2, greyAlphaAsRgba},
        {"grey-alpha-bkgd.png", {}, FORMAT_I8, 3, 2, greyOverBackground},
        {"grey-1bit.png", {}, FORMAT_I8, 10, 2, {255, 0,   0,   255, 255, 255, 0,   255, 0,   255,  //
                                                 0,   255, 255, 0,   0,   0,   255, 0,   255, 255}},
        {"rgb.png", {}, FORMAT_RGB8, 3, 2, RGB_PIXELS},
        {"rgb-trns.png", {}, FORMAT_RGBA8, 3, 2, RGBA_PIXELS},
        {"rgb-trns-bkgd.png", {}, FORMAT_RGB8, 3, 2, rgbWithSecondPixel(64, 80, 96)},
        {"rgba.png", {}, FORMAT_RGBA8, 3, 2, RGBA_PIXELS},
        {"rgba-bkgd.png", {}, FORMAT_RGB8, 3, 2, rgbWithSecondPixel(64, 80, 96)},
        {"rgba-16bit.png", {}, FORMAT_RGBA8, 3, 2, {0x12, 0x56, 0x9a, 0xff, 0xfe, 0x01, 0x80, 0x7f,  //
                                                    0x00, 0x00, 0xff, 0x80, 0x43, 0x87, 0xcb, 0x0f,  //
                                                    0xa0, 0xb0, 0xc0, 0xd0, 0x00, 0xff, 0x7f, 0x80}},
        {"palette.png", {}, FORMAT_RGB8, 3, 2, RGB_PIXELS},
        {"palette-bkgd.png", {}, FORMAT_RGB8, 3, 2, RGB_PIXELS},
        {"palette-trns.png", {}, FORMAT_RGBA8, 3, 2, RGBA_PIXELS},
        {"palette-trns-bkgd.png", {}, FORMAT_RGB8, 3, 2, rgbWithSecondPixel(10, 20, 30)},
        {"grey-gamma-1.0.png", {}, FORMAT_I8, 3, 2, brightened(GREY_PIXELS), gammaRounding},
        {"grey-gamma-0.45.png", {}, FORMAT_I8, 3, 2, GREY_PIXELS},
    };
    // The label doubles as the fixture's file name, so a case cannot be relabelled without
    // renaming its file. The loop takes references because it fills in the cases themselves.
    for (ReadCase& c : cases) c.file = toBytes(readAll(pngFixture(c.what)));
    expectReads(".png", cases);
}

TEST(PngReader, GammaOneIsCorrectedForTheScreenMidTonesBrighter)
{
    Image plain, corrected;
    ASSERT_TRUE(plain.loadPNG(pngFixture("grey.png").c_str(), RGB_ORDER, LEVEL_ZERO_ONLY));
    ASSERT_TRUE(corrected.loadPNG(pngFixture("grey-gamma-1.0.png").c_str(), RGB_ORDER, LEVEL_ZERO_ONLY));
    EXPECT_EQ(corrected.pixels[0], 0);
    // The margin of 60 lies well above rounding noise: 136 against a limit of 64 + 60 = 124.
    EXPECT_GT(corrected.pixels[1], plain.pixels[1] + 60);  // 64 comes out near 136
    EXPECT_EQ(corrected.pixels[4], 255);
}

TEST(PngReader, SixteenBitGreyKeepsEveryBitOnlyWhenAsked)
{
    const std::string wide = pngFixture("grey-16bit.png");
    Image image;
    ASSERT_TRUE(loadImageFile(image, wide.c_str(), RGB_ORDER, MIPS_NONE, KEEP_16_BIT_GREY));
    EXPECT_EQ(image.format, FORMAT_I16);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Samples are kept low byte first, so 0x1234 is stored as 34 12, although PNG itself stores
    // the high byte first.
    EXPECT_EQ(levelBytes(image, 0), Bytes({0x34, 0x12, 0xdc, 0xfe, 0x00, 0x00, 0x21, 0x43, 0xa0, 0xa0, 0xff, 0xff}));
    // Unasked, the same file keeps its high bytes, as loadImage always reads it.
    ASSERT_TRUE(loadImageFile(image, wide.c_str(), RGB_ORDER, MIPS_NONE));
    EXPECT_EQ(image.format, FORMAT_I8);
    EXPECT_EQ(levelBytes(image, 0), Bytes({0x12, 0xfe, 0x00, 0x43, 0xa0, 0xff}));

    // Other layouts read the same either way: 8-bit grey, 16-bit grey with a
    // transparent value, 16-bit colour.
    for (const char* name : {"grey.png", "grey-16bit-trns.png", "rgba-16bit.png"}) {
        Image narrow, asked;
        ASSERT_TRUE(loadImageFile(narrow, pngFixture(name).c_str(), BGR_ORDER, MIPS_NONE)) << name;
        ASSERT_TRUE(loadImageFile(asked, pngFixture(name).c_str(), BGR_ORDER, MIPS_NONE, KEEP_16_BIT_GREY)) << name;
        EXPECT_EQ(asked.format, narrow.format) << name;
        EXPECT_EQ(levelBytes(asked, 0), levelBytes(narrow, 0)) << name;
    }
}

TEST(PngReader, GreyHeightsAreTheBytesOfReducingTheColourAfterwards)
{
    // The short circuit leaves grey images untouched; toGrayScale runs only on colour, and its
    // failure fails the test.
    const auto greyOrReduced = [](Image& image, ChannelOrder order) {
        const bool grey = image.format == FORMAT_I8 || image.format == FORMAT_I16;
        EXPECT_TRUE(grey || image.toGrayScale(order, SHRINK_BUFFER));
    };
    // Every fixture, colour or grey, 8 or 16 bits, in both orders. Only an
    // interlaced file's colour is left for toGrayScale, as its rows arrive in passes.
    for (const auto& entry : std::filesystem::directory_iterator(pngFixture(""))) {
        const std::string name = entry.path().string();
        const bool interlaced = name.find("interlaced") != std::string::npos;
        for (const ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(name + (order == RGB_ORDER ? ", RGB order" : ", BGR order"));
            Image direct, kept;
            ASSERT_TRUE(loadImageFile(direct, name.c_str(), order, MIPS_NONE, GREY_HEIGHTS));
            ASSERT_TRUE(loadImageFile(kept, name.c_str(), order, MIPS_NONE, KEEP_16_BIT_GREY));
            // This has to be checked before greyOrReduced, which would turn a colour result grey
            // and hide the difference. As written it expects an interlaced fixture to load as
            // colour, so an interlaced grey one would fail.
            EXPECT_EQ(direct.format == FORMAT_I8 || direct.format == FORMAT_I16, !interlaced);
            greyOrReduced(direct, order);
            greyOrReduced(kept, order);
            EXPECT_EQ(direct.format, kept.format);
            EXPECT_EQ(levelBytes(direct, 0), levelBytes(kept, 0));
        }
    }
}

// What a reader tells of its rows, and the rows' bytes when told.
struct RowLog : DecodedRows {
    std::vector<int> told;
    std::vector<Bytes> rowWhenTold;
    // The Image of the first call, kept to check that later calls pass the same one.
    const Image* record = nullptr;
    int abandoned = 0;

    // The argument is the number of rows finished, at least 1, so the newest row is rows - 1. Its
    // bytes are copied at once, because comparing them with the finished image later shows whether
    // the reader touched the row again.
    void ready(const Image& image, int rows) override
    {
        EXPECT_TRUE(record == nullptr || record == &image);
        record = &image;
        told.push_back(rows);
        const size_t rowBytes = size_t(image.width) * size_t(getBytesPerPixel(image.format));
        rowWhenTold.emplace_back(image.pixels + rowBytes * size_t(rows - 1), image.pixels + rowBytes * size_t(rows));
    }
    void abandon() override { ++abandoned; }
};

TEST(PngReader, GreyHeightsTellEachRowOnceFinalAndAbandonAFailedDecode)
{
    RowLog plain;
    Image image;
    ASSERT_TRUE(loadImageFile(image, pngFixture("rgb-9x9.png").c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, &plain));
    EXPECT_EQ(plain.told, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Heights of this 8-bit file take one byte per pixel, so row y of the 9 x 9 picture starts at
    // 9 * y.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(plain.rowWhenTold[size_t(y)], Bytes(image.pixels + 9 * y, image.pixels + 9 * (y + 1)));
    EXPECT_EQ(plain.abandoned, 0);

    RowLog interlaced;  // read in passes, so never told
    ASSERT_TRUE(loadImageFile(image, pngFixture("rgb-9x9-interlaced.png").c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS,
                              &interlaced));
    EXPECT_TRUE(interlaced.told.empty());

    // Cut inside the image data: the rows told so far are abandoned before the record is emptied.
    const std::string file = readAll(pngFixture("rgb-9x9.png"));
    TempDir dir;
    const std::string cut = dir.file("cut.png");
    // Keeps 40 bytes of compressed data, so the header is intact and the failure comes while rows
    // are being decoded.
    writeAll(cut, file.substr(0, firstImageData(file) + 40));
    RowLog damaged;
    EXPECT_FALSE(loadImageFile(image, cut.c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS, &damaged));
    // Exactly one call is expected: none would leave the listener with rows of a dead picture, and
    // a second would report the same failure again.
    EXPECT_EQ(damaged.abandoned, 1);
    EXPECT_LT(damaged.told.size(), 9u);
    // The image still held the interlaced picture from the load before, so this also shows that a
    // failed load clears old contents.
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(PngReader, InterlacedFileMatchesItsNonInterlacedTwin)
{
    for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
        Image progressive, plain;
        ASSERT_TRUE(progressive.loadPNG(pngFixture("rgb-9x9-interlaced.png").c_str(), order, LEVEL_ZERO_ONLY));
        ASSERT_TRUE(plain.loadPNG(pngFixture("rgb-9x9.png").c_str(), order, LEVEL_ZERO_ONLY));
        EXPECT_EQ(progressive.width, 9);
        EXPECT_EQ(progressive.height, 9);
        EXPECT_EQ(pixelBytes(progressive, 3), pixelBytes(plain, 3));
        // Last pixel (8, 8): red and green 224, blue 8 * 8 * 3 + 7.
        const unsigned char* last = plain.pixels + 80 * 3;
        // Pixel (8, 8) is number 8 x 9 + 8 = 80. Its blue is the third byte in RGB order and the
        // first in BGR order.
        EXPECT_EQ(last[order == RGB_ORDER ? 2 : 0], 199);
    }
}

TEST(PngReader, WantLevelsLeavesZeroedRoomForTheChain)
{
    // 3x2 takes 6 + 1 pixels; the 1x1 level stays zero for the builders.
    struct {
        const char* file;
        int channels;
    } cases[] = {{"rgba.png", 4}, {"rgb.png", 3}, {"grey.png", 1}, {"grey-alpha.png", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        ASSERT_TRUE(image.loadPNG(pngFixture(c.file).c_str(), RGB_ORDER, WITH_MIP_LEVELS));
        // The reader only reserves the room; the count stays 0 until the levels are built.
        EXPECT_EQ(image.levelCount, 0);
        // Level 0 takes 6 pixels, so the 1 x 1 level starts at 6 times the channel count.
        for (int i = 0; i < c.channels; ++i) EXPECT_EQ(image.pixels[6 * c.channels + i], 0) << i;
    }
    Image image;
    ASSERT_TRUE(image.loadImage(pngFixture("rgb-9x9.png").c_str(), RGB_ORDER, MIPS_BUILT));
    // The 9 x 9 picture is brought to 8 x 8 for its chain, and 8, 4, 2 and 1 make four levels.
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.levelCount, 4);
}

TEST(PngReader, ReachedByExtensionInAnyCase)
{
    TempDir dir;
    const std::string upper = dir.file("PICTURE.PNG");
    writeAll(upper, readAll(pngFixture("rgb.png")));
    Image image;
    ASSERT_TRUE(image.loadImage(upper.c_str(), BGR_ORDER, MIPS_NONE));
    EXPECT_EQ(image.levelCount, 1);
    // The fixture is RGB and the load asks for BGR, so a swap is expected on top of the extension
    // being recognised.
    EXPECT_EQ(pixelBytes(image, 3), withRedAndBlueTraded(RGB_PIXELS, FORMAT_RGB8));
}

TEST(PngReader, RefusesDamagedFilesSayingWhy)
{
    const std::string good = readAll(pngFixture("rgb-9x9.png"));
    const size_t data = firstImageData(good);
    // The offset is used to index the file below, so the test must end here if no image data was
    // found.
    ASSERT_NE(data, std::string::npos);
    std::string badData = good;
    // Flips one bit inside the compressed data and leaves the chunk's CRC as it was.
    badData[data + 2] = char(badData[data + 2] ^ 0x40);
    std::string badCrc = good;
    // Byte 29 is the first byte of the header's CRC; the header fields themselves stay correct.
    badCrc[29] = char(badCrc[29] ^ 0x01);
    // libpng's own refusals print its message; the reader's checks before it are silent.
    const LoadFailure damaged = LoadFailure::DAMAGED;
    const Printed silent = Printed::NOTHING, libpngSays = Printed::REASON_LINE;
    // The two oversized cases reach different limits. 100000 x 100000 pixels of 3 bytes are
    // 30,000,000,000 bytes, beyond 32 bits. 20000 x 20000 need 1,200,000,000, which fits, so that
    // file has to be refused because so few bytes cannot hold so many rows. withSides keeps their
    // header CRC valid, so it is the sides that are judged.
    expectRefusals(
        ".png", {
                    {"cut inside the image data", toBytes(good.substr(0, data + 20)), damaged, libpngSays},
                    {"cut inside the header", toBytes(good.substr(0, 20)), damaged, libpngSays},
                    {"damaged image data", toBytes(badData), damaged, libpngSays},
                    {"header CRC wrong", toBytes(badCrc), damaged, libpngSays},
                    {"zero width", toBytes(withSides(good, 0, 9)), damaged, libpngSays},
                    {"too large for a 32-bit size", toBytes(withSides(good, 100000, 100000)), damaged, silent},
                    {"far more rows than the file can hold", toBytes(withSides(good, 20000, 20000)), damaged, silent},
                    {"signature only", toBytes(good.substr(0, 8)), damaged, libpngSays},
                    {"shorter than the signature", toBytes(good.substr(0, 7)), damaged, silent},
                    {"empty", {}, damaged, silent},
                    {"a JPEG file", toBytes(readAll(fixture("jpeg/grey.jpg"))), damaged, silent},
                });
    Image image;
    EXPECT_FALSE(image.loadPNG("/nonexistent-dir/missing.png", RGB_ORDER, LEVEL_ZERO_ONLY));
}

// The file with a chunk put in right after the header; `declared` is the
// length the chunk claims, which may be more than its data.
std::string withChunkAfterHeader(const std::string& file, const std::string& type, const std::string& data,
                                 uint32_t declared)
{
    std::string chunk(4, '\0');
    putU32be(chunk, 0, declared);
    chunk += type + data;
    std::string crc(4, '\0');
    // The CRC covers the type and data but not the length, hence the 4 bytes skipped. It belongs
    // to the data really present, even when the declared length is larger.
    putU32be(crc, 0,
             uint32_t(crc32(0, reinterpret_cast<const Bytes::value_type*>(chunk.data()) + 4, uInt(chunk.size() - 4))));
    // Signature 8, chunk framing 12 and header data 13: the new chunk goes in at offset 33.
    const size_t afterHeader = 8 + 12 + 13;
    return file.substr(0, afterHeader) + chunk + crc + file.substr(afterHeader);
}

#ifdef _WIN32
// Not measured on Windows; the POSIX builds check the allocation.
long peakMemoryKilobytes() { return 0; }
#else
// Returns the highest memory use of the process so far. The figure never falls, so only the growth
// between two calls says anything about the code that ran between them.
long peakMemoryKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

TEST(PngReader, SkipsTextChunksAndNeverAllocatesWhatAChunkClaims)
{
    const std::string good = readAll(pngFixture("rgb-9x9.png"));
    TempDir dir;
    const std::string path = dir.file("chunks.png");
    Image expected, image;
    ASSERT_TRUE(expected.loadImage(pngFixture("rgb-9x9.png").c_str(), RGB_ORDER, MIPS_NONE));

    // The length 13 is spelled out because the text holds a zero byte after the keyword; without
    // it the string would end at 7 characters.
    writeAll(path, withChunkAfterHeader(good, "tEXt", std::string("Comment\0hello", 13), 13));
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE));
    EXPECT_EQ(pixelBytes(image, 3), pixelBytes(expected, 3));

    // A text chunk that claims a gigabyte in a file of a few hundred bytes.
    const long before = peakMemoryKilobytes();
    for (const char* type : {"tEXt", "iTXt", "zTXt", "pCAL", "sPLT", "eXIf", "juNK"}) {
        SCOPED_TRACE(type);
        // The claimed length is 1,073,741,823 with no data behind it, so a reader that trusted it
        // would reserve about a gigabyte.
        writeAll(path, withChunkAfterHeader(good, type, "", 0x3FFFFFFF));
        // Keeps the expected libpng messages out of the test output. The capture has to be ended
        // in each round before the next one can begin.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE));
        testing::internal::GetCapturedStderr();
    }
    // Allows 64 MB of growth where the figure is in kilobytes: room for ordinary allocation, yet
    // far below the gigabyte claimed.
    EXPECT_LT(peakMemoryKilobytes() - before, 64 * 1024) << "a claimed chunk length was allocated";
}

// The colour type is the byte expected in the PNG header: 0 for grey, 2 for RGB, 6 for RGBA.
struct WriteCase {
    PixelFormat format;
    int channels;
    char colourType;
};

TEST(PngWriter, WritesEightBitGreyRgbAndRgbaWithOnlyTheNeededChunks)
{
    const WriteCase cases[] = {{FORMAT_I8, 1, 0}, {FORMAT_RGB8, 3, 2}, {FORMAT_RGBA8, 4, 6}};
    TempDir dir;
    for (const WriteCase& c : cases) {
        for (ChannelOrder order : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::to_string(c.format) + (order == RGB_ORDER ? " RGB" : " BGR"));
            // 5x3 with a chain behind it: only level 0 reaches the file.
            Bytes level0(size_t(5 * 3 * c.channels));
            // Steps of 11 modulo 256 do not repeat within the 60 bytes at most used here, so a
            // swapped channel or a shifted row cannot go unnoticed.
            for (size_t i = 0; i < level0.size(); ++i) level0[i] = (unsigned char)(i * 11 + 3);
            Image image;
            imageFromBytes(image, 5, 3, c.format, level0, WITH_MIP_LEVELS);
            const std::string path = dir.file("out.png");
            ASSERT_TRUE(image.saveImage(path.c_str(), order, 75));
            // Saving in BGR order needs red and blue exchanged for the file, and that must not
            // happen in the caller's pixels.
            EXPECT_EQ(pixelBytes(image, c.channels), level0);  // record untouched

            const std::string file = readAll(path);
            EXPECT_EQ(chunkTypes(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
            EXPECT_EQ(u32be(file, 16), 5u);
            EXPECT_EQ(u32be(file, 20), 3u);
            // Bit depth, colour type, compression, filter and interlace. The braces build the
            // string from single characters, as a literal would end at the first zero.
            EXPECT_EQ(file.substr(24, 5), std::string({8, c.colourType, 0, 0, 0}));

            // Read back in the order it was saved with: the same bytes. In
            // the other order, red and blue trade places.
            Image back;
            ASSERT_TRUE(back.loadPNG(path.c_str(), order, LEVEL_ZERO_ONLY));
            EXPECT_EQ(back.format, c.format);
            EXPECT_EQ(pixelBytes(back, c.channels), level0);
            ASSERT_TRUE(back.loadPNG(path.c_str(), order == RGB_ORDER ? BGR_ORDER : RGB_ORDER, LEVEL_ZERO_ONLY));
            // Grey takes this path too, so the helper has to leave one-channel bytes alone.
            EXPECT_EQ(pixelBytes(back, c.channels), withRedAndBlueTraded(level0, c.format));
        }
    }
}

TEST(PngWriter, RefusesOtherFormatsBeforeCreatingAFile)
{
    TempDir dir;
    // 16-bit grey is on the list although the reader can keep it: the writer takes only the three
    // 8-bit layouts.
    expectFormatsRefused(dir.file("refused.png"),
                         {FORMAT_NONE, FORMAT_RGB565, FORMAT_I16, FORMAT_IA16, FORMAT_DXT5, FORMAT_ATI2});
}

TEST(PngWriter, LibpngErrorRemovesThePartialFile)
{
    TempDir dir;
    // Wider than libpng writes by default: refused while writing the header.
    Image image;
    // One pixel more than libpng's default width limit of 1,000,000; a single grey row keeps the
    // buffer at about a megabyte.
    imageFromBytes(image, 1000001, 1, FORMAT_I8, Bytes(1000001, 7));
    const std::string path = dir.file("wide.png");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.savePNG(path.c_str(), RGB_ORDER));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(!printed.empty() && printed.back() == '\n') << "libpng's message is printed: " << printed;
    // The refusal comes after the file has been opened for writing, so the writer has to delete
    // what it created.
    EXPECT_FALSE(fileExists(path));
    // Here the file cannot be created at all, and the save must report failure in the same way.
    EXPECT_FALSE(image.savePNG("/nonexistent-dir/out.png", RGB_ORDER));
}

}  // namespace
