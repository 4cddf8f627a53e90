#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "FormatFixtures.h"
#include "Image.h"
#include "ImageFromBytes.h"
#include "TempDir.h"
#include "WriterChecks.h"
#include "formats/TGA.h"

namespace {

struct TgaHeader {
    uint8_t idLength = 0, mapType = 0, type = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t width = 1, height = 1;
    uint8_t depth = 24, descriptor = 0;
};

Bytes tgaHeader(const TgaHeader& h)
{
    return join({{h.idLength, h.mapType, h.type}, le16(h.mapFirst), le16(h.mapLength), {h.entryBits},
                 le16(0), le16(0), le16(h.width), le16(h.height), {h.depth, h.descriptor}});
}

TgaHeader grey(uint16_t width, uint16_t height, uint8_t type = 3)
{
    TgaHeader h;
    h.type = type;
    h.width = width;
    h.height = height;
    h.depth = 8;
    return h;
}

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

TgaHeader trueColour(uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0)
{
    TgaHeader h;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.descriptor = descriptor;
    return h;
}

TgaHeader withDepth(TgaHeader h, uint8_t depth)
{
    h.depth = depth;
    return h;
}

Bytes greyMap256()
{
    Bytes map;
    for (int i = 0; i < 256; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return map;
}

struct ReadCase {
    const char* what;
    Bytes file;
    PixelFormat format;
    int width, height;
    Bytes withRGB, withBGR;  // level 0 as loaded with useRGB true, and false
};

TEST(TgaReader, DecodesEachKindOfFile)
{
    // 2 x 2 file rows A then B, pixels as blue, green, red.
    const Bytes rowA = {1, 2, 3, 4, 5, 6}, rowB = {7, 8, 9, 10, 11, 12};
    const Bytes rgbA = {3, 2, 1, 6, 5, 4}, rgbB = {9, 8, 7, 12, 11, 10};
    const Bytes rgbAMirrored = {6, 5, 4, 3, 2, 1}, rgbBMirrored = {12, 11, 10, 9, 8, 7};
    const Bytes bgrAMirrored = {4, 5, 6, 1, 2, 3}, bgrBMirrored = {10, 11, 12, 7, 8, 9};
    const Bytes idField(10, 0xEE);

    TgaHeader withId = colourMapped(2, 256, 24);
    withId.idLength = 10;
    TgaHeader greyWithMap = grey(2, 1);
    greyWithMap.mapLength = 2;
    greyWithMap.entryBits = 24;
    TgaHeader greyAlpha = grey(2, 1);
    greyAlpha.depth = 16;
    const TgaHeader greyAlphaRuns = withDepth(grey(3, 1, 11), 16);

    const ReadCase cases[] = {
        {"bottom row first by default", join({tgaHeader(trueColour(2, 2, 24)), rowA, rowB}), FORMAT_RGB8, 2, 2,
         join({rgbB, rgbA}), join({rowB, rowA})},
        {"descriptor bit 5: top row first", join({tgaHeader(trueColour(2, 2, 24, 0x20)), rowA, rowB}), FORMAT_RGB8, 2,
         2, join({rgbA, rgbB}), join({rowA, rowB})},
        {"descriptor bit 4: right to left", join({tgaHeader(trueColour(2, 2, 24, 0x10)), rowA, rowB}), FORMAT_RGB8, 2,
         2, join({rgbBMirrored, rgbAMirrored}), join({bgrBMirrored, bgrAMirrored})},
        {"both origin bits", join({tgaHeader(trueColour(2, 2, 24, 0x30)), rowA, rowB}), FORMAT_RGB8, 2, 2,
         join({rgbAMirrored, rgbBMirrored}), join({bgrAMirrored, bgrBMirrored})},
        {"32-bit keeps alpha last", join({tgaHeader(trueColour(2, 1, 32)), {1, 2, 3, 4, 5, 6, 7, 8}}), FORMAT_RGBA8, 2,
         1, {3, 2, 1, 4, 7, 6, 5, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"16-bit words shift 5 bits up; bit 15 is alpha",
         join({tgaHeader(trueColour(3, 1, 16)), le16(0x7FFF), le16(0x8000), le16(0x7C00)}), FORMAT_RGBA8, 3, 1,
         {248, 248, 248, 0, 0, 0, 0, 255, 248, 0, 0, 0}, {248, 248, 248, 0, 0, 0, 0, 255, 0, 0, 248, 0}},
        {"8-bit without a colour map is grey", join({tgaHeader(grey(3, 1)), {9, 200, 17}}), FORMAT_I8, 3, 1,
         {9, 200, 17}, {9, 200, 17}},
        {"a colour map on a grey picture is skipped", join({tgaHeader(greyWithMap), {1, 2, 3, 4, 5, 6}, {0, 1}}),
         FORMAT_I8, 2, 1, {0, 1}, {0, 1}},
        {"16-bit grey is grey and alpha", join({tgaHeader(greyAlpha), {10, 200, 20, 100}}), FORMAT_RGBA8, 2, 1,
         {10, 10, 10, 200, 20, 20, 20, 100}, {10, 10, 10, 200, 20, 20, 20, 100}},
        {"run-length 16-bit grey is grey and alpha", join({tgaHeader(greyAlphaRuns), {0x81, 10, 200, 0x00, 20, 100}}),
         FORMAT_RGBA8, 3, 1, {10, 10, 10, 200, 10, 10, 10, 200, 20, 20, 20, 100},
         {10, 10, 10, 200, 10, 10, 10, 200, 20, 20, 20, 100}},
        {"8-bit with 256 entries of 24 bits", join({tgaHeader(colourMapped(2, 256, 24)), greyMap256(), {1, 200}}),
         FORMAT_RGB8, 2, 1, {0, 254, 1, 100, 55, 200}, {1, 254, 0, 200, 55, 100}},
        {"image-id field before the colour map", join({tgaHeader(withId), idField, greyMap256(), {3, 4}}),
         FORMAT_RGB8, 2, 1, {1, 252, 3, 2, 251, 4}, {3, 252, 1, 4, 251, 2}},
        {"run packet 0x83 and raw packet 0x02",
         join({tgaHeader(grey(7, 1, 11)), {0x83, 50, 0x02, 1, 2, 3}}), FORMAT_I8, 7, 1, {50, 50, 50, 50, 1, 2, 3},
         {50, 50, 50, 50, 1, 2, 3}},
        {"packets run on across rows", join({tgaHeader(grey(3, 2, 11)), {0x83, 9, 0x01, 1, 2}}), FORMAT_I8, 3, 2,
         {9, 1, 2, 9, 9, 9}, {9, 1, 2, 9, 9, 9}},
        {"run-length colour pixels, top first",
         join({tgaHeader([] {
                   TgaHeader h = trueColour(2, 2, 24, 0x20);
                   h.type = 10;
                   return h;
               }()),
               {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}}),
         FORMAT_RGB8, 2, 2, {3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}, {1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"footer after the pixels is ignored", join({tgaHeader(grey(2, 1)), {5, 6}, Bytes(26, 0x44)}), FORMAT_I8, 2,
         1, {5, 6}, {5, 6}},
    };
    for (const ReadCase& c : cases) {
        for (bool useRGB : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::string(c.what) + (useRGB ? " (RGB)" : " (BGR)"));
            Image image;
            ASSERT_TRUE(decodeTGA(c.file.data(), c.file.size(), useRGB, LEVEL_ZERO_ONLY, image));
            EXPECT_EQ(image.format, c.format);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.levelCount, 0);
            EXPECT_EQ(level0(image), useRGB ? c.withRGB : c.withBGR);
        }
    }
}

TEST(TgaReader, DecodesColourMapEntriesBySize)
{
    // Two entries, red then green-blue, at every entry size; pixels 1, 0.
    const struct {
        uint8_t bits;
        Bytes entries;
        Bytes rgb;
    } maps[] = {
        {15, join({le16(0x7C00), le16(0x03FF)}), {248, 0, 0, 0, 248, 248}},
        {16, join({le16(0xFC00), le16(0x83FF)}), {248, 0, 0, 0, 248, 248}},
        {24, {0, 0, 255, 200, 100, 0}, {255, 0, 0, 0, 100, 200}},
        {32, {0, 0, 255, 17, 200, 100, 0, 99}, {255, 0, 0, 0, 100, 200}},
    };
    for (const auto& m : maps) {
        SCOPED_TRACE(int(m.bits));
        const Bytes file = join({tgaHeader(colourMapped(2, 2, m.bits)), m.entries, {1, 0}});
        Image image;
        ASSERT_TRUE(decodeTGA(file.data(), file.size(), RGB_ORDER, LEVEL_ZERO_ONLY, image));
        EXPECT_EQ(image.format, FORMAT_RGB8);
        const Bytes expected = {m.rgb[3], m.rgb[4], m.rgb[5], m.rgb[0], m.rgb[1], m.rgb[2]};
        EXPECT_EQ(level0(image), expected);
        ASSERT_TRUE(decodeTGA(file.data(), file.size(), BGR_ORDER, LEVEL_ZERO_ONLY, image));
        EXPECT_EQ(level0(image), Bytes({m.rgb[5], m.rgb[4], m.rgb[3], m.rgb[2], m.rgb[1], m.rgb[0]}));
    }

    // The first-entry field offsets the indices: entries stand for 5 and 6.
    const Bytes offset = join({tgaHeader(colourMapped(2, 2, 24, 5)), {1, 1, 1, 2, 2, 2}, {6, 5}});
    Image image;
    ASSERT_TRUE(decodeTGA(offset.data(), offset.size(), RGB_ORDER, LEVEL_ZERO_ONLY, image));
    EXPECT_EQ(level0(image), Bytes({2, 2, 2, 1, 1, 1}));
}

TEST(TgaReader, RefusesTruncatedAndHostileFiles)
{
    const Bytes rle3x1 = tgaHeader(grey(3, 1, 11));
    const Bytes headerOnly = tgaHeader(grey(1, 1));
    TgaHeader idBeyondEnd = grey(1, 1);
    idBeyondEnd.idLength = 200;
    TgaHeader hugeRunLength = trueColour(65535, 65535, 32);
    hugeRunLength.type = 10;
    TgaHeader runLengthIndices16 = withDepth(colourMapped(1, 2, 24), 16);
    runLengthIndices16.type = 9;
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED;
    const struct {
        const char* what;
        Bytes file;
        LoadFailure failure;
    } cases[] = {
        {"empty", {}, damaged},
        {"header cut short", Bytes(headerOnly.begin(), headerOnly.end() - 1), damaged},
        {"zero width", join({tgaHeader(grey(0, 1)), {1}}), damaged},
        {"zero height", join({tgaHeader(grey(1, 0)), {1}}), damaged},
        {"15-bit pixels", join({tgaHeader(trueColour(1, 1, 15)), {1, 2}}), unsupported},
        {"no picture (type 0)", join({tgaHeader(grey(1, 1, 0)), {1}}), unsupported},
        {"no picture and no sides", tgaHeader(grey(0, 0, 0)), unsupported},
        {"Huffman-coded (type 32)", join({tgaHeader(grey(1, 1, 32)), {1}}), unsupported},
        {"a writer's own type (128)", join({tgaHeader(grey(1, 1, 128)), {1}}), unsupported},
        {"an undefined type (4)", join({tgaHeader(grey(1, 1, 4)), {1}}), damaged},
        {"an undefined run-length type (12)", join({tgaHeader(grey(1, 1, 12)), {1}}), damaged},
        {"32-bit grey", join({tgaHeader(withDepth(grey(1, 1), 32)), {1, 2, 3, 4}}), unsupported},
        {"16-bit colour-map indices", join({tgaHeader(withDepth(colourMapped(1, 2, 24), 16)), Bytes(6, 9), {0, 0}}),
         unsupported},
        {"run-length 16-bit colour-map indices", join({tgaHeader(runLengthIndices16), Bytes(6, 9), {0x80, 0, 0}}),
         unsupported},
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
        {"index below the first entry", join({tgaHeader(colourMapped(1, 2, 24, 10)), Bytes(6, 9), {9}}), damaged},
        {"first entry beyond any index", join({tgaHeader(colourMapped(1, 2, 24, 300)), Bytes(6, 9), {0}}), damaged},
        {"8-bit colour map entries", join({tgaHeader(colourMapped(1, 2, 8)), {1, 2}, {0}}), unsupported},
        {"colour map entries of no bits", join({tgaHeader(colourMapped(1, 2, 0)), {0}}), damaged},
        {"sides too large for a buffer", join({tgaHeader(hugeRunLength), {0xFF, 1, 2, 3, 4}}), LoadFailure::TOO_LARGE},
        {"more pixels than packets can hold", join({tgaHeader(grey(4096, 4096, 11)), repeat({0xFF, 1}, 5)}), damaged},
        {"large raw picture in a tiny file", join({tgaHeader(trueColour(4096, 4096, 24)), Bytes(100, 1)}), damaged},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        const LoadResult result = decodeTGA(c.file.data(), c.file.size(), RGB_ORDER, WITH_MIP_LEVELS, image);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.failure(), c.failure) << result.reason();
        EXPECT_FALSE(result.reason().empty());
        EXPECT_EQ(image.pixels, nullptr);
        const std::string path = dir.file("bad.tga");
        writeAll(path, toString(c.file));
        EXPECT_FALSE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE));
        EXPECT_EQ(image.pixels, nullptr);
    }
    Image image;
    EXPECT_FALSE(image.loadImage("/nonexistent-dir/missing.tga", RGB_ORDER, MIPS_NONE));
}

TEST(TgaReader, LeavesRoomForTheChainWhenLevelsAreWanted)
{
    TempDir dir;
    const std::string path = dir.file("levels.tga");
    writeAll(path, toString(join({tgaHeader(grey(4, 4)), Bytes(16, 80)})));
    Image image;
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_BUILT));
    EXPECT_EQ(image.levelCount, 3);
    EXPECT_EQ(image.getPixels(2)[0], 80);
}

uint16_t field16(const std::string& file, size_t offset)
{
    return u16le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

TEST(TgaWriter, WritesHeaderPaletteAndRowsBottomUp)
{
    TempDir dir;
    const struct {
        PixelFormat format;
        Bytes pixels;  // 3 x 2, in memory order for useRGB true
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
        const size_t mapBytes = row.mapLength * 3u;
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
        EXPECT_EQ(uint8_t(file[17]), 0);
        for (size_t i = 0; i < mapBytes; ++i) ASSERT_EQ(uint8_t(file[18 + i]), i / 3) << i;
        EXPECT_EQ(toBytes(file.substr(18 + mapBytes)), row.data);
    }
}

TEST(TgaWriter, RoundTripsWithEitherChannelOrder)
{
    TempDir dir;
    const Bytes rgb = memoryBytes(colourPicture(), true);
    const Bytes rgba = memoryBytes(colourPicture(), true, alphaPicture());
    const Bytes greys = greyPicture();
    expectRoundTrips(dir.file("round.TGA"), {
        {FORMAT_RGB8, rgb, FORMAT_RGB8, rgb},
        {FORMAT_RGBA8, rgba, FORMAT_RGBA8, rgba},
        {FORMAT_I8, greys, FORMAT_RGB8, memoryBytes(greyAsRgb(greys), true)},  // via a grey colour map
    });

    // The file holds blue, green, red whichever order the memory held.
    Image image;
    imageFromBytes(image, 1, 1, FORMAT_RGB8, {10, 20, 30});
    const std::string path = dir.file("order.tga");
    ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
    EXPECT_EQ(readAll(path).substr(18), std::string("\x1e\x14\x0a", 3));
    ASSERT_TRUE(image.saveImage(path.c_str(), BGR_ORDER, 75));
    EXPECT_EQ(readAll(path).substr(18), std::string("\x0a\x14\x1e", 3));
}

TEST(TgaWriter, RefusesWhatTheFormatCannotHoldBeforeCreatingAFile)
{
    TempDir dir;
    expectFormatsRefused(dir.file("refused.tga"),
                         {FORMAT_NONE, FORMAT_RGB565, FORMAT_DXT1, FORMAT_DXT5, FORMAT_ATI2, FORMAT_I16});
    expectSixteenBitSides(dir.file("sides.tga"));
    Image image;
    imageFromBytes(image, 2, 2, FORMAT_RGB8, Bytes(12, 1));
    EXPECT_FALSE(image.saveImage("/nonexistent-dir/out.tga", RGB_ORDER, 75));
}

TEST(TgaReader, LoadsFilesOfAnIndependentWriter)
{
    std::vector<Rgb> shifted;  // 5-bit channels shifted up: 255 comes back as 248
    for (const Rgb& p : primariesPicture())
        shifted.push_back({uint8_t(p.r & 0xF8), uint8_t(p.g & 0xF8), uint8_t(p.b & 0xF8)});

    const struct {
        const char* name;
        PixelFormat format;
        std::vector<Rgb> picture;  // empty for grey
        Bytes alpha;
    } files[] = {
        {"grey8.tga", FORMAT_I8, {}, {}},
        {"grey8-rle.tga", FORMAT_I8, {}, {}},
        {"mapped.tga", FORMAT_RGB8, colourPicture(), {}},
        {"mapped-rle.tga", FORMAT_RGB8, colourPicture(), {}},
        {"rgb16.tga", FORMAT_RGBA8, shifted, Bytes(21, 0)},  // bit 15 clear: alpha 0
        {"rgb24-bottom.tga", FORMAT_RGB8, colourPicture(), {}},
        {"rgb24-top.tga", FORMAT_RGB8, colourPicture(), {}},
        {"rgb24-rle.tga", FORMAT_RGB8, colourPicture(), {}},
        {"rgba32.tga", FORMAT_RGBA8, colourPicture(), alphaPicture()},
        {"rgba32-rle-top.tga", FORMAT_RGBA8, colourPicture(), alphaPicture()},
    };
    for (const auto& f : files) {
        for (bool useRGB : {RGB_ORDER, BGR_ORDER}) {
            SCOPED_TRACE(std::string(f.name) + (useRGB ? " RGB" : " BGR"));
            Image image;
            ASSERT_TRUE(image.loadImage(fixture(std::string("tga/") + f.name).c_str(), useRGB, MIPS_NONE));
            EXPECT_EQ(image.format, f.format);
            EXPECT_EQ(image.width, kFixtureWidth);
            EXPECT_EQ(image.height, kFixtureHeight);
            EXPECT_EQ(level0(image), f.picture.empty() ? greyPicture() : memoryBytes(f.picture, useRGB, f.alpha));
        }
    }
}

}  // namespace
