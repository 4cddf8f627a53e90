/*
 * Checks DDS saving and loading byte by byte, against headers decoded here, files from other tools
 * and small files built by hand. The writer tests save a record into a temporary folder, read the
 * file back and split its header into named words to compare. The reader tests go the other way:
 * they put a built header before a payload of known bytes, load it and compare format, levels and
 * pixels, or the kind of failure. Tests share no state, but the passes of a loop often overwrite
 * one path, so each file has to be examined before the next pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "containers/DDSLayouts.h"
#include "image/Image.h"
#include "tests/DdsBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/ReaderChecks.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"

namespace {

// Test payload in which a shifted, swapped or dropped byte shows: it runs 1, 8, 15, 22 and so on.
// As 7 is odd, the values repeat only after 256 bytes, so neighbouring pixels and rows do not look
// alike the way a constant fill would.
Bytes counting(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = (unsigned char)(i * 7 + 1);
    return bytes;
}

// Header flags and caps of the published format.
constexpr uint32_t DDSD_REQUIRED = 0x1007;  // caps, height, width and pixel format are set
constexpr uint32_t DDSD_PITCH = 0x8, DDSD_LINEARSIZE = 0x80000, DDSD_MIPMAPCOUNT = 0x20000;
// The second value joins two caps bits, complex (0x8) and mipmap (0x400000), which are set
// together when a file has levels.
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000, DDSCAPS_COMPLEX_MIPMAP = 0x400008;
constexpr uint32_t DDS_PIXEL_FORMAT_SIZE = 32;
constexpr size_t DDS_HEADER_BYTES = 128;  // magic and header

// The header after the magic, in file order, one little-endian word a field.
struct DdsFields {
    // Order and width of the members are the file's own, since fieldsOf copies the words straight
    // over them. Inserting or reordering one shifts the meaning of those after it.
    uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipCount, reserved1[11];
    uint32_t pixelFormatSize, pixelFlags, fourCC, bitCount, masks[4];  // red, green, blue, alpha
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
// 7 + 11 + 8 + 5 words make 31, or 124 bytes: the header without its four magic bytes. The check
// also rules out padding, on which the copy in fieldsOf depends.
static_assert(sizeof(DdsFields) == DDS_HEADER_BYTES - 4, "a field for every header word");

// Decodes the header of a whole file, magic included. Words the file is too short to hold stay
// zero, so a truncated file gives failed comparisons and not a read past its end.
DdsFields fieldsOf(const std::string& file)
{
    uint32_t words[sizeof(DdsFields) / 4] = {};
    // Word i occupies bytes 4 + 4i up to 8 + 4i, hence the bound. A file of 10 bytes yields word 0
    // only, because word 1 would need 12. Going through u32le keeps the result the same on a
    // big-endian host.
    for (size_t i = 0; i < sizeof(DdsFields) / 4 && 8 + 4 * i <= file.size(); ++i)
        words[i] = u32le(reinterpret_cast<const uint8_t*>(file.data()) + 4 + 4 * i);
    DdsFields fields;
    std::memcpy(&fields, words, sizeof fields);
    return fields;
}

TEST(DdsWriter, HeaderDescribesTheLevelsWritten)
{
    // A power of two, so the chain halves evenly through seven levels, 64 down to 1. An RGBA8 row
    // is then 256 bytes, and level 0 of DXT5 is 16 x 16 blocks of 16 bytes, 4096.
    const int side = 64;
    TempDir dir;
    // Walks the enumeration by number, so a new format is covered as long as it lies between these
    // two ends; one added after the last must move the bound.
    for (int id = FORMAT_NONE; id <= FORMAT_RESERVED22; ++id) {
        const PixelFormat format = PixelFormat(id);
        if (!writerTakes(FileWriterKind::DDS, format)) continue;
        for (Levels levels : {LEVEL_ZERO_ONLY, WITH_MIP_LEVELS}) {
            const bool mipMapped = levels == WITH_MIP_LEVELS;
            SCOPED_TRACE("format " + std::to_string(format) + (mipMapped ? " with levels" : " one level"));
            Image image;
            // Size and format go in first because getMipMappedSize works from them, and its result
            // is needed for the payload handed to imageFromBytes on the next step.
            image.width = image.height = side;
            image.format = format;
            // The payload is sized for the full chain in both passes; the last argument decides
            // how many levels the record has.
            imageFromBytes(image, side, side, format, counting(size_t(image.getMipMappedSize(0, ALL_LEVELS))), levels);
            const std::string path = dir.file("out.dds");
            ASSERT_TRUE(image.saveImage(path.c_str(), BGR_ORDER, 75));
            const std::string file = readAll(path);
            // Counts the levels the record really has, so the size check below fails both on a
            // missing level and on bytes written after the last one.
            const size_t dataBytes = size_t(image.getMipMappedSize(0, image.levelCount));
            ASSERT_EQ(file.size(), DDS_HEADER_BYTES + dataBytes);
            EXPECT_EQ(file.substr(0, 4), "DDS ");

            const DdsFields f = fieldsOf(file);
            EXPECT_EQ(f.size, DDS_HEADER_BYTES - 4);
            // Blocks state the bytes of level 0, other pixels the bytes of a row.
            const bool compressed = isCompressed(format);
            const uint32_t sizeFlag = compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
            EXPECT_EQ(f.flags, DDSD_REQUIRED | sizeFlag | (mipMapped ? DDSD_MIPMAPCOUNT : 0));
            EXPECT_EQ(f.pitchOrLinearSize,
                      uint32_t(compressed ? image.getMipMappedSize(0, 1) : side * getBytesPerPixel(format)));
            EXPECT_EQ(f.height, uint32_t(side));
            EXPECT_EQ(f.width, uint32_t(side));
            // A single level is written as a count of 0 with the count flag clear, not as a count
            // of 1.
            EXPECT_EQ(f.mipCount, mipMapped ? uint32_t(image.levelCount) : 0u);
            EXPECT_EQ(f.pixelFormatSize, DDS_PIXEL_FORMAT_SIZE);
            EXPECT_EQ(f.caps, DDSCAPS_TEXTURE | (mipMapped ? DDSCAPS_COMPLEX_MIPMAP : 0));
            for (uint32_t unused : {f.depth, f.caps2, f.caps3, f.caps4, f.reserved2}) EXPECT_EQ(unused, 0u);
            for (uint32_t unused : f.reserved1) EXPECT_EQ(unused, 0u);

            // Every format reads back with the same bytes and levels.
            Image back;
            // Loading in the order used for saving undoes any exchange of red and blue, so the
            // bytes can be compared directly. MIPS_ROOM is used for the chain because MIPS_NONE
            // would bring back level 0 alone.
            ASSERT_TRUE(back.loadImage(path.c_str(), BGR_ORDER, mipMapped ? MIPS_ROOM : MIPS_NONE));
            EXPECT_EQ(back.format, format);
            EXPECT_EQ(back.levelCount, image.levelCount);
            EXPECT_EQ(Bytes(back.pixels, back.pixels + dataBytes), Bytes(image.pixels, image.pixels + dataBytes));
        }
    }
}

// The pixel-format fields readers go by are those other tools write for the
// same format (tests/fixtures/dds-kinds); the ones they ignore keep what
// earlier versions wrote, so output stays the same byte for byte.
TEST(DdsWriter, PixelFormatIsWrittenAsOtherToolsWriteIt)
{
    const struct {
        PixelFormat format;
        const char* otherTool;
    } formats[] = {
        {FORMAT_I8, "l8.dds"},         {FORMAT_RGB8, "r8g8b8.dds"}, {FORMAT_RGBA8, "a8r8g8b8.dds"},
        {FORMAT_RGB565, "r5g6b5.dds"}, {FORMAT_DXT1, "dxt1.dds"},   {FORMAT_DXT3, "dxt3.dds"},
        {FORMAT_DXT5, "dxt5.dds"},     {FORMAT_ATI2, "ati2.dds"},
    };
    const std::string folder = fixture("dds-kinds/");
    // Reference for the masks of formats that have no use for their own: the block formats and the
    // alpha mask of 24-bit pixels are compared with this file's.
    const DdsFields thirtyTwoBit = fieldsOf(readAll(folder + "a8r8g8b8.dds"));
    TempDir dir;
    for (const auto& entry : formats) {
        SCOPED_TRACE(entry.otherTool);
        Image image;
        ASSERT_TRUE(image.loadImage((folder + entry.otherTool).c_str(), RGB_ORDER, MIPS_NONE));
        // Stops here when the formats differ, since comparing header fields of two different
        // formats would say nothing about the writer.
        ASSERT_EQ(image.format, entry.format) << "the other tool's file is of another format";
        const std::string path = dir.file("out.dds");
        ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));

        const DdsFields ours = fieldsOf(readAll(path)), theirs = fieldsOf(readAll(folder + entry.otherTool));
        EXPECT_EQ(ours.pixelFlags, theirs.pixelFlags);
        EXPECT_EQ(ours.fourCC, theirs.fourCC);
        if (isCompressed(entry.format)) {
            // Unused with a FourCC: a bit for each channel's byte, and the 32-bit masks.
            EXPECT_EQ(ours.bitCount, 8u * uint32_t(getChannels(entry.format)));
            for (int m = 0; m < 4; ++m) EXPECT_EQ(ours.masks[m], thirtyTwoBit.masks[m]) << "mask " << m;
            continue;
        }
        EXPECT_EQ(ours.bitCount, theirs.bitCount);
        for (int m = 0; m < 3; ++m) EXPECT_EQ(ours.masks[m], theirs.masks[m]) << "mask " << m;
        // Without alpha the alpha mask goes unread; 24-bit pixels carry the 32-bit one.
        const uint32_t alphaMask = entry.format == FORMAT_RGB8 ? thirtyTwoBit.masks[3] : theirs.masks[3];
        EXPECT_EQ(ours.masks[3], alphaMask);
    }
}

// Whether a format can be saved and how its header looks are answered by two separate lookups. A
// format added to one but not the other fails here, with its number in the message.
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
    // Four distinct values, so an exchange of any two channels shows in the first pixel of the
    // file.
    pixels[0] = 1, pixels[1] = 2, pixels[2] = 3, pixels[3] = 4;
    imageFromBytes(image, 64, 64, FORMAT_RGBA8, pixels);
    const std::string path = dir.file("swap.dds");
    ASSERT_TRUE(image.saveImage(path.c_str(), RGB_ORDER, 75));
    const std::string file = readAll(path);
    ASSERT_EQ(file.size(), 128u + 16384u);
    // The record holds R, G, B, A as 1, 2, 3, 4 and the file stores blue first, giving 3, 2, 1, 4
    // right after the 128 header bytes.
    EXPECT_EQ(file.substr(128, 4), std::string("\x03\x02\x01\x04"));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + pixels.size()), pixels);  // record untouched

    for (PixelFormat format : {FORMAT_NONE, FORMAT_I16, FORMAT_RGBA32F, FORMAT_RESERVED21, FORMAT_RESERVED22}) {
        Image other;
        other.width = other.height = 4;
        other.format = format;
        // The size is raised to at least 0 before the cast: a negative one would turn into an
        // enormous size_t and the allocation would fail before the writer was reached.
        imageFromBytes(other, 4, 4, format, Bytes(size_t(std::max(other.getMipMappedSize(0, 1), 0)), 0));
        const std::string refused = dir.file("refused.dds");
        EXPECT_FALSE(other.saveImage(refused.c_str(), RGB_ORDER, 75)) << format;
        // Refusing has to come before the file is opened for writing, otherwise an empty file
        // would be left behind.
        EXPECT_FALSE(fileExists(refused)) << format;
    }
}

TEST(DdsWriter, ReportsAFileThatCannotBeWritten)
{
    Image image;
    imageFromBytes(image, 4, 4, FORMAT_RGBA8, Bytes(64, 1));
    EXPECT_FALSE(image.saveImage("/nonexistent-dir/out.dds", RGB_ORDER, 75));
    // Linux offers this device, on which writes fail for want of space; elsewhere the check is
    // skipped. The file is only 128 + 64 bytes, so with buffered output the error may not appear
    // until the flush or close.
    if (fileExists("/dev/full")) {
        // A full device: the short write is reported, not hidden, and the device survives.
        EXPECT_FALSE(image.saveDDS("/dev/full", RGB_ORDER));
        EXPECT_TRUE(fileExists("/dev/full"));
    }
}

// One header and what loading it should give. The byte count serves twice: as the length of the
// payload put in the file and as the number of pixel bytes compared afterwards.
struct ReadRow {
    const char* what;
    DdsHeader header;
    Levels levels;
    PixelFormat format;
    int levelCount;
    size_t bytesRead;
};

// The DXT5 row of 256 x 256 adds up as 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16 =
// 87408, the last two levels still taking a whole block each. At 256 x 128 the header states 3
// levels, yet all 9 the sides allow are expected. A count of 0, or one with the top bit set, means
// level 0 alone.
TEST(DdsReader, FormatAndLevelsFromTheHeader)
{
    const ReadRow rows[] = {
        {"DXT5 with 9 levels", {256, 256, 9, fourCCOf("DXT5"), 0}, WITH_MIP_LEVELS, FORMAT_DXT5, 9, 87408},
        {"DXT5 levels not wanted", {256, 256, 9, fourCCOf("DXT5"), 0}, LEVEL_ZERO_ONLY, FORMAT_DXT5, 1, 65536},
        {"stated count ignored", {256, 128, 3, fourCCOf("DXT5"), 0}, WITH_MIP_LEVELS, FORMAT_DXT5, 9, 43728},
        {"no count", {256, 256, 0, 0, 32}, WITH_MIP_LEVELS, FORMAT_RGBA8, 1, 262144},
        {"top bit count", {256, 256, 0x80000000u, 0, 32}, WITH_MIP_LEVELS, FORMAT_RGBA8, 1, 262144},
        {"DXT1", {8, 8, 0, fourCCOf("DXT1"), 0}, LEVEL_ZERO_ONLY, FORMAT_DXT1, 1, 32},
        {"DXT3", {8, 8, 0, fourCCOf("DXT3"), 0}, LEVEL_ZERO_ONLY, FORMAT_DXT3, 1, 64},
        {"ATI2", {8, 8, 0, fourCCOf("ATI2"), 0}, LEVEL_ZERO_ONLY, FORMAT_ATI2, 1, 64},
        {"16-bit is 5-6-5", {4, 2, 0, 0, 16}, LEVEL_ZERO_ONLY, FORMAT_RGB565, 1, 16},
        {"24-bit", {4, 2, 0, 0, 24}, LEVEL_ZERO_ONLY, FORMAT_RGB8, 1, 24},
    };
    TempDir dir;
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file("in.dds");
        const Bytes data = counting(row.bytesRead);
        writeAll(path, ddsHeader(row.header) + std::string(data.begin(), data.end()));
        Image image;
        // BGR_ORDER matches the order in which these uncompressed files store their pixels, so the
        // payload should arrive unchanged.
        ASSERT_TRUE(image.loadDDS(path.c_str(), BGR_ORDER, row.levels));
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
    // The header states no levels and the payload is level 0 only, 256 x 256 x 4 bytes; the other
    // eight levels have to come from the loader.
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
    // With no masks given, the stored bytes 10, 20, 30, 40 count as blue, green, red, alpha.
    writeAll(path, ddsHeader({1, 1, 0, 0, 32}) + std::string("\x0A\x14\x1E\x28", 4));
    Image image;
    ASSERT_TRUE(image.loadDDS(path.c_str(), RGB_ORDER, LEVEL_ZERO_ONLY));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({30, 20, 10, 40}));
    // Loads into a record that already holds pixels, so the earlier ones must be replaced and not
    // exchanged a second time.
    ASSERT_TRUE(image.loadImage(path.c_str(), BGR_ORDER, MIPS_NONE));
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes({10, 20, 30, 40}));
}

// A 1 x 1 file of `header` whose first pixel bytes are 10, 20, 30, 40.
Bytes onePixelFile(const DdsHeader& header)
{
    // The 64 zero bytes make the file longer than a single pixel or block needs, so a refusal of
    // such a file is due to its header and not to missing data. The explicit length of 4 sets how
    // much of the literal is taken.
    return toBytes(ddsHeader(header) + std::string("\x0A\x14\x1E\x28", 4) + std::string(64, '\0'));
}

TEST(DdsReader, UncompressedLayoutsFollowTheMasks)
{
    using Masks = std::initializer_list<uint32_t>;  // red, green, blue, alpha
    // Masks apply to the pixel read as a little-endian word, so 0xff is the first byte in the file
    // and 0xff0000 the third. An alpha mask of 0 means the fourth byte is no alpha.
    const Masks bgra = {0xff0000, 0xff00, 0xff, 0xff000000}, bgrx = {0xff0000, 0xff00, 0xff, 0};
    const Masks rgba = {0xff, 0xff00, 0xff0000, 0xff000000}, rgbx = {0xff, 0xff00, 0xff0000, 0};
    const Masks unset = {};
    const uint32_t rgbFlag = 0x40, withAlpha = 0x41;
    const auto file = [](uint32_t bits, Masks masks, uint32_t flags) {
        DdsHeader h{1, 1, 0, 0, bits};
        std::copy(masks.begin(), masks.end(), h.masks);
        h.pixelFlags = flags;
        return onePixelFile(h);
    };
    // The 16-bit pixel is 0x140A. Under 1-5-5-5 its red is 5, and 5 x 255 / 31 gives 41; blue is
    // 10 and gives 82; green and alpha are 0. The 32-bit pixel is 0x281E140A. Under 10-10-10-2
    // green is 901, and 901 x 255 / 1023 = 224.6 is rounded up to 225, so scaling goes to the
    // nearest value and does not truncate. A colour without a mask, as blue in 16-16, becomes 0.
    expectReads(
        ".dds",
        {
            {"32-bit B, G, R, A", file(32, bgra, withAlpha), FORMAT_RGBA8, 1, 1, {30, 20, 10, 40}},
            {"32-bit B, G, R, X: opaque", file(32, bgrx, rgbFlag), FORMAT_RGBA8, 1, 1, {30, 20, 10, 255}},
            {"32-bit R, G, B, A", file(32, rgba, withAlpha), FORMAT_RGBA8, 1, 1, {10, 20, 30, 40}},
            {"32-bit, masks unset", file(32, unset, 0), FORMAT_RGBA8, 1, 1, {30, 20, 10, 40}},
            {"24-bit B, G, R", file(24, bgrx, rgbFlag), FORMAT_RGB8, 1, 1, {30, 20, 10}},
            {"24-bit as the writer marks it", file(24, bgra, rgbFlag), FORMAT_RGB8, 1, 1, {30, 20, 10}},
            {"24-bit R, G, B", file(24, rgbx, rgbFlag), FORMAT_RGB8, 1, 1, {10, 20, 30}},
            {"24-bit, masks unset", file(24, unset, 0), FORMAT_RGB8, 1, 1, {30, 20, 10}},
            {"5-6-5", file(16, {0xf800, 0x7e0, 0x1f, 0}, rgbFlag), FORMAT_RGB565, 1, 1, {10, 20}},
            {"16-bit, masks unset", file(16, unset, 0), FORMAT_RGB565, 1, 1, {10, 20}},
            // Other masks are unpacked to RGBA, each channel scaled to 0..255, alpha 255 where there is none.
            {"1-5-5-5", file(16, {0x7c00, 0x3e0, 0x1f, 0x8000}, withAlpha), FORMAT_RGBA8, 1, 1, {41, 0, 82, 0}},
            {"X-5-5-5", file(16, {0x7c00, 0x3e0, 0x1f, 0}, rgbFlag), FORMAT_RGBA8, 1, 1, {41, 0, 82, 255}},
            {"4-4-4-4", file(16, {0xf00, 0xf0, 0xf, 0xf000}, withAlpha), FORMAT_RGBA8, 1, 1, {68, 0, 170, 17}},
            {"luminance with alpha", file(16, {0xff, 0, 0, 0xff00}, 0x20001), FORMAT_RGBA8, 1, 1, {10, 10, 10, 20}},
            {"luminance 8", file(8, {0xff, 0, 0, 0}, 0x20000), FORMAT_I8, 1, 1, {10}},
            {"alpha only", file(8, {0, 0, 0, 0xff}, 0x2), FORMAT_I8, 1, 1, {10}},
            // D3DX writes red's mask where blue's belongs; red is the low bits either way.
            {"10-10-10-2 as D3DX marks it",
             file(32, {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}, withAlpha),
             FORMAT_RGBA8,
             1,
             1,
             {2, 225, 160, 0}},
            {"10-10-10-2",
             file(32, {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000}, withAlpha),
             FORMAT_RGBA8,
             1,
             1,
             {2, 225, 160, 0}},
            {"16-16", file(32, {0xffff, 0xffff0000, 0, 0}, rgbFlag), FORMAT_RGBA8, 1, 1, {20, 40, 0, 255}},
            {"24-bit, green first",
             file(24, {0xff00, 0xff, 0xff0000, 0}, rgbFlag),
             FORMAT_RGBA8,
             1,
             1,
             {20, 10, 30, 255}},
        });
    // Both headers carry a bit count and masks that would describe plain 32-bit pixels, but the
    // FourCC decides and they are refused.
    const DdsHeader otherFourCC{1, 1, 0, fourCCOf("RXGB"), 32, {0xff0000, 0xff00, 0xff, 0xff000000}};
    const DdsHeader dx10WithBitCount{1, 1, 0, fourCCOf("DX10"), 32, {0xff0000, 0xff00, 0xff, 0}};
    const LoadFailure unsupported = LoadFailure::UNSUPPORTED;
    // The kind of failure is checked as well: a layout that is recognised but not taken is
    // unsupported, while a luminance flag with no mask to locate the luminance is damaged.
    expectRefusals(".dds", {
                               {"signed bump data", file(32, rgba, 0x80000), unsupported},
                               {"palette indices", file(24, bgrx, 0x20), unsupported},
                               {"luminance flag without masks", file(24, unset, 0x20000), LoadFailure::DAMAGED},
                               {"another FourCC", onePixelFile(otherFourCC), unsupported},
                               {"DX10 with a bit count", onePixelFile(dx10WithBitCount), unsupported},
                           });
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
    // An 8 x 8 DXT5 chain takes 64 + 16 + 16 + 16 = 112 bytes. With 95 the third level is one byte
    // short and is dropped whole, leaving 2. With 112 all 4 levels count, although the header
    // states 3.
    for (const auto& row : rows) {
        writeAll(path, ddsHeader({8, 8, 3, fourCCOf("DXT5"), 0}) + std::string(row.bytes, '\x07'));
        ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_ROOM)) << row.bytes;
        EXPECT_EQ(image.levelCount, row.levelCount) << row.bytes;
        // Looks at the last level claimed, where bytes not taken from the file would show. Level 0
        // has four blocks, 64 bytes; each later level has one, 16 bytes.
        EXPECT_EQ(levelBytes(image, row.levelCount - 1), Bytes(row.levelCount == 1 ? 64 : 16, 7));
    }

    // Uncompressed levels that are missing are built from level 0 in mip mode 2.
    writeAll(path, ddsHeader({4, 4, 1, 0, 32}) + std::string(64, '\x09'));
    // The 64 bytes are the 4 x 4 level alone. The chain goes on to 2 x 2 and 1 x 1, and averaging
    // equal bytes leaves 9 in the last pixel.
    ASSERT_TRUE(image.loadImage(path.c_str(), RGB_ORDER, MIPS_BUILT));
    ASSERT_EQ(image.levelCount, 3);
    EXPECT_EQ(levelBytes(image, 2), Bytes(4, 9));
}

TEST(DdsReader, RefusesDamagedAndHostileFiles)
{
    // A complete 4 x 4 file of 32-bit pixels, with exactly the 64 bytes it needs. The first rows
    // each spoil one thing in it, so the refusal has a single cause.
    const std::string good = ddsHeader({4, 4, 0, 0, 32}) + std::string(64, '\x01');
    std::string badMagic = good;
    badMagic[3] = 'X';
    const LoadFailure damaged = LoadFailure::DAMAGED, unsupported = LoadFailure::UNSUPPORTED;
    const auto file = [](const std::string& bytes) { return toBytes(bytes); };
    // Sizes have to be judged before they are compared with the file's length: a side of
    // 0x7fffffff is reported as too large, not as missing data. For 65536 x 32767 in DXT5, level 0
    // is 16384 x 8192 blocks of 16 bytes, 2147483648 in all, one more than a signed 32-bit size
    // can hold. A height of 0x80000000 is negative when read as signed. Both mip modes are tried,
    // so asking for levels must not change the answer.
    expectRefusals(
        ".dds",
        {
            {"empty", {}, damaged},
            {"shorter than the header", file(good.substr(0, 127)), damaged},
            {"level data one byte short", file(good.substr(0, good.size() - 1)), damaged},
            {"wrong magic", file(badMagic), damaged},
            {"8 bits a pixel without layout flags", file(ddsHeader({4, 4, 0, 0, 8}) + std::string(16, '\0')),
             unsupported},
            {"no bit count", file(ddsHeader({4, 4, 0, 0, 0}) + std::string(64, '\0')), damaged},
            {"DX10 extension naming no format", file(ddsHeader({4, 4, 0, fourCCOf("DX10"), 0}) + std::string(64, '\0')),
             damaged},
            {"zero width", file(ddsHeader({0, 4, 0, 0, 32})), damaged},
            {"negative height", file(ddsHeader({4, 0x80000000u, 0, 0, 32})), damaged},
            {"huge sides, tiny file", file(ddsHeader({0x7fffffff, 0x7fffffff, 0, 0, 32}) + std::string(64, '\0')),
             LoadFailure::TOO_LARGE},
            {"chain does not fit", file(ddsHeader({65536, 32767, 1, fourCCOf("DXT5"), 0}) + std::string(64, '\0')),
             LoadFailure::TOO_LARGE},
            {"level 0 of a chain one byte short",
             file(ddsHeader({8, 8, 4, fourCCOf("DXT5"), 0}) + std::string(63, '\0')), damaged},
        },
        {MIPS_NONE, MIPS_BUILT});
}

}  // namespace
