// The options for the programs that read the file, through the real
// executable: the container and the header's marks change the header
// alone, the same on both ways of encoding; --pad-blocks changes the
// indices of texels past the picture alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bytes/ByteOrder.h"
#include "containers/DdsView.h"
#include "containers/Ktx2View.h"
#include "tests/ToolWorkspace.h"
#include "tool/Conversion.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t LEGACY_HEADER = 128, DX10_HEADER = 148;
constexpr uint32_t ATI2 = 0x32495441, DX10 = 0x30315844, A2XY = 0x59583241;
constexpr uint32_t FOURCC_FLAG = 0x4, NORMAL_FLAG = 0x80000000;

uint32_t fieldAt(const std::string& file, size_t offset)
{
    return u32le(reinterpret_cast<const uint8_t*>(file.data()) + offset);
}

DdsView viewOf(const std::string& file) { return parseDds(reinterpret_cast<const uint8_t*>(file.data()), file.size()); }

// Each combination: the header it asks for, and the blocks of the legacy
// file of the same block order after it, read back by our reader with the
// order the header says.
TEST(ContainerOptions, HeadersChangeAndTheBlocksStayOnBothRoutes)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 22, 13);
    ASSERT_EQ(space.run("--quiet -o y-first.dds map.png").exitCode, 0);
    ASSERT_EQ(space.run("--quiet --x-first -o x-first.dds map.png").exitCode, 0);
    const std::string yFirst = space.output("y-first.dds"), xFirst = space.output("x-first.dds");
    ASSERT_GT(yFirst.size(), LEGACY_HEADER);

    const struct {
        const char* options;
        bool xFirstBlocks;
        size_t headerSize;
        uint32_t pixelFlags, fourCC, bitCount;
        BlockOrder order;
    } cases[] = {
        {"--container dds", false, LEGACY_HEADER, FOURCC_FLAG, ATI2, 16, BlockOrder::Y_FIRST},
        {"--container=dx10", false, DX10_HEADER, FOURCC_FLAG, DX10, 0, BlockOrder::X_FIRST},
        {"--container dx10 --x-first", true, DX10_HEADER, FOURCC_FLAG, DX10, 0, BlockOrder::X_FIRST},
        {"--normal-flag", false, LEGACY_HEADER, FOURCC_FLAG | NORMAL_FLAG, ATI2, 16, BlockOrder::Y_FIRST},
        {"--x-first --order-tag", true, LEGACY_HEADER, FOURCC_FLAG, ATI2, A2XY, BlockOrder::X_FIRST},
        {"--order-tag --normal-flag --x-first", true, LEGACY_HEADER, FOURCC_FLAG | NORMAL_FLAG, ATI2, A2XY,
         BlockOrder::X_FIRST},
        {"--x-first --container dx10 --normal-flag", true, DX10_HEADER, FOURCC_FLAG | NORMAL_FLAG, DX10, 0,
         BlockOrder::X_FIRST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string& legacy = c.xFirstBlocks ? xFirst : yFirst;
        std::string inProcess;
        for (const std::string route : {"", " --external-compressor"}) {
            const RunResult result = space.run(std::string(c.options) + route + " --quiet -o out.dds map.png");
            ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_EQ(result.out + result.err, "");
            const std::string file = space.output("out.dds");
            if (route.empty()) inProcess = file;
            else EXPECT_TRUE(file == inProcess) << "the external compressor's file differs";

            ASSERT_EQ(file.size(), c.headerSize + legacy.size() - LEGACY_HEADER);
            EXPECT_EQ(fieldAt(file, 80), c.pixelFlags);
            EXPECT_EQ(fieldAt(file, 84), c.fourCC);
            EXPECT_EQ(fieldAt(file, 88), c.bitCount);
            EXPECT_TRUE(file.substr(c.headerSize) == legacy.substr(LEGACY_HEADER));
            if (c.headerSize == LEGACY_HEADER) {
                // Only the marks asked for differ from the legacy header.
                std::string header = file.substr(0, LEGACY_HEADER), expected = legacy.substr(0, LEGACY_HEADER);
                header.replace(80, 4, 4, '\0');
                expected.replace(80, 4, 4, '\0');
                header.replace(88, 4, 4, '\0');
                expected.replace(88, 4, 4, '\0');
                EXPECT_TRUE(header == expected);
            }

            const DdsView view = viewOf(file);
            ASSERT_TRUE(view.readable()) << view.status.reason();
            EXPECT_EQ(view.levelCount, viewOf(legacy).levelCount);
            EXPECT_EQ(view.levels[0].offset, c.headerSize);
            EXPECT_EQ(view.blockOrder, std::optional<BlockOrder>(c.order));
        }
    }
}

// A batch names and writes each output in the container asked for.
TEST(ContainerOptions, OutputNamesFollowTheContainer)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/a.png", 9, 7);
    writeHeightMap(space.work + "/b.tga", 6, 10, 1.5);
    ASSERT_EQ(space.run("--quiet --x-first -o a-legacy.dds a.png").exitCode, 0);
    const RunResult result = space.run("--quiet -j 2 --container dx10 --x-first --output-dir out a.png b.tga");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(filesIn(space.work + "/out"), std::vector<std::string>({"a3Dc.dds", "b3Dc.dds"}));
    const std::string a = space.output("out/a3Dc.dds");
    EXPECT_EQ(fieldAt(a, 84), DX10);
    EXPECT_TRUE(a.substr(DX10_HEADER) == space.output("a-legacy.dds").substr(LEGACY_HEADER));

    const OutputRole map = OutputRole::NORMAL_MAP;
    EXPECT_EQ(defaultOutputName("maps/rock.v2.png", map, Container::DDS), "maps/rock.v23Dc.dds");
    EXPECT_EQ(defaultOutputName("maps/rock.v2.png", map, Container::DDS_DX10), "maps/rock.v23Dc.dds");
    EXPECT_EQ(defaultOutputName("maps/rock.v2.png", map, Container::KTX2), "maps/rock.v23Dc.ktx2");
}

Ktx2View ktx2ViewOf(const std::string& file)
{
    return parseKtx2(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

// A KTX2 file holds, level for level, the blocks of the X-first DDS file
// (BC5 fixes X first, whatever --x-first says), the same on both routes
// and through standard output, with +Y as --flip-y says; a .ktx2 name in
// any letter case asks for it, and a batch names its outputs so.
TEST(ContainerOptions, Ktx2HoldsTheXFirstBlocksOfEveryLevel)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 22, 13);
    ASSERT_EQ(space.run("--quiet --x-first -o x-first.dds map.png").exitCode, 0);
    const std::string dds = space.output("x-first.dds");
    const DdsView ddsView = viewOf(dds);
    ASSERT_TRUE(ddsView.readable());

    const struct {
        const char* options;
        Ktx2NormalY normalY;
    } cases[] = {
        {"--container ktx2 -o out.ktx2", Ktx2NormalY::DOWN},
        {"--x-first -o out.KTX2", Ktx2NormalY::DOWN},
        {"--container ktx2 --external-compressor -o out.ktx2", Ktx2NormalY::DOWN},
        {"--for godot -o out.ktx2", Ktx2NormalY::UP},
        {"--flip-y --container=ktx2 -o - >out.ktx2", Ktx2NormalY::UP},
    };
    std::string down;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const RunResult result = space.run(std::string("--quiet ") + c.options + " map.png");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string name = std::string(c.options).find("KTX2") != std::string::npos ? "out.KTX2" : "out.ktx2";
        const std::string file = space.output(name);
        fs::remove(space.work + "/" + name);
        const Ktx2View view = ktx2ViewOf(file);
        ASSERT_TRUE(view.readable()) << view.status.reason();
        EXPECT_EQ(view.vkFormat, VK_FORMAT_BC5_UNORM_BLOCK);
        EXPECT_EQ(view.rows, Ktx2RowOrder::TOP_FIRST);
        EXPECT_EQ(view.normalY, c.normalY);
        ASSERT_EQ(view.levelCount, ddsView.levelCount);
        if (c.normalY == Ktx2NormalY::UP) continue;  // other normals: the blocks differ
        for (int level = 0; level < view.levelCount; ++level)
            EXPECT_TRUE(file.substr(view.levels[level].offset, view.levels[level].size) ==
                        dds.substr(ddsView.levels[level].offset, ddsView.levels[level].size))
                << "level " << level;
        if (down.empty()) down = file;
        else EXPECT_TRUE(file == down) << "differs from the first KTX2 file";
    }

    const RunResult batch = space.run("--quiet --container ktx2 --output-dir out map.png");
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(filesIn(space.work + "/out"), std::vector<std::string>({"map3Dc.ktx2"}));
    EXPECT_NE(space.run("--normal-flag --container ktx2 map.png").err.find("a KTX2 file has none"), std::string::npos);
}

// --pad-blocks rewrites indices of partial blocks alone: the header, every
// endpoint and every whole block stay; on a 10 x 6 map all but two blocks
// of level 0, and every block below it, are partial.
TEST(ContainerOptions, PadBlocksChangesOnlyIndicesOfPartialBlocks)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 10, 6);
    ASSERT_EQ(space.run("--quiet -o plain.dds map.png").exitCode, 0);
    ASSERT_EQ(space.run("--quiet --pad-blocks -o padded.dds map.png").exitCode, 0);
    const std::string plain = space.output("plain.dds"), padded = space.output("padded.dds");
    ASSERT_EQ(plain.size(), padded.size());
    EXPECT_EQ(plain.substr(0, LEGACY_HEADER), padded.substr(0, LEGACY_HEADER));
    // Level 0 is 3 x 2 blocks, the second row 2 texels high: the first two blocks alone are whole.
    constexpr size_t BLOCK = 16;
    for (const size_t whole : {0, 1})
        EXPECT_EQ(plain.substr(LEGACY_HEADER + whole * BLOCK, BLOCK),
                  padded.substr(LEGACY_HEADER + whole * BLOCK, BLOCK))
            << whole;
    for (size_t half = LEGACY_HEADER; half < plain.size(); half += BLOCK / 2)
        EXPECT_EQ(plain.substr(half, 2), padded.substr(half, 2)) << "endpoints at " << half;
    EXPECT_NE(plain, padded);
}

}  // namespace
