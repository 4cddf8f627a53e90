// The one parsed description of a DDS file: sides, layout and where each
// level lies, each span checked against the file's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/DdsView.h"
#include "tests/DdsBytes.h"

namespace {

constexpr uint32_t PIXEL_RGB_ALPHA = 0x41;
const uint32_t BGRA[4] = {0xff0000, 0xff00, 0xff, 0xff000000};

// An 8x6 B, G, R, A header: levels of 192, 48, 8 and 4 bytes.
std::string bgraHeader(uint32_t mipCount)
{
    DdsHeader h;
    h.width = 8;
    h.height = 6;
    h.mipCount = mipCount;
    h.pixelFlags = PIXEL_RGB_ALPHA;
    for (int i = 0; i < 4; ++i) h.masks[i] = BGRA[i];
    return ddsHeader(h);
}

DdsView viewOf(const std::string& file) { return parseDds(reinterpret_cast<const uint8_t*>(file.data()), file.size()); }

TEST(DdsView, LevelsHeldInFullFromLevelZero)
{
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
        ASSERT_EQ(view.levelCount, c.levelCount);
        for (int level = 0; level < view.levelCount; ++level) {
            EXPECT_EQ(view.levels[level].offset, expectedOffsets[level]) << "level " << level;
            EXPECT_EQ(view.levels[level].size, expectedSizes[level]) << "level " << level;
        }

        // The header alone, with the file's size, places the levels alike.
        const DdsView fromHead =
            parseDds(reinterpret_cast<const uint8_t*>(file.data()), DDS_MAGIC_AND_HEADER_SIZE, file.size());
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
    std::string extension(20, '\0');
    auto* p = reinterpret_cast<uint8_t*>(extension.data());
    putU32le(p, 83);     // BC5 UNORM
    putU32le(p + 4, 3);  // 2D texture
    const DdsView view = viewOf(ddsHeader(h) + extension + std::string(16, '\0'));
    ASSERT_TRUE(view.readable()) << view.status.reason();
    EXPECT_EQ(view.layout.format, FORMAT_ATI2);
    EXPECT_EQ(view.levels[0].offset, 148u);
    EXPECT_EQ(view.levels[0].size, 16u);
}

TEST(DdsView, DamagedUnsupportedAndTooLargeAreToldApart)
{
    DdsHeader cube;
    cube.pixelFlags = PIXEL_RGB_ALPHA;
    std::string cubeFile = ddsHeader(cube) + std::string(64, '\0');
    putU32le(reinterpret_cast<uint8_t*>(cubeFile.data()) + 112, 0x200);
    DdsHeader huge;
    huge.width = huge.height = 0x7fffffff;
    huge.fourCC = fourCCOf("DXT5");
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
        EXPECT_EQ(view.levelCount, 0);
    }
}

TEST(DdsView, WriterHeadersReadBackAsTheirFormat)
{
    for (const PixelFormat format : {FORMAT_RGBA8, FORMAT_DXT5, FORMAT_ATI2}) {
        SCOPED_TRACE(format);
        uint8_t header[DDS_HEADER_SIZE];
        ASSERT_TRUE(buildDDSHeader(header, 5, 3, 3, format));
        const std::string levels(size_t(mipMappedSize(5, 3, format)), '\0');
        const DdsView view = viewOf(std::string(reinterpret_cast<const char*>(header), DDS_HEADER_SIZE) + levels);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.layout.source, DdsSource::COPY);
        EXPECT_EQ(view.layout.format, format);
        EXPECT_EQ(view.levelCount, 3);
        EXPECT_EQ(view.levels[2].offset + view.levels[2].size, DDS_MAGIC_AND_HEADER_SIZE + levels.size());
    }
    uint8_t header[DDS_HEADER_SIZE];
    EXPECT_FALSE(buildDDSHeader(header, 4, 4, 1, FORMAT_RGBA16F));
}

}  // namespace
