// The one parsed description of a DDS file: sides, layout and where each
// level lies, each span checked against the file's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "containers/DdsView.h"
#include "image/Geometry.h"
#include "tests/DdsBytes.h"

namespace {

// Builds small DDS files in memory and checks what parseDds makes of them, and what buildDDSHeader
// writes. The DdsView tests start from a DdsHeader turned into bytes by ddsHeader, add level data
// and parse the result through viewOf. The DdsHeaders tests start from a DdsHeaderRequest, first
// checking raw fields at their offsets, then reading the header back with blocks after it. Most
// cases sit in tables whose loops name the row with SCOPED_TRACE. The tests share constants and
// viewOf but no changing state, so they can run in any order.
constexpr uint32_t PIXEL_RGB_ALPHA = 0x41;
// Masks for red, green, blue and alpha in that order, read as little-endian words. Red at 0xff0000
// is therefore the third byte of a pixel, and blue the first.
const uint32_t BGRA[4] = {0xff0000, 0xff00, 0xff, 0xff000000};

// An 8x6 B, G, R, A header: levels of 192, 48, 8 and 4 bytes.
std::string bgraHeader(uint32_t mipCount)
{
    // Sides halve rounding down and stop at 1: 8x6, 4x3, 2x1, 1x1. At four bytes a pixel the whole
    // chain takes 252 bytes.
    DdsHeader h;
    h.width = 8;
    h.height = 6;
    h.mipCount = mipCount;
    h.pixelFlags = PIXEL_RGB_ALPHA;
    for (int i = 0; i < 4; ++i) h.masks[i] = BGRA[i];
    return ddsHeader(h);
}

// The file may be a temporary that is gone once the view is returned, so tests that pass one
// compare offsets, sizes and status afterwards and read no file bytes.
DdsView viewOf(const std::string& file) { return parseDds(reinterpret_cast<const uint8_t*>(file.data()), file.size()); }

// A level counts when all its bytes are in the file. The rows shorten the data or change the mip
// count, and the expected offsets stay the same for whatever levels remain.
TEST(DdsView, LevelsHeldInFullFromLevelZero)
{
    // With 251 data bytes the last level, bytes 248 to 251, lacks its final byte, so three levels
    // remain. With 200, level 1 would need 192 + 48 = 240, so level 0 stands alone. The 400-byte
    // row has bytes to spare, yet a 8x6 picture has no fifth level to place in them.
    const struct {
        const char* what;
        uint32_t mipCount;
        size_t dataBytes;
        int levelCount;
    } cases[] = {
        {"whole chain", 4, 252, 4},
        {"cut inside the last level", 4, 251, 3},
        {"cut inside level 1", 4, 200, 1},
        {"mip count above the chain: the chain only", 9, 400, 4},
        {"no mip count: level 0 alone", 0, 252, 1},
    };
    // Levels follow the 128-byte header without gaps: 128 + 192 = 320, 320 + 48 = 368, 368 + 8 =
    // 376.
    const size_t expectedOffsets[4] = {128, 320, 368, 376};
    const size_t expectedSizes[4] = {192, 48, 8, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = bgraHeader(c.mipCount) + std::string(c.dataBytes, '\x5a');
        const DdsView view = viewOf(file);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.width, 8);
        EXPECT_EQ(view.height, 6);
        EXPECT_EQ(view.layout.source, DdsSource::COPY);
        EXPECT_EQ(view.layout.format, FORMAT_RGBA8);
        // Has to stop the test on a mismatch, because the loop below uses the view's own count to
        // index arrays of four expected values.
        ASSERT_EQ(view.levelCount, c.levelCount);
        for (int level = 0; level < view.levelCount; ++level) {
            EXPECT_EQ(view.levels[level].offset, expectedOffsets[level]) << "level " << level;
            EXPECT_EQ(view.levels[level].size, expectedSizes[level]) << "level " << level;
        }

        // The header alone, with the file's size, places the levels alike.
        const DdsView fromHead =
            parseDds(reinterpret_cast<const uint8_t*>(file.data()), DDS_MAGIC_AND_HEADER_SIZE, file.size());
        // Equal counts make the index below valid in both views. Every row expects at least one
        // level, so levelCount - 1 is not negative.
        ASSERT_EQ(fromHead.levelCount, view.levelCount);
        EXPECT_EQ(fromHead.levels[view.levelCount - 1].offset, view.levels[view.levelCount - 1].offset);
    }
}

TEST(DdsView, LevelsStartAfterTheDx10Header)
{
    DdsHeader h;
    h.width = 4;
    h.height = 4;
    h.fourCC = fourCCOf("DX10");
    // The DX10 extension is five 32-bit fields, 20 bytes. The first two are set below and the
    // others stay zero.
    std::string extension(20, '\0');
    auto* p = reinterpret_cast<uint8_t*>(extension.data());
    putU32le(p, 83);     // BC5 UNORM
    putU32le(p + 4, 3);  // 2D texture
    const DdsView view = viewOf(ddsHeader(h) + extension + std::string(16, '\0'));
    ASSERT_TRUE(view.readable()) << view.status.reason();
    EXPECT_EQ(view.layout.format, FORMAT_ATI2);
    // 128 bytes of magic and header plus the 20-byte extension give 148. A reader that skipped the
    // extension would take its fields for block data. The 4x4 picture is a single BC5 block of 16
    // bytes.
    EXPECT_EQ(view.levels[0].offset, 148u);
    EXPECT_EQ(view.levels[0].size, 16u);
}

TEST(DdsView, DamagedUnsupportedAndTooLargeAreToldApart)
{
    DdsHeader cube;
    cube.pixelFlags = PIXEL_RGB_ALPHA;
    std::string cubeFile = ddsHeader(cube) + std::string(64, '\0');
    // Byte 112 is the second caps field, counted from the start of the file with its magic, and
    // 0x200 is its cube map bit. It is patched into the finished bytes.
    putU32le(reinterpret_cast<uint8_t*>(cubeFile.data()) + 112, 0x200);
    DdsHeader huge;
    // Level 0 would be 2^29 by 2^29 blocks of 16 bytes, 2^62 bytes in all. The sides are the
    // largest a signed 32-bit int holds, so even adding 3 to round up to whole blocks would
    // overflow in that type.
    huge.width = huge.height = 0x7fffffff;
    huge.fourCC = fourCCOf("DXT5");
    // The cuts are one byte short of what is needed: 127 of the 128 header bytes, and 191 of the
    // 192 in level 0. The last row has no level data at all, yet must be told as too large and not
    // as damaged, so the size limit takes precedence over the missing bytes.
    const struct {
        const char* what;
        std::string file;
        LoadFailure failure;
        bool headerRead;
        const char* reason;
    } cases[] = {
        {"no magic", "DDX " + bgraHeader(1).substr(4), LoadFailure::DAMAGED, false, "not a DDS file (no DDS magic)"},
        {"cut inside the header", bgraHeader(1).substr(0, 127), LoadFailure::DAMAGED, false,
         "the file ends inside the DDS header"},
        {"cube map", cubeFile, LoadFailure::UNSUPPORTED, false, "cube maps are not supported"},
        {"cut inside level 0", bgraHeader(1) + std::string(191, '\0'), LoadFailure::DAMAGED, true,
         "the file ends inside the first level"},
        {"sides no level fits", ddsHeader(huge), LoadFailure::TOO_LARGE, true, "the picture is too large to hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DdsView view = viewOf(c.file);
        EXPECT_FALSE(view.readable());
        EXPECT_EQ(view.status.failure(), c.failure);
        EXPECT_EQ(view.status.reason(), c.reason);
        EXPECT_EQ(view.headerRead(), c.headerRead);
        // No level is offered on failure, even in the two rows where headerRead() is true and the
        // sides were understood.
        EXPECT_EQ(view.levelCount, 0);
    }
}

TEST(DdsView, WriterHeadersReadBackAsTheirFormat)
{
    for (const PixelFormat format : {FORMAT_RGBA8, FORMAT_DXT5, FORMAT_ATI2}) {
        SCOPED_TRACE(format);
        uint8_t header[DDS_HEADER_SIZE];
        ASSERT_TRUE(buildDDSHeader(header, 5, 3, 3, format));
        // The full chain for 5x3 has three levels, 5x3, 2x1 and 1x1, matching the count given to
        // the writer. In blocks that is 2 + 1 + 1, or 64 bytes; as RGBA8 it is 60 + 8 + 4, or 72.
        const std::string levels(size_t(mipMappedSize(5, 3, format)), '\0');
        const DdsView view = viewOf(std::string(reinterpret_cast<const char*>(header), DDS_HEADER_SIZE) + levels);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.layout.source, DdsSource::COPY);
        EXPECT_EQ(view.layout.format, format);
        EXPECT_EQ(view.levelCount, 3);
        // The last level must end exactly where the file does, at 128 + 64 = 192 for the block
        // formats, so any gap, overlap or wrong level size shows up here.
        EXPECT_EQ(view.levels[2].offset + view.levels[2].size, DDS_MAGIC_AND_HEADER_SIZE + levels.size());
    }
    uint8_t header[DDS_HEADER_SIZE];
    // A format the writer has no header for is refused by the return value.
    EXPECT_FALSE(buildDDSHeader(header, 4, 4, 1, FORMAT_RGBA16F));
}

// The headers of a 3Dc file, field by field at their offsets: the legacy
// one as it always was, DDPF_NORMAL and NVIDIA Texture Tools' "A2XY" in it,
// and the DX10 header with the legacy fields as DirectXTex's texconv -dx10
// writes them (mip count and its flag always, depth 1, linear size of level 0).
TEST(DdsHeaders, EachKindAndMarkAtItsOffsets)
{
    // The codes are the letters in file order read as a little-endian word: 'A' is 0x41 and lands
    // in the lowest byte, so "A2XY" becomes 0x59583241. Written out as numbers, they do not depend
    // on fourCCOf.
    constexpr uint32_t A2XY = 0x59583241, ATI2 = 0x32495441, DX10 = 0x30315844;
    constexpr uint32_t NORMAL = 0x80000000, FOURCC = 0x4;
    constexpr uint32_t MASKS[4] = {0xff0000, 0xff00, 0xff, 0xff000000}, NO_MASKS[4] = {0, 0, 0, 0};
    // Flags 0xa1007 are caps, height, width and pixel format (0x1007), mip count (0x20000) and
    // linear size (0x80000). A legacy header with one level drops the mip count bit and stores 0,
    // while DX10 keeps the bit and stores 1. The pitch is level 0's size: 5x3 is 2x1 blocks, 32
    // bytes. Caps 0x401008 adds the complex and mipmap bits to texture, 0x1000.
    const struct {
        const char* what;
        int width, height;
        DdsHeaderKind kind;
        DdsNormalFlag normal;
        DdsOrderTag tag;
        size_t size;
        uint32_t flags, pitch, depth, mipCount, pixelFlags, fourCC, bitCount;
        const uint32_t* masks;
        uint32_t caps;
    } cases[] = {
        {"legacy", 5, 3, DdsHeaderKind::LEGACY, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, 128, 0xa1007, 32, 0, 3,
         FOURCC, ATI2, 16, MASKS, 0x401008},
        {"legacy, normal flag", 5, 3, DdsHeaderKind::LEGACY, DdsNormalFlag::PRESENT, DdsOrderTag::NONE, 128, 0xa1007,
         32, 0, 3, FOURCC | NORMAL, ATI2, 16, MASKS, 0x401008},
        {"legacy, A2XY", 5, 3, DdsHeaderKind::LEGACY, DdsNormalFlag::ABSENT, DdsOrderTag::A2XY, 128, 0xa1007, 32, 0, 3,
         FOURCC, ATI2, A2XY, MASKS, 0x401008},
        {"legacy, both marks", 5, 3, DdsHeaderKind::LEGACY, DdsNormalFlag::PRESENT, DdsOrderTag::A2XY, 128, 0xa1007, 32,
         0, 3, FOURCC | NORMAL, ATI2, A2XY, MASKS, 0x401008},
        {"legacy, one level", 1, 1, DdsHeaderKind::LEGACY, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, 128, 0x81007, 16,
         0, 0, FOURCC, ATI2, 16, MASKS, 0x1000},
        {"dx10", 5, 3, DdsHeaderKind::DX10, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, 148, 0xa1007, 32, 1, 3, FOURCC,
         DX10, 0, NO_MASKS, 0x401008},
        {"dx10, normal flag", 5, 3, DdsHeaderKind::DX10, DdsNormalFlag::PRESENT, DdsOrderTag::NONE, 148, 0xa1007, 32, 1,
         3, FOURCC | NORMAL, DX10, 0, NO_MASKS, 0x401008},
        {"dx10, one level", 1, 1, DdsHeaderKind::DX10, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, 148, 0xa1007, 16, 1, 1,
         FOURCC, DX10, 0, NO_MASKS, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DdsHeaderRequest request;
        request.width = c.width;
        request.height = c.height;
        request.levelCount = mipLevelCount(c.width, c.height);
        request.format = FORMAT_ATI2;
        request.kind = c.kind;
        request.normalFlag = c.normal;
        request.orderTag = c.tag;
        const DdsHeaderBytes header = buildDDSHeader(request);
        // Stops before the field reads below, which rely on the header being at least this long.
        ASSERT_EQ(header.size, c.size);
        const auto at = [&](size_t offset) { return u32le(header.bytes + offset); };
        EXPECT_EQ(at(0), 0x20534444u);  // "DDS "
        EXPECT_EQ(at(4), 124u);
        EXPECT_EQ(at(8), c.flags);
        EXPECT_EQ(at(12), uint32_t(c.height));
        EXPECT_EQ(at(16), uint32_t(c.width));
        EXPECT_EQ(at(20), c.pitch);
        EXPECT_EQ(at(24), c.depth);
        EXPECT_EQ(at(28), c.mipCount);
        for (size_t reserved = 32; reserved < 76; reserved += 4) EXPECT_EQ(at(reserved), 0u) << reserved;
        EXPECT_EQ(at(76), 32u);
        EXPECT_EQ(at(80), c.pixelFlags);
        EXPECT_EQ(at(84), c.fourCC);
        // In a legacy header the order tag takes the place of the bit count, so this field is
        // either 16 or the letters "A2XY".
        EXPECT_EQ(at(88), c.bitCount);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at(92 + 4 * i), c.masks[i]) << i;
        EXPECT_EQ(at(108), c.caps);
        for (size_t rest = 112; rest < 128; rest += 4) EXPECT_EQ(at(rest), 0u) << rest;
        // A legacy header ends at byte 128, so these offsets exist for DX10 alone.
        if (c.kind == DdsHeaderKind::DX10) {
            EXPECT_EQ(at(128), 83u);  // BC5 UNORM
            EXPECT_EQ(at(132), 3u);   // 2D texture
            EXPECT_EQ(at(136), 0u);   // no misc flags
            EXPECT_EQ(at(140), 1u);   // array size
            EXPECT_EQ(at(144), 0u);   // alpha mode unknown
        }
    }
}

// Without marks the request gives the legacy header byte for byte; marks
// where they mean nothing, and formats without a DXGI format, give none.
TEST(DdsHeaders, RequestsWithoutAHeader)
{
    // Kind, normal flag and order tag keep their defaults, which is what ties those defaults to
    // the plain legacy header compared below.
    DdsHeaderRequest plain;
    plain.width = 6;
    plain.height = 9;
    plain.levelCount = 4;
    plain.format = FORMAT_DXT5;
    uint8_t legacy[DDS_HEADER_SIZE];
    ASSERT_TRUE(buildDDSHeader(legacy, 6, 9, 4, FORMAT_DXT5));
    const DdsHeaderBytes built = buildDDSHeader(plain);
    ASSERT_EQ(built.size, DDS_MAGIC_AND_HEADER_SIZE);
    // Strings built with an explicit length compare all 128 bytes, including the many zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(built.bytes), built.size),
              std::string(reinterpret_cast<const char*>(legacy), DDS_MAGIC_AND_HEADER_SIZE));

    DdsHeaderRequest dx10Dxt5 = plain;
    dx10Dxt5.kind = DdsHeaderKind::DX10;
    const DdsHeaderBytes bc3 = buildDDSHeader(dx10Dxt5);
    ASSERT_TRUE(bc3);
    EXPECT_EQ(u32le(bc3.bytes + 128), 77u);  // BC3 UNORM

    const struct {
        const char* what;
        PixelFormat format;
        DdsHeaderKind kind;
        DdsOrderTag tag;
        int width;
    } cases[] = {
        {"A2XY in a DX10 header", FORMAT_ATI2, DdsHeaderKind::DX10, DdsOrderTag::A2XY, 6},
        {"A2XY on DXT5", FORMAT_DXT5, DdsHeaderKind::LEGACY, DdsOrderTag::A2XY, 6},
        {"RGBA in a DX10 header", FORMAT_RGBA8, DdsHeaderKind::DX10, DdsOrderTag::NONE, 6},
        {"no width", FORMAT_ATI2, DdsHeaderKind::LEGACY, DdsOrderTag::NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the valid request keeps height 9 and four levels, so the fields named in
        // the row are what cause the refusal.
        DdsHeaderRequest request = plain;
        request.format = c.format;
        request.kind = c.kind;
        request.orderTag = c.tag;
        request.width = c.width;
        EXPECT_FALSE(buildDDSHeader(request));
        // A refused request also has size 0, so code that appends size bytes would write nothing.
        EXPECT_EQ(buildDDSHeader(request).size, 0u);
    }
}

// Our reader reads every header the writer makes: the levels after it, the
// blocks as they stand, and the block order the header says.
TEST(DdsHeaders, OurReaderReadsEachBackWithItsBlockOrder)
{
    // Kind and tag decide the order: legacy is Y first unless tagged, and DX10 is X first. The
    // normal flag appears both ways for each of these and never changes the answer.
    const struct {
        DdsHeaderKind kind;
        DdsNormalFlag normal;
        DdsOrderTag tag;
        BlockOrder order;
    } cases[] = {
        {DdsHeaderKind::LEGACY, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, BlockOrder::Y_FIRST},
        {DdsHeaderKind::LEGACY, DdsNormalFlag::PRESENT, DdsOrderTag::NONE, BlockOrder::Y_FIRST},
        {DdsHeaderKind::LEGACY, DdsNormalFlag::ABSENT, DdsOrderTag::A2XY, BlockOrder::X_FIRST},
        {DdsHeaderKind::LEGACY, DdsNormalFlag::PRESENT, DdsOrderTag::A2XY, BlockOrder::X_FIRST},
        {DdsHeaderKind::DX10, DdsNormalFlag::ABSENT, DdsOrderTag::NONE, BlockOrder::X_FIRST},
        {DdsHeaderKind::DX10, DdsNormalFlag::PRESENT, DdsOrderTag::NONE, BlockOrder::X_FIRST},
    };
    const int width = 9, height = 5, levelCount = mipLevelCount(width, height);
    std::string blocks(size_t(mipMappedSize(width, height, FORMAT_ATI2)), '\0');
    // Four levels of 6 + 1 + 1 + 1 blocks make 144 bytes. Steps of 7 do not repeat a byte value
    // within 256, so each byte here is unique and a shifted level or swapped halves would be
    // noticed.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = char(i * 7 + 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + " " + std::to_string(int(c.normal)) + " " +
                     std::to_string(int(c.tag)));
        DdsHeaderRequest request;
        request.width = width;
        request.height = height;
        request.levelCount = levelCount;
        request.format = FORMAT_ATI2;
        request.kind = c.kind;
        request.normalFlag = c.normal;
        request.orderTag = c.tag;
        const DdsHeaderBytes header = buildDDSHeader(request);
        ASSERT_TRUE(header);
        const std::string file = std::string(reinterpret_cast<const char*>(header.bytes), header.size) + blocks;

        const DdsView view = viewOf(file);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.layout.format, FORMAT_ATI2);
        EXPECT_EQ(view.levelCount, levelCount);
        EXPECT_EQ(view.levels[0].offset, header.size);
        EXPECT_EQ(view.blockOrder, std::optional<BlockOrder>(c.order));

        Image image;
        const LoadResult read = decodeDDS(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                          DecodeOptions(RGB_ORDER, MIPS_ROOM), image);
        ASSERT_TRUE(read) << read.reason();
        EXPECT_EQ(image.format, FORMAT_ATI2);
        EXPECT_EQ(image.levelCount, levelCount);
        // The bytes must match for X first and Y first files alike: the decoder hands the blocks
        // over unswapped, and the order is known from the header.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.pixels), blocks.size()), blocks);
    }
}

// Which half comes first, as other writers' headers say it; DDPF_NORMAL
// changes nothing a reader needs. Layouts of other than two channels have no order.
TEST(DdsView, TwoChannelBlockFilesSayWhichHalfComesFirst)
{
    constexpr uint32_t FOURCC = 0x4, NORMAL = 0x80000000;
    // The bit count is a parameter because an "ATI2" file carries its order tag there. The 16 zero
    // bytes stand for level 0, without which the view would not be readable.
    const auto legacy = [](const char* fourCC, uint32_t bitCount, uint32_t flags) {
        DdsHeader h;
        h.fourCC = fourCCOf(fourCC);
        h.bitCount = bitCount;
        h.pixelFlags = flags;
        return ddsHeader(h) + std::string(16, '\0');
    };
    const auto dx10 = [](uint32_t dxgi, uint32_t flags) {
        DdsHeader h;
        h.fourCC = fourCCOf("DX10");
        h.pixelFlags = flags;
        std::string extension(20, '\0');
        putU32le(reinterpret_cast<uint8_t*>(extension.data()), dxgi);
        putU32le(reinterpret_cast<uint8_t*>(extension.data()) + 4, 3);
        return ddsHeader(h) + extension + std::string(16, '\0');
    };
    // NONE is an empty optional, so rows using it require that the view reports no order at all,
    // not some default one.
    const std::optional<BlockOrder> Y = BlockOrder::Y_FIRST, X = BlockOrder::X_FIRST, NONE;
    // "ATI2" is Y first unless the bit count field holds "A2XY"; a count of 16 or 0 is no tag. The
    // BC5 names and DXGI formats are X first without any tag. The last three rows are not
    // two-channel layouts.
    const struct {
        const char* what;
        std::string file;
        std::optional<BlockOrder> order;
    } cases[] = {
        {"ATI2", legacy("ATI2", 16, FOURCC), Y},
        {"ATI2 with DDPF_NORMAL", legacy("ATI2", 16, FOURCC | NORMAL), Y},
        {"ATI2 without a bit count", legacy("ATI2", 0, FOURCC), Y},
        {"ATI2 tagged A2XY", legacy("ATI2", fourCCOf("A2XY"), FOURCC), X},
        {"ATI2 tagged A2XY with DDPF_NORMAL", legacy("ATI2", fourCCOf("A2XY"), FOURCC | NORMAL), X},
        {"BC5U", legacy("BC5U", 0, FOURCC), X},
        {"BC5U with DDPF_NORMAL", legacy("BC5U", 0, FOURCC | NORMAL), X},
        {"BC5S", legacy("BC5S", 0, FOURCC), X},
        {"DX10 BC5 typeless", dx10(82, FOURCC), X},
        {"DX10 BC5 UNORM with DDPF_NORMAL", dx10(83, FOURCC | NORMAL), X},
        {"DX10 BC5 SNORM", dx10(84, FOURCC), X},
        {"DXT5", legacy("DXT5", 32, FOURCC), NONE},
        {"ATI1", legacy("ATI1", 0, FOURCC), NONE},
        {"DX10 BC3", dx10(77, FOURCC), NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DdsView view = viewOf(c.file);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.blockOrder, c.order);
    }
}

}  // namespace
