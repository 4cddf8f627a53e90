// The tool through its real executable: messages, exit status, files left
// behind, and the 3Dc data it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image/FileKinds.h"
#include "image/Image.h"
#include "tests/DdsBytes.h"
#include "tests/FormatFixtures.h"
#include "tests/ProcessRunner.h"
#include "tests/TempDir.h"
#include "tests/ToolWorkspace.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ImageFromBytes.h"
#include "testsupport/ThreeDcLevel.h"

namespace fs = std::filesystem;

namespace {

const std::string SUCCESS_OUTPUT = "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: map3Dc.dds\n";

TEST(ToolRun, WithoutArgumentPrintsUsage)
{
    Workspace space;
    const RunResult result = space.run("");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out,
              "Usage:\nBumpweld <file>\n\n<file> can be of either DDS, TGA, PNG, JPG, PCX or BMP format.\n");
    EXPECT_TRUE(filesIn(space.work).empty());
}

// DX10-headed DDS of one 4x4 level: a DXGI format and the misc flags.
std::string dx10File(uint32_t dxgiFormat, uint32_t miscFlags, size_t dataBytes)
{
    std::string extension(20, '\0');
    auto* p = reinterpret_cast<uint8_t*>(extension.data());
    putU32le(p, dxgiFormat);
    putU32le(p + 4, 3);  // a 2D texture
    putU32le(p + 8, miscFlags);
    putU32le(p + 12, 1);  // one array element
    return ddsHeader({4, 4, 0, fourCCOf("DX10"), 0}) + extension + std::string(dataBytes, '\x11');
}

TEST(ToolRun, UnreadableInputsAreReportedWithTheirReason)
{
    Workspace space;
    writeAll(space.work + "/broken.dds", "DDS nonsense");
    writeAll(space.work + "/picture.gif", "GIF89a");
    writeAll(space.work + "/rock.dds", dx10File(98, 0, 16));      // BC7_UNORM
    writeAll(space.work + "/sky.dds", dx10File(71, 0x4, 6 * 8));  // BC1 cube map
    const struct {
        const char* name;
        const char* reason;  // on standard error after "<name>: "; empty: any
    } cases[] = {
        {"missing.dds", "the file cannot be opened"},
        {"broken.dds", ""},
        {"picture.gif", "no reader for this extension"},
        {"noextension", "no reader for this extension"},
        {"rock.dds", "BC7 blocks (DX10 header) are not supported"},
        {"sky.dds", "cube maps are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = space.run(shellQuote(c.name));
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "Couldn't open \"" + std::string(c.name) + "\"\n");
        const std::string prefix = std::string(c.name) + ": ";
        ASSERT_GT(result.err.size(), prefix.size() + 1);
        EXPECT_EQ(result.err.substr(0, prefix.size()), prefix);
        EXPECT_EQ(result.err.back(), '\n');
        if (*c.reason) {
            EXPECT_EQ(result.err, prefix + c.reason + "\n");
        }
    }
    EXPECT_EQ(filesIn(space.work), std::vector<std::string>({"broken.dds", "picture.gif", "rock.dds", "sky.dds"}));
}

TEST(ToolRun, PicturesPastTheEncodersLimitAreRefusedFromTheHeader)
{
    // Headers alone, no rows: the refusal names the sides, so nothing past
    // the header was read, and no channel file was written.
    Workspace space;
    writeAll(space.work + "/huge.png", toString(pngHeaderOnly(24000, 24000)));
    writeAll(space.work + "/larger.png", toString(pngHeaderOnly(30000, 30000)));
    const std::string externalReason = "24000 x 24000 is 576,000,000 pixels; the external compressor takes at most "
                                       "536,870,911";
    const struct {
        const char* arguments;
        const char* input;
        std::string reason;
    } cases[] = {
        {"huge.png", "huge.png", externalReason},
        {"--external-compressor -o out.dds huge.png", "huge.png", externalReason},
        {"-o out.dds larger.png", "larger.png",
         "30000 x 30000 is 900,000,000 pixels; the in-process encoder takes at most 715,827,882"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult result = space.run(c.arguments);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "Couldn't open \"" + std::string(c.input) + "\"\n");
        EXPECT_EQ(result.err, std::string(c.input) + ": " + c.reason + "\n");
        EXPECT_EQ(filesIn(space.work), std::vector<std::string>({"huge.png", "larger.png"}));
    }
}

using Names = std::vector<std::string>;

// A channel file a failed run leaves behind: as the tool wrote it
// (FORMAT_RGBA8) or compressed (FORMAT_DXT5).
struct LeftChannelFile {
    const char* name;
    PixelFormat format;
};

// A run that fails because of what stands in for texconv.exe, or of where
// the channel files go.
struct FailingRun {
    const char* what;
    std::string compressor;      // the script beside the tool; empty for none
    std::string compressedFile;  // what the script finds at ../compressed.dds, if anything
    std::string shellSetup;      // limits for the run
    std::string message;         // on standard output
    std::vector<LeftChannelFile> left;
};

void expectLeftAsStated(const std::string& work, const LeftChannelFile& file)
{
    SCOPED_TRACE(file.name);
    const bool compressed = isCompressed(file.format);
    Image channel;
    ASSERT_TRUE(channel.loadImage((work + "/" + file.name).c_str(), BGR_ORDER, compressed ? MIPS_ROOM : MIPS_NONE));
    EXPECT_EQ(channel.format, file.format);
    if (compressed) {
        EXPECT_EQ(channel.levelCount, channel.getMipLevelCount());  // the whole chain
    } else {
        EXPECT_EQ(channel.pixels[0], 0xFF);  // white colour, as written
    }
}

// Every failure ends the run with -1 and its message, removes what it can,
// and leaves an earlier output as it was.
TEST(ToolRun, FailuresAroundTheCompressorAreReportedAndCleanedUp)
{
    const std::string noCompressor;
    const std::string realCompressor = compressorScript("");
    // Compresses the X file, then removes itself: gone when the Y file's turn comes.
    const std::string goneForY = compressorScript("rm -f \"$0\"");
    const std::string copiesCompressedFile = compressorScript("cp ../compressed.dds \"$6\" && exit 0");
    // Files are limited to 512 bytes, with the signal for going past that
    // ignored: the 704-byte X file fails part-way.
    const std::string smallFiles = "trap '' XFSZ; ulimit -f 1; ";
    const std::string cannotRunX = "Couldn't run \"texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds\"\n";
    const std::string cannotRunY = "Couldn't run \"texconv.exe -f DXT5 -mf BOX -nologo TempChannelY.dds\"\n";
    const std::string cannotReadX = "Couldn't read \"TempChannelX.dds\"\n";
    const std::string cannotReadY = "Couldn't read \"TempChannelY.dds\"\n";
    const LeftChannelFile asWrittenX{"TempChannelX.dds", FORMAT_RGBA8}, compressedX{"TempChannelX.dds", FORMAT_DXT5},
        asWrittenY{"TempChannelY.dds", FORMAT_RGBA8};

    const FailingRun runs[] = {
        {"no compressor", noCompressor, "", "", cannotRunX, {asWrittenX}},
        {"a compressor gone for the Y file", goneForY, "", "", cannotRunY, {compressedX, asWrittenY}},
        {"a compressed file of level 0 alone, though the header promises the chain",
         copiesCompressedFile,
         ddsHeader({12, 12, 4, fourCCOf("DXT5"), 0}) + std::string(9 * 16, '\x11'),
         "",
         cannotReadX,
         {}},
        {"a compressed file of another size",
         copiesCompressedFile,
         ddsHeader({8, 8, 4, fourCCOf("DXT5"), 0}) + std::string(7 * 16, '\x11'),
         "",
         cannotReadX,
         {}},
        {"a compressed file of another kind of blocks",
         copiesCompressedFile,
         ddsHeader({12, 12, 4, fourCCOf("DXT1"), 0}) + std::string(15 * 8, '\x11'),
         "",
         cannotReadX,
         {}},
        {"a compressor that leaves the file as it was", "#!/bin/sh\nexit 0\n", "", "", cannotReadX, {}},
        {"a compressor that fails on the X file", "#!/bin/sh\nexit 3\n", "", "", cannotReadX, {}},
        {"a compressor killed on the Y file",
         compressorScript("case \"$6\" in *Y*) kill -9 $$;; esac"),
         "",
         "",
         cannotReadY,
         {}},
        {"a channel file that cannot be written",
         realCompressor,
         "",
         smallFiles,
         "Couldn't write \"TempChannelX.dds\"\n",
         {}},
    };
    const std::string earlierOutput = "an earlier output";
    for (const FailingRun& run : runs) {
        SCOPED_TRACE(run.what);
        Workspace space(CompressorBeside::None);
        if (run.compressor != noCompressor) space.setCompressorScript(run.compressor);
        if (!run.compressedFile.empty()) writeAll(space.dir.file("compressed.dds"), run.compressedFile);
        writeHeightMap(space.work + "/map.dds", 12, 12);
        writeAll(space.work + "/map3Dc.dds", earlierOutput);

        const RunResult result = space.run("map.dds", run.shellSetup);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, run.message);
        Names expected = {"map.dds", "map3Dc.dds"};
        for (const LeftChannelFile& file : run.left) expected.push_back(file.name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(space.work), expected);
        EXPECT_EQ(readAll(space.work + "/map3Dc.dds"), earlierOutput);
        for (const LeftChannelFile& file : run.left) expectLeftAsStated(space.work, file);
    }
}

// A compressor that fails: after "Couldn't read", standard error says how it ended.
TEST(ToolRun, AFailedCompressorIsToldByHowItEnded)
{
    const struct {
        const char* what;
        std::string compressor;
        const char* reason;
    } cases[] = {
        {"a failure status", "#!/bin/sh\nexit 3\n", "TempChannelX.dds: the compressor ended with status 3\n"},
        {"a signal on the Y file", compressorScript("case \"$6\" in *Y*) kill -9 $$;; esac"),
         "TempChannelY.dds: the compressor ended by signal 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace space(c.compressor);
        writeHeightMap(space.work + "/map.dds", 12, 12);
        const RunResult result = space.run("map.dds");
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.err, c.reason);
    }
}

TEST(ToolRun, LongNamesAreKeptWhole)
{
    Workspace space;
    std::string directory = space.work;
    for (int i = 0; i < 3; ++i) directory += "/" + std::string(200, char('a' + i)) + ".d";
    fs::create_directories(directory);
    writeHeightMap(directory + "/map.dds", 4, 4);
    const std::string input = directory.substr(space.work.size() + 1) + "/map.dds";
    ASSERT_GT(input.size(), 600u);
    const RunResult result = space.run(shellQuote(input));
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(fs::exists(directory + "/map3Dc.dds"));
}

// Level 0 of both channels, decoded from the 3Dc file, against the exact normal map.
void expectCloseToTheNormalMap(const std::string& input, const std::string& output, double minimumPsnr)
{
    Image normals;
    ASSERT_TRUE(normals.loadImage(input.c_str(), RGB_ORDER, MIPS_NONE));
    // Grey stays as it is; float colour has no 8-bit grey, and is read as the tool reads its heights.
    if (!holdsHeights(normals.format) && !normals.toGrayScale(RGB_ORDER, SHRINK_BUFFER)) {
        ASSERT_TRUE(loadImageFile(normals, input.c_str(), RGB_ORDER, MIPS_NONE, GREY_HEIGHTS));
    }
    ASSERT_TRUE(normals.toNormalMap(RGB_ORDER, DROP_HEIGHT));

    Image result;
    ASSERT_TRUE(result.loadImage(output.c_str(), RGB_ORDER, MIPS_ROOM));
    ASSERT_EQ(result.format, FORMAT_ATI2);
    ASSERT_EQ(result.width, normals.width);
    ASSERT_EQ(result.levelCount, result.getMipLevelCount());

    const ThreeDcLevel decoded = decodeThreeDcLevel(result.pixels, normals.width, normals.height);
    const double texels = double(normals.width) * normals.height;
    EXPECT_GT(psnr(squaredErrorAgainst(decoded.x, normals.pixels, 3), texels), minimumPsnr) << "X";
    EXPECT_GT(psnr(squaredErrorAgainst(decoded.y, normals.pixels + 1, 3), texels), minimumPsnr) << "Y";
}

TEST(ToolRun, WritesTheFullThreeDcChainAndNothingElse)
{
    for (const ImageFileKind& kind : writableFileKinds()) {
        const std::string& extension = kind.extensions.front();
        SCOPED_TRACE(extension);
        Workspace space;
        writeHeightMap(space.work + "/map" + extension, 64, 48);
        const RunResult result = space.run("map" + extension);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, SUCCESS_OUTPUT);
        EXPECT_EQ(filesIn(space.work), std::vector<std::string>({"map" + extension, "map3Dc.dds"}));

        const std::string file = readAll(space.work + "/map3Dc.dds");
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file.substr(84, 4), "ATI2");
        EXPECT_EQ(u32le(reinterpret_cast<const uint8_t*>(file.data()) + 28), 7u);  // 64x48 down to 1x1
        EXPECT_EQ(file.size(), 128u + 16u * (16 * 12 + 8 * 6 + 4 * 3 + 2 * 2 + 1 + 1 + 1));
        expectCloseToTheNormalMap(space.work + "/map" + extension, space.work + "/map3Dc.dds", 40.0);
    }
}

// A map of one row, one column or one pixel: its chain runs down to 1 x 1,
// and a chain of one level is written without a mip count.
TEST(ToolRun, MapsOfOneRowColumnOrPixelMakeTheirWholeChain)
{
    const struct {
        int width, height, levels, blocks;
    } cases[] = {{1, 1, 1, 1}, {7, 1, 3, 2 + 1 + 1}, {1, 5, 3, 2 + 1 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Workspace space;
        writeHeightMap(space.work + "/map.png", c.width, c.height);
        const RunResult result = space.run("map.png");
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.out, SUCCESS_OUTPUT);
        EXPECT_EQ(filesIn(space.work), std::vector<std::string>({"map.png", "map3Dc.dds"}));

        const std::string file = readAll(space.work + "/map3Dc.dds");
        ASSERT_EQ(file.size(), 128u + 16u * c.blocks);
        EXPECT_EQ(file.substr(84, 4), "ATI2");
        EXPECT_EQ(u32le(reinterpret_cast<const uint8_t*>(file.data()) + 28), c.levels > 1 ? uint32_t(c.levels) : 0u);
        expectCloseToTheNormalMap(space.work + "/map.png", space.work + "/map3Dc.dds", 40.0);
    }
}

// Whatever its pixels, an image that loads is taken as a height map: grey,
// packed and block-compressed DDS, grey with alpha in PNG and JPEG.
TEST(ToolRun, EveryImageThatLoadsBecomesANormalMap)
{
    Workspace space;
    Image source;
    writeHeightMap(space.work + "/colour.dds", 16, 12);
    ASSERT_TRUE(source.loadImage((space.work + "/colour.dds").c_str(), RGB_ORDER, MIPS_NONE));
    ASSERT_TRUE(source.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
    const std::string grey(reinterpret_cast<const char*>(source.pixels), 16 * 12);
    writeAll(space.work + "/grey.dds", ddsHeader({16, 12, 0, 0, 8, {0xff, 0, 0, 0}, 0x20000}) + grey);
    std::string packed;  // the grey as 5-6-5 words
    for (const char g : grey) {
        const unsigned v = uint8_t(g), word = (v >> 3) << 11 | (v >> 2) << 5 | (v >> 3);
        packed += {char(word & 0xff), char(word >> 8)};
    }
    writeAll(space.work + "/packed.dds", ddsHeader({16, 12, 0, 0, 16}) + packed);
    writeAll(space.work + "/blocks.dds", ddsHeader({16, 12, 0, fourCCOf("DXT5"), 0}) + std::string(12 * 16, '\x11'));
    writeAll(space.work + "/grey-alpha.png", readAll(std::string(BUMPWELD_FIXTURES) + "/png/grey-alpha.png"));
    // Two components, a grey ramp and alpha, made with libjpeg's JCS_UNKNOWN.
    writeAll(space.work + "/grey-alpha.jpg", readAll(std::string(BUMPWELD_FIXTURES) + "/jpeg/grey-alpha.jpg"));
    for (const std::string name : {"grey.dds", "packed.dds", "blocks.dds", "grey-alpha.png", "grey-alpha.jpg"}) {
        SCOPED_TRACE(name);
        const RunResult result = space.run(name);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string output = space.work + "/" + name.substr(0, name.rfind('.')) + "3Dc.dds";
        expectCloseToTheNormalMap(space.work + "/" + name, output, 40.0);
    }
}

// The DDS kinds other tools write, end to end: every one that loads makes a
// normal map (half floats among them); cube maps, volumes and arrays say why they do not.
TEST(ToolRun, DdsFilesOfOtherToolsBecomeNormalMaps)
{
    const std::string folder = std::string(BUMPWELD_FIXTURES) + "/dds-kinds";
    const std::vector<std::string> refused = {"cube-a8r8g8b8.dds", "volume-a8r8g8b8.dds", "dx10-array2-b8g8r8a8.dds"};
    int converted = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".dds") continue;
        SCOPED_TRACE(name);
        Workspace space;
        fs::copy_file(entry.path(), space.work + "/" + name);
        const RunResult result = space.run(name);
        const bool refusedKind = std::find(refused.begin(), refused.end(), name) != refused.end();
        EXPECT_EQ(result.exitCode, refusedKind ? 255 : 0) << result.out << result.err;
        if (refusedKind) {
            EXPECT_NE(result.err.find("not supported"), std::string::npos) << result.err;
            continue;
        }
        ++converted;
        expectCloseToTheNormalMap(space.work + "/" + name,
                                  space.work + "/" + name.substr(0, name.size() - 4) + "3Dc.dds", 30.0);
    }
    EXPECT_EQ(converted, 47);
}

// 16-bit grey PNG heights keep every bit: samples 257 * b make the file of
// the bytes b, and the low bytes of a gentle slope change the normal map.
TEST(ToolRun, SixteenBitGreyHeightsKeepEveryBit)
{
    Workspace space;
    const std::string png = std::string(BUMPWELD_FIXTURES) + "/png/";
    for (const char* name : {"heights-8bit.png", "heights-16bit-of-bytes.png", "heights-16bit-gentle.png"})
        fs::copy_file(png + name, space.work + "/" + name);
    Image highBytes;  // the gentle slope as an 8-bit reader sees it
    ASSERT_TRUE(highBytes.loadImage((png + "heights-16bit-gentle.png").c_str(), RGB_ORDER, MIPS_NONE));
    ASSERT_EQ(highBytes.format, FORMAT_I8);
    ASSERT_TRUE(highBytes.savePNG((space.work + "/heights-8bit-gentle.png").c_str(), RGB_ORDER));

    for (const char* name :
         {"heights-8bit.png", "heights-16bit-of-bytes.png", "heights-16bit-gentle.png", "heights-8bit-gentle.png"}) {
        const RunResult result = space.run(name);
        EXPECT_EQ(result.exitCode, 0) << name << result.err;
    }
    const auto output = [&](const std::string& stem) { return readAll(space.work + "/" + stem + "3Dc.dds"); };
    EXPECT_EQ(output("heights-16bit-of-bytes"), output("heights-8bit"));
    EXPECT_TRUE(output("heights-16bit-gentle") != output("heights-8bit-gentle")) << "the low bytes made no difference";
}

// The output on its own terms: a 3Dc header for the whole chain, the blocks
// that chain takes, and every texel of level 0 within a block's
// quantisation of the normal map's X and Y. Heights rise steadily along X
// and ever faster along Y, so X and Y differ everywhere but at the wrapped
// edges; a swapped half, a misplaced block or a wrong level shows.
TEST(ToolRun, EachTexelDecodesToItsNormalWithTheYHalfFirst)
{
    const int w = 18, h = 10;  // partial blocks at the right and bottom edges
    Workspace space;
    std::vector<unsigned char> heights;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) heights.push_back((unsigned char)(8 * x + y * y));
    Image map;
    ASSERT_TRUE(imageFromBytes(map, w, h, FORMAT_I8, heights));
    ASSERT_TRUE(map.savePNG((space.work + "/map.png").c_str(), RGB_ORDER));
    ASSERT_EQ(space.run("map.png").exitCode, 0);

    const std::string file = readAll(space.work + "/map3Dc.dds");
    // 18x10, 9x5, 4x2, 2x1 and 1x1: 15, 6, 1, 1 and 1 blocks of 16 bytes.
    ASSERT_EQ(file.size(), 128u + 16u * 24);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(file.substr(0, 4), "DDS ");
    EXPECT_EQ(u32le(bytes + 12), uint32_t(h));
    EXPECT_EQ(u32le(bytes + 16), uint32_t(w));
    EXPECT_EQ(u32le(bytes + 28), 5u);
    EXPECT_EQ(file.substr(84, 4), "ATI2");

    Image normals;
    ASSERT_TRUE(imageFromBytes(normals, w, h, FORMAT_I8, heights));
    ASSERT_TRUE(normals.toNormalMap(RGB_ORDER, DROP_HEIGHT));
    const ThreeDcLevel decoded = decodeThreeDcLevel(bytes + 128, w, h);
    const std::vector<double>* channels[2] = {&decoded.x, &decoded.y};
    for (int c = 0; c < 2; ++c)
        for (int by = 0; by < (h + 3) / 4; ++by)
            for (int bx = 0; bx < (w + 3) / 4; ++bx) {
                // One step between the eight levels an encoder can spread over
                // the block's values, and a unit for rounding.
                int lowest = 255, highest = 0;
                for (int y = by * 4; y < std::min(h, by * 4 + 4); ++y)
                    for (int x = bx * 4; x < std::min(w, bx * 4 + 4); ++x) {
                        lowest = std::min<int>(lowest, normals.pixels[(y * w + x) * 3 + c]);
                        highest = std::max<int>(highest, normals.pixels[(y * w + x) * 3 + c]);
                    }
                const double tolerance = (highest - lowest) / 7.0 + 1;
                for (int y = by * 4; y < std::min(h, by * 4 + 4); ++y)
                    for (int x = bx * 4; x < std::min(w, bx * 4 + 4); ++x)
                        EXPECT_NEAR((*channels[c])[size_t(y) * w + x], normals.pixels[(y * w + x) * 3 + c], tolerance)
                            << (c ? "Y" : "X") << " at " << x << ", " << y;
            }
}

}  // namespace
