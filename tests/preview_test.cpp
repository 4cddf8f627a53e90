// bumpweld-preview: the decode of each channel order and level, the lit
// picture in either Y direction, what each kind of file says about its
// order, the command line, and (where a shell runs the programs) files
// made by bumpweld itself seen end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "image/FileKinds.h"
#include "image/Image.h"
#include "preview/LitShading.h"
#include "preview/NormalMapFile.h"
#include "preview/PreviewOptions.h"
#include "preview/ThreeDcDecoder.h"
#include "tests/DdsBytes.h"
#include "tests/TempDir.h"
#include "testsupport/ImageFromBytes.h"
#ifdef PREVIEW_BIN
#include "tests/ProcessRunner.h"
#endif

namespace {

using Bytes = std::vector<unsigned char>;

// Copies width * height * channels bytes from the start of the image, so of an image with a mip
// chain only level 0 comes back. The cast to size_t comes first so that the product is not formed
// in int. The image must hold pixels, since a null pointer would be dereferenced here.
Bytes pixelsOf(const Image& image)
{
    return Bytes(image.pixels, image.pixels + size_t(image.width) * image.height * getChannels(image.format));
}

// No order or level is passed to the decoder here, so this also fixes the defaults: Y from the
// first eight bytes of a block, X from the second, and level 0.
TEST(ThreeDcPreview, XFromTheSecondHalfYFromTheFirstZRebuilt)
{
    // 5x3: two blocks across, one down; the second block is cut to one column.
    std::vector<unsigned char> blocks(32, 0);
    // A half is two end values followed by sixteen 3-bit indices, lowest bits first. Index 0 picks
    // the first end value, so zero index bytes make the half flat.
    const unsigned char flatY[8] = {127, 127, 0, 0, 0, 0, 0, 0};  // every texel 127
    const unsigned char steepX[8] = {255, 0, 0, 0, 0, 0, 0, 0};   // every texel 255
    // The first end value is above the second, which selects the ramp of eight values. Byte 2
    // gives texel 0 the index 2: (6 * 200 + 100) / 7 = 185.7, rounded to 186.
    const unsigned char rampX[8] = {200, 100, 2, 0, 0, 0, 0, 0};  // texel 0: (6*200+100)/7, rest 200
    std::copy(flatY, flatY + 8, blocks.begin());
    std::copy(steepX, steepX + 8, blocks.begin() + 8);
    std::copy(flatY, flatY + 8, blocks.begin() + 16);
    std::copy(rampX, rampX + 8, blocks.begin() + 24);
    Image threeDc;
    imageFromBytes(threeDc, 5, 3, FORMAT_ATI2, blocks);

    Image normals;
    ASSERT_TRUE(decodeThreeDc(threeDc, normals));
    EXPECT_EQ(normals.format, FORMAT_RGB8);
    EXPECT_EQ(normals.width, 5);
    EXPECT_EQ(normals.height, 3);
    const unsigned char* p = normals.pixels;
    // X is 255 / 127.5 - 1 = 1, and Y is just off zero, so X squared plus Y squared passes 1. The
    // rebuilt Z must be held at 0, stored as 128, instead of taking the root of a negative number.
    EXPECT_EQ(std::vector<unsigned char>(p, p + 3), std::vector<unsigned char>({255, 127, 128}));  // x = 1: z = 0
    // Byte 12 is pixel 4, the last of the first row and texel 0 of the second block. X is 186 /
    // 127.5 - 1 = 0.459, Z is sqrt(1 - 0.211) = 0.889, stored as 241.
    EXPECT_EQ(std::vector<unsigned char>(p + 12, p + 15), std::vector<unsigned char>({186, 127, 241}));
    // Byte 27 is pixel 9, the last of the second row, because rows are 5 pixels wide with no
    // padding. Its index is 0, so X is 200, or 0.569, and Z is 0.823, stored as 232.
    EXPECT_EQ(std::vector<unsigned char>(p + 27, p + 30), std::vector<unsigned char>({200, 127, 232}));

    // A DXT5 block also covers 4x4 texels in 16 bytes, so the size gives nothing away and the
    // format has to be what is refused.
    Image notThreeDc;
    imageFromBytes(notThreeDc, 4, 4, FORMAT_DXT5, std::vector<unsigned char>(16, 0));
    EXPECT_FALSE(decodeThreeDc(notThreeDc, normals));
}

// One 4x4 block whose halves differ texel by texel, so a swap shows.
Bytes rampedBlock(unsigned char firstLow, unsigned char secondLow)
{
    // Bytes not set below stay zero, so the later texels take index 0, the first end value of
    // their half. Both low values must stay under 250 and 240, or the half would switch to the
    // shorter ramp with fixed 0 and 255.
    Bytes block(16, 0);
    // Read from the low bit, 0x88 0x46 gives texels 0 to 4 the indices 0, 1, 2, 3, 4. Texel 0 is
    // therefore 250 and texel 1 is firstLow.
    block[0] = 250, block[1] = firstLow, block[2] = 0x88, block[3] = 0x46;  // indices 0, 1, 2, ... mixed
    // Here 0x1a 0xc3 starts with the indices 2, 3, 4, 1, 4. With secondLow at 80, texel 0 is (6 *
    // 240 + 80) / 7 = 217, well apart from the 250 of the first half.
    block[8] = 240, block[9] = secondLow, block[10] = 0x1a, block[11] = 0xc3;
    return block;
}

TEST(ThreeDcPreview, XFirstFilesAndLevelsBeyondTheFirst)
{
    // 8x4 with its chain: level 0 two blocks, level 1 (4x2) one, level 2 (2x1) one, level 3 (1x1) one.
    Bytes chain;
    // Two blocks for level 0 and one for each of the three smaller levels make five, 80 bytes in
    // all. A level smaller than 4x4 still takes a whole block.
    for (int block = 0; block < 5; ++block) {
        // The low end values move with the block number: 10, 30, 50, 70, 90 in the first half and
        // 60, 70, 80, 90, 100 in the second.
        const Bytes b =
            rampedBlock(static_cast<unsigned char>(10 + 20 * block), static_cast<unsigned char>(60 + 10 * block));
        chain.insert(chain.end(), b.begin(), b.end());
    }
    Image blocks;
    ASSERT_TRUE(imageFromBytes(blocks, 8, 4, FORMAT_ATI2, chain, WITH_MIP_LEVELS));

    Image yFirst, xFirst;
    ASSERT_TRUE(decodeThreeDc(blocks, yFirst, BlockOrder::Y_FIRST, 1));
    ASSERT_TRUE(decodeThreeDc(blocks, xFirst, BlockOrder::X_FIRST, 1));
    // These are ASSERTs because the loop below indexes eight pixels, which a smaller picture would
    // not hold.
    ASSERT_EQ(xFirst.width, 4);
    ASSERT_EQ(xFirst.height, 2);
    // Level 1 is the third block; its first half decodes to 250 at texel 0.
    EXPECT_EQ(xFirst.pixels[0], 250);
    // With Y first the same 250 lands in green, the second byte of the pixel.
    EXPECT_EQ(yFirst.pixels[1], 250);
    // Swapping the order trades red and green in all 4 * 2 pixels. Blue stays equal because Z
    // comes from X squared plus Y squared, which does not care which is which.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(xFirst.pixels[3 * i], yFirst.pixels[3 * i + 1]);
        EXPECT_EQ(xFirst.pixels[3 * i + 1], yFirst.pixels[3 * i]);
        EXPECT_EQ(xFirst.pixels[3 * i + 2], yFirst.pixels[3 * i + 2]);
    }
    // The loop above would also pass if the two halves held equal values; this shows that the
    // order made a difference.
    EXPECT_NE(pixelsOf(xFirst), pixelsOf(yFirst));

    Image last;
    // Level 3 is the last of the chain, a single pixel cut out of a whole 4x4 block.
    EXPECT_TRUE(decodeThreeDc(blocks, last, BlockOrder::Y_FIRST, 3));
    EXPECT_EQ(last.width * last.height, 1);
}

// Each refusal has to leave the output image without pixels, so a caller cannot mistake a
// half-made picture for a result.
TEST(ThreeDcPreview, RefusesWhatItCannotShowBeforeReadingABlock)
{
    Image blocks;
    // 32 bytes are just the two blocks of level 0, so this image has no level 1 to offer.
    ASSERT_TRUE(imageFromBytes(blocks, 8, 4, FORMAT_ATI2, Bytes(32, 0)));
    Image dxt5;
    ASSERT_TRUE(imageFromBytes(dxt5, 4, 4, FORMAT_DXT5, Bytes(16, 0)));
    // Sides whose picture would pass 2^31 bytes, over one block that is never read.
    Bytes oneBlock(16, 0);
    // At 3 bytes a pixel the picture would take 30000 * 30000 * 3 = 2,700,000,000 bytes, past 2^31
    // = 2,147,483,648. The blocks alone would be 7500 * 7500 * 16 bytes, yet only 16 stand behind
    // the pointer, so the size check must come before any block is read.
    Image huge;
    // The vector keeps ownership of the bytes. It is declared before the image so that it outlives
    // it.
    huge.adoptPixels(oneBlock.data(), 30000, 30000, FORMAT_ATI2, BORROWS_PIXELS, LEVEL_ZERO_ONLY);
    // The table refers to the images above instead of copying them, so they must stay alive until
    // the loop is done.
    const struct {
        const Image& blocks;
        int level;
        const char* reason;
    } cases[] = {
        {blocks, 1, "no level 1"},
        {blocks, -1, "no level -1"},
        {dxt5, 0, "not 3Dc blocks"},
        {huge, 0, "30000 x 30000 is too large for a picture of 3 bytes a pixel"},
    };
    for (const auto& c : cases) {
        Image normals;
        const Status status = decodeThreeDc(c.blocks, normals, BlockOrder::Y_FIRST, c.level);
        EXPECT_EQ(status.kind(), StatusKind::REFUSED) << c.reason;
        EXPECT_EQ(status.message(), c.reason);
        EXPECT_EQ(normals.pixels, nullptr);
    }
}

// The grey of one decoded normal (X and Y bytes) under the light.
int litGrey(unsigned char x, unsigned char y, YDirection direction)
{
    // Blue is 0 in the pixel made here, yet flat ground is expected to come out at 186. The
    // shading therefore has to rebuild Z from X and Y and cannot rely on the third byte.
    Image normals, grey;
    const Bytes rgb = {x, y, 0};
    imageFromBytes(normals, 1, 1, FORMAT_RGB8, rgb);
    EXPECT_TRUE(shadeFromUpperLeft(normals, direction, grey));
    EXPECT_EQ(grey.format, FORMAT_I8);
    return grey.pixels[0];
}

// Both directions are checked against one another by mirroring Y around 127. The list of Y values
// stops at 254 because 254 - 255 would wrap round to 255 as a byte and no longer be a mirror
// image.
TEST(LitPreview, LightFromTheUpperLeftWhicheverWayYPoints)
{
    // Flat ground: N . L = 1.5 / |(-1, -1, 1.5)|.
    EXPECT_EQ(litGrey(127, 127, YDirection::DOWN), 186);
    // 254 - 127 is 127 again, so flat ground has the same bytes in both directions and must get
    // the same grey: 1.5 / 2.06 = 0.728 of 255, about 186.
    EXPECT_EQ(litGrey(127, 127, YDirection::UP), 186);
    // Facing the light (upper left, Y below 128 with +Y down) is brighter;
    // facing away is darker, and lying flat away from it is black.
    EXPECT_GT(litGrey(80, 80, YDirection::DOWN), litGrey(127, 127, YDirection::DOWN) + 30);
    // With 127 as zero, 175 is about 0.38 on both axes, so the light gives (-0.76 + 1.5 * 0.85) /
    // 2.06 = 0.25, near 63. The value 80 goes the other way, to about 0.98.
    EXPECT_LT(litGrey(175, 175, YDirection::DOWN), litGrey(127, 127, YDirection::DOWN) - 30);
    // The product with the light is negative here and must be cut off at 0; converted to a byte
    // without that, it could turn up as a bright grey.
    EXPECT_EQ(litGrey(255, 255, YDirection::DOWN), 0);
    // Light from the left and from the top in equal measure.
    EXPECT_EQ(litGrey(80, 127, YDirection::DOWN), litGrey(127, 80, YDirection::DOWN));
    // With +Y up the same surface stores the opposite Y (254 - Y, as bumpweld
    // rounds down), and looks the same.
    for (const unsigned char x : {0, 60, 127, 200, 255})
        for (const unsigned char y : {0, 30, 100, 127, 181, 254})
            EXPECT_EQ(litGrey(x, y, YDirection::DOWN), litGrey(x, (unsigned char)(254 - y), YDirection::UP))
                << int(x) << ", " << int(y);
}

// Returns a temporary string. The callers use c_str() inside the same expression, which is as long
// as that pointer stays valid.
std::string fixture(const std::string& name) { return std::string(BUMPWELD_FIXTURES) + "/dds-kinds/" + name; }

TEST(NormalMapFileOrder, FilesByOtherWritersShowTheirRedAsX)
{
    // Each made from source.png: red in BC5's first half.
    Image source;
    ASSERT_TRUE(source.loadImage(fixture("source.png").c_str()));
    // The source may have another channel count than the decoded normals, so the red of pixel i is
    // at channels * i in one and 3 * i in the other.
    const int channels = getChannels(source.format);
    const struct {
        const char* file;
        BlockOrder stated;
    } cases[] = {
        {"ati2-a2xy.dds", BlockOrder::X_FIRST},       // NVIDIA Texture Tools
        {"dx10-bc5-unorm.dds", BlockOrder::X_FIRST},  // GIMP, DX10 header
        {"ati2.dds", BlockOrder::Y_FIRST},            // GIMP: plain ATI2, red first all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        NormalMapFile file;
        ASSERT_TRUE(readNormalMapFile(fixture(c.file).c_str(), file));
        // This is what the header states, which need not match the blocks: ati2.dds reads as Y
        // first although its first half holds red.
        EXPECT_EQ(file.halves, c.stated);
        // yDirection stays empty because nothing in these DDS files tells which way +Y points.
        EXPECT_FALSE(file.yDirection);
        Image normals;
        // The order is given outright and not taken from file.halves, because plain ATI2 would
        // otherwise be decoded with X and Y swapped.
        ASSERT_TRUE(decodeThreeDc(file.blocks, normals, BlockOrder::X_FIRST));
        // The loop below indexes the source by the pixel count of the normals, so a mismatch must
        // stop the test before it reads past the end.
        ASSERT_EQ(normals.width * normals.height, source.width * source.height);
        // Block compression loses detail, so red may be up to 8 steps away from the source.
        for (int i = 0; i < normals.width * normals.height; ++i)
            EXPECT_NEAR(normals.pixels[3 * i], source.pixels[channels * i], 8) << "pixel " << i;
    }
}

// DXGI format numbers are not negative, so -1 cannot be confused with a real one.
constexpr int NO_DX10_HEADER = -1;
// An 8x4 picture halves to 4x2, 2x1 and 1x1, four levels with the first. A mip count of 0 in the
// header is the other case under test: level 0 alone.
constexpr uint32_t WHOLE_CHAIN = 4, LEVEL_ZERO_ALONE = 0;

// An 8x4 3Dc file, its level 0 two blocks and its chain four levels; the
// header's FourCC, bit count and DX10 format as given.
std::string threeDcFile(uint32_t fourCC, uint32_t bitCount, int dxgi = NO_DX10_HEADER, uint32_t mipCount = WHOLE_CHAIN)
{
    DdsHeader h;
    h.width = 8;
    h.height = 4;
    h.mipCount = mipCount;
    // This is the DDS flag saying that the FourCC field is in use.
    h.pixelFlags = 0x4;
    h.fourCC = fourCC;
    // For ATI2 the bit count field can carry a second FourCC, such as A2XY, so it is taken as a
    // plain 32-bit value.
    h.bitCount = bitCount;
    std::string file = ddsHeader(h);
    // The DX10 extension is five 32-bit fields between the header and the blocks: format,
    // dimension, flags, array size and more flags.
    if (dxgi != NO_DX10_HEADER) {
        std::string extension(20, '\0');
        auto* p = reinterpret_cast<uint8_t*>(extension.data());
        putU32le(p, uint32_t(dxgi));
        putU32le(p + 4, 3);  // a 2D texture
        // The array size is 1, a single texture. The flag fields on either side stay zero.
        putU32le(p + 12, 1);
        file += extension;
    }
    // The five blocks are written whatever mipCount says, so a file with the count 0 has bytes
    // left over after level 0. Without the extension the file is 128 + 80 = 208 bytes.
    for (int block = 0; block < 5; ++block) {
        const Bytes b =
            rampedBlock(static_cast<unsigned char>(10 + 20 * block), static_cast<unsigned char>(60 + 10 * block));
        file.append(b.begin(), b.end());
    }
    return file;
}

// The cut file keeps 20 of the 32 bytes of level 0. The case named map.png holds valid DDS bytes,
// so its refusal shows that the extension is judged before the content, while map.DDS shows that
// letter case does not matter.
TEST(NormalMapFileOrder, EachHeaderSaysItsOrderOrIsRefusedWithItsReason)
{
    TempDir dir;
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
        LoadFailure failure;
        BlockOrder halves;
        std::string reason;
    } cases[] = {
        {"plain ATI2", threeDcFile(fourCCOf("ATI2"), 16), "map.dds", LoadFailure::NONE, BlockOrder::Y_FIRST, ""},
        {"ATI2 tagged A2XY", threeDcFile(fourCCOf("ATI2"), fourCCOf("A2XY")), "map.dds", LoadFailure::NONE,
         BlockOrder::X_FIRST, ""},
        {"BC5U", threeDcFile(fourCCOf("BC5U"), 0), "map.DDS", LoadFailure::NONE, BlockOrder::X_FIRST, ""},
        {"DX10 BC5 UNORM", threeDcFile(fourCCOf("DX10"), 0, 83), "map.dds", LoadFailure::NONE, BlockOrder::X_FIRST, ""},
        {"DX10 BC5 TYPELESS", threeDcFile(fourCCOf("DX10"), 0, 82), "map.dds", LoadFailure::NONE, BlockOrder::X_FIRST,
         ""},
        {"DXT5", threeDcFile(fourCCOf("DXT5"), 0), "map.dds", LoadFailure::UNSUPPORTED, BlockOrder::Y_FIRST,
         "not a 3Dc file: the DDS header names another pixel format"},
        {"signed BC5", threeDcFile(fourCCOf("BC5S"), 0), "map.dds", LoadFailure::UNSUPPORTED, BlockOrder::Y_FIRST,
         "not a 3Dc file: the DDS header names another pixel format"},
        {"DX10 BC7", threeDcFile(fourCCOf("DX10"), 0, 98), "map.dds", LoadFailure::UNSUPPORTED, BlockOrder::Y_FIRST,
         "BC7 blocks (DX10 header) are not supported"},
        {"cut short", threeDcFile(fourCCOf("ATI2"), 16).substr(0, 128 + 20), "map.dds", LoadFailure::DAMAGED,
         BlockOrder::Y_FIRST, "the file ends inside the first level"},
        {"not DDS", "\x89PNG", "map.dds", LoadFailure::DAMAGED, BlockOrder::Y_FIRST, "not a DDS file (no DDS magic)"},
        {"another container", threeDcFile(fourCCOf("ATI2"), 16), "map.png", LoadFailure::UNSUPPORTED,
         BlockOrder::Y_FIRST, "not a 3Dc file: the preview reads .dds, .ktx2 files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Most cases share one name, so each write replaces the file of the case before.
        const std::string path = dir.file(c.name);
        writeAll(path, c.bytes);
        NormalMapFile file;
        // The opposite, so that the header has to set it.
        file.halves = c.halves == BlockOrder::X_FIRST ? BlockOrder::Y_FIRST : BlockOrder::X_FIRST;
        const LoadResult result = readNormalMapFile(path.c_str(), file);
        EXPECT_EQ(result.failure(), c.failure);
        EXPECT_EQ(result.reason(), c.reason);
        // For a refused file the halves column means nothing; what counts is that no blocks were
        // handed out.
        if (!result) {
            EXPECT_EQ(file.blocks.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(file.halves, c.halves);
        EXPECT_EQ(file.blocks.levelCount, 4);
        EXPECT_EQ(file.blocks.format, FORMAT_ATI2);
        // The blocks as they stand, whatever the header: level 0's first byte.
        EXPECT_EQ(file.blocks.pixels[0], 250);
    }
    NormalMapFile file;
    // A missing file and a folder with a fitting extension are told apart from damaged content by
    // failure kinds of their own.
    EXPECT_EQ(readNormalMapFile(dir.file("missing.dds").c_str(), file).failure(), LoadFailure::NOT_FOUND);
    std::filesystem::create_directory(dir.file("folder.dds"));
    EXPECT_EQ(readNormalMapFile(dir.file("folder.dds").c_str(), file).failure(), LoadFailure::NOT_REGULAR_FILE);
}

// The arguments start after the program name. The check is an EXPECT because a fatal ASSERT cannot
// be used in a function that returns a value; after a refusal the options come back as the parser
// left them.
PreviewOptions parsed(const std::vector<const char*>& arguments, std::string& error)
{
    PreviewOptions options;
    error.clear();
    const bool accepted = parsePreviewOptions(int(arguments.size()), arguments.data(), options, error);
    EXPECT_TRUE(accepted) << error;
    return options;
}

TEST(PreviewCommandLine, OptionsBeforeTheTwoNames)
{
    std::string error;
    PreviewOptions o = parsed({"in.dds", "out.png"}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.input, "in.dds");
    EXPECT_EQ(o.output, "out.png");
    EXPECT_EQ(o.picture, PreviewPicture::NORMALS);
    // Both orders are optional values. Empty means that the user said nothing, which differs from
    // choosing the default and leaves room for what the file states.
    EXPECT_FALSE(o.halves);
    EXPECT_FALSE(o.yDirection);
    EXPECT_EQ(o.level, 0);

    o = parsed({"--lit", "--x-first", "--y-up", "--level", "3", "in.dds", "out.png"}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.picture, PreviewPicture::LIT);
    EXPECT_EQ(o.halves, BlockOrder::X_FIRST);
    EXPECT_EQ(o.yDirection, YDirection::UP);
    EXPECT_EQ(o.level, 3);

    // Repeating an option is accepted; only opposites clash. 31 is the highest level taken, and
    // the bare -- ends the options so that names may begin with a dash.
    o = parsed({"--y-first", "--y-down", "--y-down", "--level=31", "--", "-in.dds", "-out.png"}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(o.halves, BlockOrder::Y_FIRST);
    EXPECT_EQ(o.yDirection, YDirection::DOWN);
    EXPECT_EQ(o.level, 31);
    EXPECT_EQ(o.input, "-in.dds");
    EXPECT_EQ(o.output, "-out.png");

    // The -- also works between the two names, where a dash would otherwise be refused as an
    // option out of place.
    o = parsed({"in.dds", "--", "-out.png"}, error);
    EXPECT_EQ(o.output, "-out.png");
    // Asking for help lifts the demand for file names: none is given here, and only one on the
    // next line.
    EXPECT_TRUE(parsed({"-h"}, error).showHelp);
    EXPECT_TRUE(parsed({"--lit", "--help", "in.dds"}, error).showHelp);

    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } refusals[] = {
        {{}, "no input file given"},
        {{"--lit", "in.dds"}, "no output picture given"},
        {{"in.dds", "out.png", "more.png"}, "one input and one output are taken; \"more.png\" is a third file name"},
        {{"in.dds", "out.png", "--lit"}, "options go before the file names: \"--lit\""},
        {{"--bogus", "in.dds", "out.png"}, "unknown option \"--bogus\""},
        {{"-x", "in.dds", "out.png"}, "unknown option \"-x\""},
        {{"--lit=yes", "in.dds", "out.png"}, "--lit takes no value"},
        {{"--x-first", "--y-first", "in.dds", "out.png"}, "--x-first and --y-first cannot be used together"},
        {{"--y-up", "--y-down", "in.dds", "out.png"}, "--y-up and --y-down cannot be used together"},
        {{"--level"}, "--level needs a value"},
        {{"--level", "32", "in.dds", "out.png"}, "--level needs a level number from 0 to 31"},
        {{"--level=-1", "in.dds", "out.png"}, "--level needs a level number from 0 to 31"},
        {{"--level=", "in.dds", "out.png"}, "--level needs a level number from 0 to 31"},
        {{"--level", "1x", "in.dds", "out.png"}, "--level needs a level number from 0 to 31"},
    };
    for (const auto& c : refusals) {
        PreviewOptions options;
        std::string why;
        // With no arguments at all, data() may be null, so the parser must go by the count before
        // it reads anything.
        EXPECT_FALSE(parsePreviewOptions(int(c.arguments.size()), c.arguments.data(), options, why)) << c.error;
        EXPECT_EQ(why, c.error);
    }
}

#ifdef PREVIEW_BIN
// Files made by bumpweld itself, seen through the program.

const std::string TOOL = BUMPWELD_BIN, PREVIEW = PREVIEW_BIN;

// 24 x 20 heights: a round hill off centre, its top at column 9, row 8.
constexpr int HILL_WIDTH = 24, HILL_HEIGHT = 20, HILL_LEVELS = 5, HILL_X = 9, HILL_Y = 8, HILL_RADIUS = 7;

// The hill spans rows 1 to 15 and columns 2 to 16, inside the 24 x 20 picture, so the corners are
// flat ground at height 30.
void writeHill(const std::string& path)
{
    const double halfPi = std::acos(0.0);
    Bytes heights;
    for (int y = 0; y < HILL_HEIGHT; ++y)
        for (int x = 0; x < HILL_WIDTH; ++x) {
            // Distance from the top in units of the radius: 0 at the summit, 1 at the foot. Beyond
            // that the rise has to be forced to 0, as the cosine would go negative and its square
            // would climb again.
            const double r = std::hypot(x - HILL_X, y - HILL_Y) / HILL_RADIUS;
            const double rise = r < 1 ? std::cos(r * halfPi) : 0.0;
            // Squaring the cosine levels the slope out at both the summit and the foot. The top is
            // 30 + 170 = 200, and halfway down cos(45 degrees) squared is 0.5, giving 115.
            heights.push_back(static_cast<unsigned char>(30 + std::lround(170 * rise * rise)));
        }
    Image image;
    ASSERT_TRUE(imageFromBytes(image, HILL_WIDTH, HILL_HEIGHT, FORMAT_I8, heights));
    ASSERT_TRUE(image.saveImage(path.c_str()));
}

struct PreviewWorkspace {
    TempDir dir;
    // The directory member is built before this body runs. A failed ASSERT inside writeHill leaves
    // only writeHill, so the test goes on and fails at its first conversion.
    PreviewWorkspace() { writeHill(dir.file("hill.png")); }

    RunResult run(const std::string& program, const std::string& arguments) const
    {
        // The program path is quoted but the arguments are not, so the shell splits them into
        // words. File names in them are relative to the temporary directory.
        return runIn(dir.path(), shellQuote(program) + " " + arguments);
    }
    // Runs bumpweld-preview, expecting success.
    void preview(const std::string& arguments) const
    {
        const RunResult result = run(PREVIEW, arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments;
        // Success is silent: anything printed on either stream counts as a failure.
        EXPECT_EQ(result.out + result.err, "") << arguments;
    }
    void convert(const std::string& arguments) const
    {
        const RunResult result = run(TOOL, "--quiet " + arguments);
        // A failed ASSERT returns from this helper and not from the test that called it.
        ASSERT_EQ(result.exitCode, 0) << arguments << ": " << result.err;
    }
    Bytes picture(const std::string& name) const
    {
        Image image;
        EXPECT_TRUE(image.loadImage(dir.file(name).c_str())) << name;
        // A picture that did not load comes back empty, so callers check the size before they
        // index it.
        return image.pixels ? pixelsOf(image) : Bytes();
    }
};

// The same file with its header saying X first another way.
std::string restated(std::string file, const std::string& how)
{
    // The string is taken by value, so the caller's bytes stay as they are. Offsets count from the
    // start of the file, with the 4-byte magic included: the FourCC is at 84 and the bit count at
    // 88.
    auto* header = reinterpret_cast<uint8_t*>(file.data());
    if (how == "A2XY") putU32le(header + 88, fourCCOf("A2XY"));
    if (how == "BC5U") putU32le(header + 84, fourCCOf("BC5U"));
    if (how == "DX10 83" || how == "DX10 82") {
        putU32le(header + 84, fourCCOf("DX10"));
        std::string extension(20, '\0');
        auto* p = reinterpret_cast<uint8_t*>(extension.data());
        putU32le(p, how == "DX10 83" ? 83 : 82);
        putU32le(p + 4, 3);  // a 2D texture
        putU32le(p + 12, 1);
        // The extension goes right after the 128-byte header and pushes the blocks back. This
        // comes last because inserting may move the string's storage and leave the header pointer
        // dangling.
        file.insert(128, extension);
    }
    return file;
}

TEST(PreviewOfToolFiles, EveryChannelOrderShowsTheSamePicture)
{
    PreviewWorkspace space;
    space.convert("-o yfirst.dds hill.png");
    space.convert("--x-first -o xfirst.dds hill.png");
    space.preview("yfirst.dds yfirst.png");
    const Bytes reference = space.picture("yfirst.png");
    // Three bytes a pixel, 1440 in all. The loop below relies on this size being a multiple of
    // three.
    ASSERT_EQ(reference.size(), size_t(HILL_WIDTH * HILL_HEIGHT * 3));

    // The two files hold the same halves in opposite places, so with the right order the pictures
    // must match byte for byte.
    space.preview("--x-first xfirst.dds xfirst.png");
    EXPECT_EQ(space.picture("xfirst.png"), reference);
    // Plain ATI2 says nothing, so without the option X and Y trade places.
    space.preview("xfirst.dds swapped.png");
    const Bytes swapped = space.picture("swapped.png");
    ASSERT_EQ(swapped.size(), reference.size());
    EXPECT_NE(swapped, reference);
    for (size_t i = 0; i < reference.size(); i += 3) {
        EXPECT_EQ(swapped[i], reference[i + 1]);
        EXPECT_EQ(swapped[i + 1], reference[i]);
    }

    // KTX2's BC5 is X first, whatever the tool was told.
    space.convert("-o default.ktx2 hill.png");
    space.preview("default.ktx2 ktx2.png");
    EXPECT_EQ(space.picture("ktx2.png"), reference);

    for (const char* how : {"A2XY", "BC5U", "DX10 83", "DX10 82"}) {
        SCOPED_TRACE(how);
        // The blocks come from the X-first file unchanged and only the header differs, so a
        // matching picture means that the header alone supplied the order.
        writeAll(space.dir.file("stated.dds"), restated(readAll(space.dir.file("xfirst.dds")), how));
        space.preview("stated.dds stated.png");
        EXPECT_EQ(space.picture("stated.png"), reference);
        // The option stands over what the file says.
        space.preview("--y-first stated.dds overridden.png");
        EXPECT_EQ(space.picture("overridden.png"), swapped);
    }
}

// Mean grey of the pixels `step` pixels from the hill's top, for steps 2 to 4.
double flank(const Bytes& grey, int stepX, int stepY)
{
    double sum = 0;
    for (int d = 2; d <= 4; ++d) sum += grey[size_t((HILL_Y + d * stepY) * HILL_WIDTH + HILL_X + d * stepX)];
    return sum / 3;
}

TEST(PreviewOfToolFiles, AHillIsLitOnItsUpperLeftFlankWhicheverWayYPoints)
{
    PreviewWorkspace space;
    space.convert("-o down.dds hill.png");
    space.convert("--flip-y -o up.dds hill.png");
    space.convert("--x-first --flip-y -o opengl.dds hill.png");
    space.convert("--flip-y -o up.ktx2 hill.png");
    space.preview("--lit down.dds down.png");
    // A DDS file does not record its Y direction, so the two flipped DDS files need --y-up to be
    // read properly.
    space.preview("--lit --y-up up.dds up.png");
    space.preview("--lit --x-first --y-up opengl.dds opengl.png");
    // A KTX2 file says where its +Y points, over what the option says.
    space.preview("--lit --y-down up.ktx2 ktx2.png");
    const Bytes down = space.picture("down.png");
    // One byte a pixel: the lit picture is saved as grey, which flank() depends on.
    ASSERT_EQ(down.size(), size_t(HILL_WIDTH * HILL_HEIGHT));

    // Pixel 0 is a corner outside the hill and serves as the level for flat ground.
    const double upperLeft = flank(down, -1, -1), lowerRight = flank(down, 1, 1), flat = down[0];
    EXPECT_NEAR(flat, 186, 1);
    EXPECT_GT(upperLeft, flat + 30);
    EXPECT_LT(lowerRight, flat - 60);
    EXPECT_GT(flank(down, 0, -1), flank(down, 0, 1) + 60);  // the top flank faces the light, the bottom away
    EXPECT_GT(flank(down, -1, 0), flank(down, 1, 0) + 60);

    // Both conventions give the one picture, within block rounding.
    for (const char* name : {"up.png", "opengl.png", "ktx2.png"}) {
        SCOPED_TRACE(name);
        const Bytes other = space.picture(name);
        ASSERT_EQ(other.size(), down.size());
        // Keeps the largest difference over the whole picture, so a failure reports one number
        // instead of one line for each pixel.
        int worst = 0;
        for (size_t i = 0; i < down.size(); ++i) worst = std::max(worst, std::abs(int(other[i]) - int(down[i])));
        EXPECT_LE(worst, 1);
    }
    // Read the wrong way up, the hill's top and bottom flanks trade their light.
    space.preview("--lit up.dds wrong.png");
    const Bytes wrong = space.picture("wrong.png");
    // This is the reverse of the comparison for down.png: without --y-up the Y of up.dds is taken
    // as pointing down, and the bottom flank appears to face the light.
    EXPECT_LT(flank(wrong, 0, -1), flank(wrong, 0, 1) - 60);
}

// Every picture is written beside its name and renamed over it: an old
// picture stays whole until the new one is, and a name that would lose
// something else (the input, a device, a read-only file) is refused.
TEST(PreviewOfToolFiles, EveryKindOfPictureReplacesTheOldOneWhole)
{
    PreviewWorkspace space;
    space.convert("-o hill.dds hill.png");
    space.preview("hill.dds reference.png");
    const Bytes reference = space.picture("reference.png");
    ASSERT_FALSE(reference.empty());
    // Walks through every extension that can be written, so a newly added kind is tested without a
    // change here.
    for (const ImageFileKind& kind : writableFileKinds())
        for (const std::string& extension : kind.extensions) {
            const std::string name = "OLD" + extension;
            SCOPED_TRACE(name);
            // The old content is no picture at all, so loading it back would fail if the file had
            // not been replaced.
            writeAll(space.dir.file(name), "the old picture");
            space.preview("hill.dds " + name);
            const Bytes made = space.picture(name);
            // JPEG loses detail, so only its size is compared. Testing the first extension of the
            // kind covers its other spellings too.
            if (kind.extensions.front() != ".jpg") EXPECT_EQ(made, reference);
            else EXPECT_EQ(made.size(), reference.size());
        }
    // A link is followed: the file it names gets the picture, the link stays.
    writeAll(space.dir.file("target.png"), "the old picture");
    // The link's target is relative to the link's own folder. The command itself runs wherever the
    // test runs, so the link needs its full path.
    ASSERT_EQ(std::system(("ln -s target.png " + shellQuote(space.dir.file("link.png"))).c_str()), 0);
    space.preview("hill.dds link.png");
    EXPECT_EQ(std::filesystem::is_symlink(space.dir.file("link.png")), true);
    EXPECT_EQ(space.picture("target.png"), reference);
}

TEST(PreviewOfToolFiles, AnOutputThatWouldLoseSomethingIsRefusedAndKeepsItsBytes)
{
    PreviewWorkspace space;
    space.convert("-o hill.dds hill.png");
    // The bytes are read before any run, as the reference for what must survive.
    const std::string normalMap = readAll(space.dir.file("hill.dds")), old = "the old picture";
    writeAll(space.dir.file("kept.bmp"), old);
    writeAll(space.dir.file("read-only.png"), old);
    // One symbolic and one hard link to the input make sure that it is recognised as the same file
    // under another name, where comparing paths would not be enough.
    const std::string setUp = "ln -s hill.dds soft.dds && ln hill.dds hard.dds && ln -s /dev/full full.png && "
                              "mkdir folder.png && chmod a-w read-only.png";
    ASSERT_EQ(runIn(space.dir.path(), setUp).exitCode, 0);
    const struct {
        const char* arguments;
        const char* error;
        const char* kept;  // the file whose bytes must not change
    } cases[] = {
        {"hill.dds hill.dds", "hill.dds: is the input file; the preview never writes over the file it reads",
         "hill.dds"},
        {"hill.dds ./hill.dds", "./hill.dds: is the input file; the preview never writes over the file it reads",
         "hill.dds"},
        {"hill.dds soft.dds", "soft.dds: is the input file; the preview never writes over the file it reads",
         "hill.dds"},
        {"soft.dds hard.dds", "hard.dds: is the input file; the preview never writes over the file it reads",
         "hill.dds"},
        {"hill.dds full.png", "full.png: is a device, FIFO or socket, not a regular file", nullptr},
        {"hill.dds folder.png", "folder.png: is a folder", nullptr},
        {"hill.dds read-only.png", "read-only.png: is read-only", "read-only.png"},
        // Past the size limit the writer fails part-way: the old picture stays.
        {"hill.dds kept.bmp", "kept.bmp: cannot write: File too large", "kept.bmp"},
    };
    // Ignoring XFSZ lasts through exec, so a write past the size limit returns an error instead of
    // killing the program. That lets the message and the clean-up be checked. The BMP needs 1440
    // bytes for pixels alone, more than either block size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // One block (512 or 1024 bytes) is less than any of these pictures.
        const RunResult result =
            runIn(space.dir.path(), "trap '' XFSZ; ulimit -f 1; exec " + shellQuote(PREVIEW) + " " + c.arguments);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string(c.error) + "\n");
        if (c.kept) {
            // Comparing with a std::string compares the text and not two pointers. The input is
            // held against its own bytes, the other kept files against the old text.
            const std::string& before = c.kept == std::string("hill.dds") ? normalMap : old;
            EXPECT_TRUE(readAll(space.dir.file(c.kept)) == before) << c.kept << " changed";
        }
    }
    // The device link must still be a link, which a rename over it would have undone.
    EXPECT_TRUE(std::filesystem::is_symlink(space.dir.file("full.png")));
    // A write that failed part-way must also remove its unfinished file.
    for (const auto& entry : std::filesystem::directory_iterator(space.dir.path()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}


TEST(PreviewOfToolFiles, LevelsAndEveryRefusal)
{
    PreviewWorkspace space;
    space.convert("-o hill.dds hill.png");
    space.preview("--level 1 hill.dds level1.png");
    space.preview("--lit --level=4 hill.dds level4.png");
    Image level1, level4;
    ASSERT_TRUE(level1.loadImage(space.dir.file("level1.png").c_str()));
    ASSERT_TRUE(level4.loadImage(space.dir.file("level4.png").c_str()));
    // Level 1 halves both sides, to 12 x 10. Further halving, rounded down, gives 6 x 5, 3 x 2 and
    // 1 x 1, so level 4 is the last.
    EXPECT_EQ(level1.width, HILL_WIDTH / 2);
    EXPECT_EQ(level1.height, HILL_HEIGHT / 2);
    EXPECT_EQ(level4.width * level4.height, 1);

    writeAll(space.dir.file("alone.dds"), threeDcFile(fourCCOf("ATI2"), 16, NO_DX10_HEADER, LEVEL_ZERO_ALONE));
    // 200 bytes leave 72 after the header, while level 0 needs 6 * 5 blocks of 16 bytes, 480 in
    // all.
    writeAll(space.dir.file("cut.dds"), readAll(space.dir.file("hill.dds")).substr(0, 200));
    writeAll(space.dir.file("dxt5.dds"), readAll(fixture("dxt5.dds")));
    // Errors about a file start with its name as given, and errors about the command line start
    // with the program's name.
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"--level 5 hill.dds out.png", "hill.dds: the file holds no level 5 (levels 0 to 4)"},
        {"--level 1 alone.dds out.png", "alone.dds: the file holds no level 1 (level 0 alone)"},
        {"hill.png out.png", "hill.png: not a 3Dc file: the preview reads .dds, .ktx2 files"},
        {"dxt5.dds out.png", "dxt5.dds: not a 3Dc file: the DDS header names another pixel format"},
        {"missing.dds out.png", "missing.dds: the file cannot be opened"},
        {"cut.dds out.png", "cut.dds: the file ends inside the first level"},
        {"hill.dds out.xyz", "out.xyz: no writer for this extension"},
        {"hill.dds nowhere/out.png", "nowhere/out.png: cannot write: No such file or directory"},
        {"--bogus hill.dds out.png", "bumpweld-preview: unknown option \"--bogus\""},
        {"--level 99 hill.dds out.png", "bumpweld-preview: --level needs a level number from 0 to 31"},
        {"hill.dds out.png --lit", "bumpweld-preview: options go before the file names: \"--lit\""},
        {"hill.dds", "bumpweld-preview: no output picture given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult result = space.run(PREVIEW, c.arguments);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string(c.error) + "\n");
        // No refusal may leave an output behind. A file left by one case would also fail the cases
        // after it.
        EXPECT_FALSE(fileExists(space.dir.file("out.png")));
        EXPECT_FALSE(fileExists(space.dir.file("out.xyz")));
    }

    const RunResult help = space.run(PREVIEW, "--help");
    EXPECT_EQ(help.exitCode, 0);
    // Help was asked for, so it goes to standard output with exit code 0, unlike the refusals,
    // which use standard error.
    EXPECT_EQ(help.out, previewHelpText());
    EXPECT_EQ(help.err, "");
}
#endif

}  // namespace
