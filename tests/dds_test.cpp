#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "ByteOrder.h"
#include "DdsBytes.h"
#include "Image.h"
#include "formats/DDSLayouts.h"
#include "ImageFromBytes.h"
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
    uint32_t pitchOrLinearSize;  // at 64 x 64: bytes a row, or of level 0 for blocks
};

TEST(DdsWriter, HeaderFieldsFollowTheFormatTable)
{
    const uint32_t colour[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
    const WriterRow rows[] = {
        {FORMAT_I8, 0x20000, 0, 8, {0xff, 0, 0, 0}, 64},
        {FORMAT_RGB8, 0x40, 0, 24, {colour[0], colour[1], colour[2], colour[3]}, 192},
        {FORMAT_RGBA8, 0x41, 0, 32, {colour[0], colour[1], colour[2], colour[3]}, 256},
        {FORMAT_RGB565, 0x40, 0, 16, {0xf800, 0x7e0, 0x1f, 0}, 128},
        {FORMAT_DXT1, 0x4, fourCCOf("DXT1"), 24, {colour[0], colour[1], colour[2], colour[3]}, 2048},
        {FORMAT_DXT3, 0x4, fourCCOf("DXT3"), 32, {colour[0], colour[1], colour[2], colour[3]}, 4096},
        {FORMAT_DXT5, 0x4, fourCCOf("DXT5"), 32, {colour[0], colour[1], colour[2], colour[3]}, 4096},
        {FORMAT_ATI2, 0x4, fourCCOf("ATI2"), 16, {colour[0], colour[1], colour[2], colour[3]}, 4096},
    };
    TempDir dir;
    for (const WriterRow& row : rows) {
        for (bool mipMapped : {false, true}) {
            SCOPED_TRACE(std::to_string(row.format) + (mipMapped ? " with levels" : " one level"));
            Image image;
            imageFromBytes(image, 64, 64, row.format, counting(size_t(mipMappedSize(64, 64, row.format))),
                           mipMapped);
            const std::string path = dir.file("out.dds");
            ASSERT_TRUE(image.saveImage(path.c_str(), BGR_ORDER, 75));
            const std::string file = readAll(path);
            const size_t dataBytes = size_t(image.getMipMappedSize(0, image.levelCount));
            ASSERT_EQ(file.size(), 128 + dataBytes);
            EXPECT_EQ(file.substr(0, 4), "DDS ");
            EXPECT_EQ(headerField(file, 4), 124u);
            // Pitch for plain pixels, linear size for blocks, and the mip count when there are levels.
            const uint32_t sizeFlag = isCompressed(row.format) ? 0x80000u : 0x8u;
            EXPECT_EQ(headerField(file, 8), (mipMapped ? 0x21007u : 0x1007u) | sizeFlag);
            EXPECT_EQ(headerField(file, 20), row.pitchOrLinearSize);
            EXPECT_EQ(headerField(file, 12), 64u);
            EXPECT_EQ(headerField(file, 16), 64u);
            EXPECT_EQ(headerField(file, 28), mipMapped ? 7u : 0u);
            EXPECT_EQ(headerField(file, 76), 32u);
            EXPECT_EQ(headerField(file, 80), row.pixelFlags);
            EXPECT_EQ(headerField(file, 84), row.fourCC);
            EXPECT_EQ(headerField(file, 88), row.bitCount);
            for (int m = 0; m < 4; ++m) EXPECT_EQ(headerField(file, 92 + 4 * m), row.masks[m]);
            EXPECT_EQ(headerField(file, 108), mipMapped ? 0x401008u : 0x1000u);
            for (size_t offset : {24, 32, 72, 112, 116, 120, 124}) EXPECT_EQ(headerField(file, offset), 0u);

            // Every format reads back with the same bytes and levels.
            Image back;
            ASSERT_TRUE(back.loadImage(path.c_str(), BGR_ORDER, mipMapped ? MIPS_ROOM : MIPS_NONE));
            EXPECT_EQ(back.format, row.format);
            EXPECT_EQ(back.levelCount, image.levelCount);
            EXPECT_EQ(Bytes(back.pixels, back.pixels + dataBytes), Bytes(image.pixels, image.pixels + dataBytes));
        }
    }
}

TEST(DdsWriter, TheFormatTableAndTheLayoutTableAgree)
{
    for (int id = FORMAT_NONE; id <= FORMAT_RESERVED22; ++id) {
        const PixelFormat format = PixelFormat(id);
        EXPECT_EQ(writerTakes(FileWriterKind::DDS, format), ddsFieldsFor(format) != nullptr) << id;
    }
}

TEST(DdsWriter, SwapsRedAndBlueInTheFileOnlyAndRefusesOtherFormats)
{
    TempDir dir;
    Image image;
    Bytes pixels = counting(64 * 64 * 4);
    pixels[0] = 1, pixels[1] = 2, pixels[2] = 3, pixels[3] = 4;
    imageFromBytes(image, 64, 64, FORMAT_RGBA8, pixels);
    const std::string path = dir.file("swap.dds");
    ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
    const std::string file = readAll(path);
    ASSERT_EQ(file.size(), 128u + 16384u);
    EXPECT_EQ(file.substr(128, 4), std::string("\x03\x02\x01\x04"));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + pixels.size()), pixels);  // record untouched

    for (PixelFormat format : {FORMAT_NONE, FORMAT_I16, FORMAT_RGBA32F, FORMAT_RESERVED21, FORMAT_RESERVED22}) {
        Image other;
        imageFromBytes(other, 4, 4, format, Bytes(size_t(std::max(mipMappedSize(4, 4, format, 0, 1), 0)), 0));
        const std::string refused = dir.file("refused.dds");
        EXPECT_FALSE(other.saveImage(refused.c_str(), RGB_ORDER, 75)) << format;
        EXPECT_FALSE(fileExists(refused)) << format;
    }
}

TEST(DdsWriter, ReportsAFileThatCannotBeWritten)
{
    Image image;
    imageFromBytes(image, 4, 4, FORMAT_RGBA8, Bytes(64, 1));
    EXPECT_FALSE(image.saveImage("/nonexistent-dir/out.dds", RGB_ORDER, 75));
    if (fileExists("/dev/full")) {
        // A full device: the short write is reported, not hidden, and the device survives.
        EXPECT_FALSE(image.saveDDS("/dev/full", RGB_ORDER));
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
        {"16-bit is 5-6-5", {4, 2, 0, 0, 16}, false, FORMAT_RGB565, 1, 16},
        {"24-bit", {4, 2, 0, 0, 24}, false, FORMAT_RGB8, 1, 24},
    };
    TempDir dir;
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file("in.dds");
        const Bytes data = counting(row.bytesRead);
        writeAll(path, ddsHeader(row.header) + std::string(data.begin(), data.end()));
        Image image;
        ASSERT_TRUE(image.loadDDS(path.c_str(), BGR_ORDER, row.wantLevels));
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
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_BUILT));
    EXPECT_EQ(image.levelCount, 9);
    EXPECT_EQ(image.getPixels(8)[0], 5);  // built from level 0 in the room the reader left
}

TEST(DdsReader, ChannelOrderFollowsUseRGB)
{
    TempDir dir;
    const std::string path = dir.file("bgra.dds");
    writeAll(path, ddsHeader({1, 1, 0, 0, 32}) + std::string("\x0A\x14\x1E\x28", 4));
    Image image;
    ASSERT_TRUE(image.loadDDS(path.c_str(), RGB_ORDER, LEVEL_ZERO_ONLY));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({30, 20, 10, 40}));
    ASSERT_TRUE(image.loadImage(path.c_str(), BGR_ORDER, MIPS_NONE));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({10, 20, 30, 40}));
}

struct LayoutRow {
    const char* what;
    DdsHeader header;
    PixelFormat format;  // FORMAT_NONE: refused
    Bytes withRGB;       // the file's first pixel in memory, loaded with useRGB true
};

TEST(DdsReader, UncompressedLayoutsFollowTheMasks)
{
    const uint32_t bgra[4] = {0xff0000, 0xff00, 0xff, 0xff000000}, rgba[4] = {0xff, 0xff00, 0xff0000, 0xff000000};
    const auto header = [](uint32_t bits, std::initializer_list<uint32_t> masks, uint32_t flags = 0x40) {
        DdsHeader h{1, 1, 0, 0, bits};
        std::copy(masks.begin(), masks.end(), h.masks);
        h.pixelFlags = flags;
        return h;
    };
    const LayoutRow rows[] = {
        {"32-bit B, G, R, A", header(32, {bgra[0], bgra[1], bgra[2], bgra[3]}, 0x41), FORMAT_RGBA8, {30, 20, 10, 40}},
        {"32-bit B, G, R, X: opaque", header(32, {bgra[0], bgra[1], bgra[2], 0}), FORMAT_RGBA8, {30, 20, 10, 255}},
        {"32-bit R, G, B, A", header(32, {rgba[0], rgba[1], rgba[2], rgba[3]}, 0x41), FORMAT_RGBA8, {10, 20, 30, 40}},
        {"32-bit, masks unset", header(32, {}, 0), FORMAT_RGBA8, {30, 20, 10, 40}},
        {"24-bit B, G, R", header(24, {bgra[0], bgra[1], bgra[2], 0}), FORMAT_RGB8, {30, 20, 10}},
        {"24-bit as the writer marks it", header(24, {bgra[0], bgra[1], bgra[2], bgra[3]}), FORMAT_RGB8, {30, 20, 10}},
        {"24-bit R, G, B", header(24, {rgba[0], rgba[1], rgba[2], 0}), FORMAT_RGB8, {10, 20, 30}},
        {"24-bit, masks unset", header(24, {}, 0), FORMAT_RGB8, {30, 20, 10}},
        {"5-6-5", header(16, {0xf800, 0x7e0, 0x1f, 0}), FORMAT_RGB565, {10, 20}},
        {"16-bit, masks unset", header(16, {}, 0), FORMAT_RGB565, {10, 20}},
        // Other masks are unpacked to RGBA, each channel scaled to 0..255, alpha 255 where there is none.
        {"1-5-5-5", header(16, {0x7c00, 0x3e0, 0x1f, 0x8000}, 0x41), FORMAT_RGBA8, {41, 0, 82, 0}},
        {"X-5-5-5", header(16, {0x7c00, 0x3e0, 0x1f, 0}), FORMAT_RGBA8, {41, 0, 82, 255}},
        {"4-4-4-4", header(16, {0xf00, 0xf0, 0xf, 0xf000}, 0x41), FORMAT_RGBA8, {68, 0, 170, 17}},
        {"luminance with alpha", header(16, {0xff, 0, 0, 0xff00}, 0x20001), FORMAT_RGBA8, {10, 10, 10, 20}},
        {"luminance 8", header(8, {0xff, 0, 0, 0}, 0x20000), FORMAT_I8, {10}},
        {"alpha only", header(8, {0, 0, 0, 0xff}, 0x2), FORMAT_I8, {10}},
        // D3DX writes red's mask where blue's belongs; red is the low bits either way.
        {"10-10-10-2 as D3DX marks it", header(32, {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}, 0x41), FORMAT_RGBA8,
         {2, 225, 160, 0}},
        {"10-10-10-2", header(32, {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000}, 0x41), FORMAT_RGBA8, {2, 225, 160, 0}},
        {"16-16", header(32, {0xffff, 0xffff0000, 0, 0}), FORMAT_RGBA8, {20, 40, 0, 255}},
        {"24-bit, green first", header(24, {0xff00, 0xff, 0xff0000, 0}), FORMAT_RGBA8, {20, 10, 30, 255}},
        {"signed bump data", header(32, {rgba[0], rgba[1], rgba[2], rgba[3]}, 0x80000), FORMAT_NONE, {}},
        {"palette indices", header(24, {bgra[0], bgra[1], bgra[2], 0}, 0x20), FORMAT_NONE, {}},
        {"luminance flag", header(24, {}, 0x20000), FORMAT_NONE, {}},
        {"another FourCC", {1, 1, 0, fourCCOf("RXGB"), 32, {bgra[0], bgra[1], bgra[2], bgra[3]}}, FORMAT_NONE, {}},
        {"DX10 with a bit count", {1, 1, 0, fourCCOf("DX10"), 32, {bgra[0], bgra[1], bgra[2], 0}}, FORMAT_NONE, {}},
    };
    TempDir dir;
    const std::string path = dir.file("layout.dds");
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.what);
        writeAll(path, ddsHeader(row.header) + std::string("\x0A\x14\x1E\x28", 4) + std::string(64, '\0'));
        Image image;
        ASSERT_EQ(image.loadImage(path.c_str(), RGB_ORDER, MIPS_NONE), row.format != FORMAT_NONE);
        if (row.format == FORMAT_NONE) continue;
        EXPECT_EQ(image.format, row.format);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + row.withRGB.size()), row.withRGB);
        // The other order trades red and blue; 5-6-5 words and grey stay as they are.
        ASSERT_TRUE(image.loadImage(path.c_str(), BGR_ORDER, MIPS_NONE));
        Bytes withBGR = row.withRGB;
        if (withBGR.size() >= 3) std::swap(withBGR[0], withBGR[2]);
        EXPECT_EQ(Bytes(image.pixels, image.pixels + withBGR.size()), withBGR);
    }
}

TEST(DdsReader, LevelsAFileLacksAreNotClaimed)
{
    // The header promises the chain of DXT5 blocks; the file holds fewer levels.
    TempDir dir;
    const std::string path = dir.file("short.dds");
    Image image;
    const struct {
        size_t bytes;
        int levelCount;
    } rows[] = {{64, 1}, {80, 2}, {95, 2}, {112, 4}};
    for (const auto& row : rows) {
        writeAll(path, ddsHeader({8, 8, 3, fourCCOf("DXT5"), 0}) + std::string(row.bytes, '\x07'));
        ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_ROOM)) << row.bytes;
        EXPECT_EQ(image.levelCount, row.levelCount) << row.bytes;
        EXPECT_EQ(levelBytes(image, row.levelCount - 1), Bytes(row.levelCount == 1 ? 64 : 16, 7));
    }

    // Uncompressed levels that are missing are built from level 0 in mip mode 2.
    writeAll(path, ddsHeader({4, 4, 1, 0, 32}) + std::string(64, '\x09'));
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_BUILT));
    ASSERT_EQ(image.levelCount, 3);
    EXPECT_EQ(levelBytes(image, 2), Bytes(4, 9));
}

TEST(DdsReader, RefusesDamagedAndHostileFiles)
{
    const std::string good = ddsHeader({4, 4, 0, 0, 32}) + std::string(64, '\x01');
    std::string badMagic = good;
    badMagic[3] = 'X';
    const struct {
        const char* what;
        std::string bytes;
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
        {"level 0 of a chain one byte short", ddsHeader({8, 8, 4, fourCCOf("DXT5"), 0}) + std::string(63, '\0')},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.dds");
        writeAll(path, c.bytes);
        for (int mipMode : {MIPS_NONE, MIPS_BUILT}) {
            Image image;
            EXPECT_FALSE(image.loadImage(path.c_str(), RGB_ORDER, mipMode)) << c.what;
            EXPECT_EQ(image.pixels, nullptr) << c.what;
        }
    }
    Image image;
    EXPECT_FALSE(image.loadImage("/nonexistent-dir/missing.dds", RGB_ORDER, MIPS_NONE));
}

}  // namespace
