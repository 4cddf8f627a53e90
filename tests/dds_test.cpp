#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteOrder.h"
#include "DdsBytes.h"
#include "Image.h"
#include "ImageFactory.h"
#include "TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t headerField(const std::string& file, size_t offset)
{
    return u32le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

Bytes counting(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = (unsigned char)(i * 7 + 1);
    return bytes;
}

struct WriterRow {
    PixelFormat format;
    uint32_t pixelFlags, fourCC, bitCount, masks[4];
};

TEST(DdsWriter, HeaderFieldsFollowTheFormatTable)
{
    const uint32_t colour[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
    const WriterRow rows[] = {
        {FORMAT_I8, 0x20000, 0, 8, {0xff, 0, 0, 0}},
        {FORMAT_RGB8, 0x40, 0, 24, {colour[0], colour[1], colour[2], colour[3]}},
        {FORMAT_RGBA8, 0x41, 0, 32, {colour[0], colour[1], colour[2], colour[3]}},
        {FORMAT_RGB565, 0x40, 0, 16, {0xf800, 0x7e0, 0x1f, 0}},
        {FORMAT_DXT1, 0x4, fourCCOf("DXT1"), 24, {colour[0], colour[1], colour[2], colour[3]}},
        {FORMAT_DXT3, 0x4, fourCCOf("DXT3"), 32, {colour[0], colour[1], colour[2], colour[3]}},
        {FORMAT_DXT5, 0x4, fourCCOf("DXT5"), 32, {colour[0], colour[1], colour[2], colour[3]}},
        {FORMAT_ATI2, 0x4, fourCCOf("ATI2"), 16, {colour[0], colour[1], colour[2], colour[3]}},
    };
    TempDir dir;
    for (const WriterRow& row : rows) {
        for (bool mipMapped : {false, true}) {
            SCOPED_TRACE(std::to_string(row.format) + (mipMapped ? " with levels" : " one level"));
            Image image;
            image.width = image.height = 64;
            image.format = row.format;
            makeImage(image, 64, 64, row.format, counting(size_t(image.getMipMappedSize(0, ALL_LEVELS))),
                      mipMapped);
            const std::string path = dir.file("out.dds");
            ASSERT_TRUE(image.saveImage(path.c_str(), false, 75));
            const std::string file = readAll(path);
            const size_t dataBytes = size_t(image.getMipMappedSize(0, image.levelCount));
            ASSERT_EQ(file.size(), 128 + dataBytes);
            EXPECT_EQ(file.substr(0, 4), "DDS ");
            EXPECT_EQ(headerField(file, 4), 124u);
            EXPECT_EQ(headerField(file, 8), mipMapped ? 0x21007u : 0x1007u);
            EXPECT_EQ(headerField(file, 12), 64u);
            EXPECT_EQ(headerField(file, 16), 64u);
            EXPECT_EQ(headerField(file, 28), mipMapped ? 7u : 0u);
            EXPECT_EQ(headerField(file, 76), 32u);
            EXPECT_EQ(headerField(file, 80), row.pixelFlags);
            EXPECT_EQ(headerField(file, 84), row.fourCC);
            EXPECT_EQ(headerField(file, 88), row.bitCount);
            for (int m = 0; m < 4; ++m) EXPECT_EQ(headerField(file, 92 + 4 * m), row.masks[m]);
            EXPECT_EQ(headerField(file, 108), mipMapped ? 0x401008u : 0x1000u);
            for (size_t offset : {20, 24, 32, 72, 112, 116, 120, 124}) EXPECT_EQ(headerField(file, offset), 0u);

            // Every format but grey reads back with the same bytes and levels.
            Image back;
            const bool loaded = back.loadImage(path.c_str(), false, mipMapped ? 1 : 0);
            if (row.format == FORMAT_I8) {
                EXPECT_FALSE(loaded);
                continue;
            }
            ASSERT_TRUE(loaded);
            EXPECT_EQ(back.format, row.format);
            EXPECT_EQ(back.levelCount, image.levelCount);
            EXPECT_EQ(Bytes(back.pixels, back.pixels + dataBytes), Bytes(image.pixels, image.pixels + dataBytes));
        }
    }
}

TEST(DdsWriter, SwapsRedAndBlueInTheFileOnlyAndRefusesOtherFormats)
{
    TempDir dir;
    Image image;
    Bytes pixels = counting(64 * 64 * 4);
    pixels[0] = 1, pixels[1] = 2, pixels[2] = 3, pixels[3] = 4;
    makeImage(image, 64, 64, FORMAT_RGBA8, pixels);
    const std::string path = dir.file("swap.dds");
    ASSERT_TRUE(image.saveImage(path.c_str(), true, 75));
    const std::string file = readAll(path);
    ASSERT_EQ(file.size(), 128u + 16384u);
    EXPECT_EQ(file.substr(128, 4), std::string("\x03\x02\x01\x04"));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + pixels.size()), pixels);  // record untouched

    for (PixelFormat format : {FORMAT_NONE, FORMAT_I16, FORMAT_RGBA32F, FORMAT_RESERVED21, FORMAT_RESERVED22}) {
        Image other;
        other.width = other.height = 4;
        other.format = format;
        makeImage(other, 4, 4, format, Bytes(size_t(std::max(other.getMipMappedSize(0, 1), 0)), 0));
        const std::string refused = dir.file("refused.dds");
        EXPECT_FALSE(other.saveImage(refused.c_str(), true, 75)) << format;
        EXPECT_FALSE(fileExists(refused)) << format;
    }
}

TEST(DdsWriter, ReportsAFileThatCannotBeWritten)
{
    Image image;
    makeImage(image, 4, 4, FORMAT_RGBA8, Bytes(64, 1));
    EXPECT_FALSE(image.saveImage("/nonexistent-dir/out.dds", true, 75));
    if (fileExists("/dev/full")) {
        // A full device: the short write is reported, not hidden, and the device survives.
        EXPECT_FALSE(image.saveDDS("/dev/full", true));
        EXPECT_TRUE(fileExists("/dev/full"));
    }
}

struct ReadRow {
    const char* what;
    DdsHeader header;
    bool wantLevels;
    PixelFormat format;
    int levelCount;
    size_t bytesRead;
};

TEST(DdsReader, FormatAndLevelsFromTheHeader)
{
    const ReadRow rows[] = {
        {"DXT5 with 9 levels", {256, 256, 9, fourCCOf("DXT5"), 0}, true, FORMAT_DXT5, 9, 87408},
        {"DXT5 levels not wanted", {256, 256, 9, fourCCOf("DXT5"), 0}, false, FORMAT_DXT5, 1, 65536},
        {"stated count ignored", {256, 128, 3, fourCCOf("DXT5"), 0}, true, FORMAT_DXT5, 9, 43728},
        {"no count", {256, 256, 0, 0, 32}, true, FORMAT_RGBA8, 1, 262144},
        {"top bit count", {256, 256, 0x80000000u, 0, 32}, true, FORMAT_RGBA8, 1, 262144},
        {"DXT1", {8, 8, 0, fourCCOf("DXT1"), 0}, false, FORMAT_DXT1, 1, 32},
        {"DXT3", {8, 8, 0, fourCCOf("DXT3"), 0}, false, FORMAT_DXT3, 1, 64},
        {"ATI2", {8, 8, 0, fourCCOf("ATI2"), 0}, false, FORMAT_ATI2, 1, 64},
        {"16-bit is 5-6-5", {4, 2, 0, fourCCOf("XXXX"), 16}, false, FORMAT_RGB565, 1, 16},
        {"24-bit", {4, 2, 0, 0, 24}, false, FORMAT_RGB8, 1, 24},
    };
    TempDir dir;
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file("in.dds");
        const Bytes data = counting(row.bytesRead);
        writeAll(path, ddsHeader(row.header) + std::string(data.begin(), data.end()));
        Image image;
        ASSERT_TRUE(image.loadDDS(path.c_str(), false, row.wantLevels));
        EXPECT_EQ(image.format, row.format);
        EXPECT_EQ(image.levelCount, row.levelCount);
        EXPECT_EQ(int(image.width), int(row.header.width));
        EXPECT_EQ(Bytes(image.pixels, image.pixels + row.bytesRead), data);
    }
}

TEST(DdsReader, UncompressedPixelsWithLevelsGetRoomForTheChain)
{
    TempDir dir;
    const std::string path = dir.file("room.dds");
    writeAll(path, ddsHeader({256, 256, 0, 0, 32}) + std::string(262144, '\x05'));
    Image image;
    ASSERT_TRUE(image.loadImage(path.c_str(), true, 2));
    EXPECT_EQ(image.levelCount, 9);
    EXPECT_EQ(image.getPixels(8)[0], 5);  // built from level 0 in the room the reader left
}

TEST(DdsReader, ChannelOrderFollowsUseRGB)
{
    TempDir dir;
    const std::string path = dir.file("bgra.dds");
    writeAll(path, ddsHeader({1, 1, 0, 0, 32}) + std::string("\x0A\x14\x1E\x28", 4));
    Image image;
    ASSERT_TRUE(image.loadDDS(path.c_str(), true, false));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({30, 20, 10, 40}));
    ASSERT_TRUE(image.loadImage(path.c_str(), false, 0));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({10, 20, 30, 40}));
}

TEST(DdsReader, RefusesDamagedAndHostileFiles)
{
    const std::string good = ddsHeader({4, 4, 0, 0, 32}) + std::string(64, '\x01');
    std::string badMagic = good;
    badMagic[3] = 'X';
    const struct {
        const char* what;
        std::string bytes;
        bool refusedWithoutLevels = true;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 127)},
        {"level data one byte short", good.substr(0, good.size() - 1)},
        {"wrong magic", badMagic},
        {"8-bit grey", ddsHeader({4, 4, 0, 0, 8}) + std::string(16, '\0')},
        {"unknown bit count", ddsHeader({4, 4, 0, 0, 0}) + std::string(64, '\0')},
        {"DX10 extension header", ddsHeader({4, 4, 0, fourCCOf("DX10"), 0}) + std::string(64, '\0')},
        {"zero width", ddsHeader({0, 4, 0, 0, 32})},
        {"negative height", ddsHeader({4, 0x80000000u, 0, 0, 32})},
        {"huge sides, tiny file", ddsHeader({0x7fffffff, 0x7fffffff, 0, 0, 32}) + std::string(64, '\0')},
        {"chain does not fit", ddsHeader({65536, 32767, 1, fourCCOf("DXT5"), 0}) + std::string(64, '\0')},
        {"levels promised, not present", ddsHeader({4, 4, 3, fourCCOf("DXT5"), 0}) + std::string(16, '\0'), false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.dds");
        writeAll(path, c.bytes);
        for (int mipMode : {0, 2}) {
            if (mipMode == 0 && !c.refusedWithoutLevels) continue;
            Image image;
            EXPECT_FALSE(image.loadImage(path.c_str(), true, mipMode)) << c.what;
            EXPECT_EQ(image.pixels, nullptr) << c.what;
        }
    }
    Image image;
    EXPECT_FALSE(image.loadImage("/nonexistent-dir/missing.dds", true, 0));
}

}  // namespace
