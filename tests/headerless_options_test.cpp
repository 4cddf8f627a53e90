// Headerless height files through the real executable: --raw-size and
// --raw-byte-order give the bytes of the 16-bit grey PNG of the same
// heights, one file or a batch; the original form reads little-endian
// squares; sizes that fit no picture are refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/HeadlessFiles.h"
#include "tests/PngBytes.h"
#include "tests/ToolWorkspace.h"

namespace {

using Samples = std::vector<unsigned>;

Samples heights16(int w, int h) { return headlessHeights16(w, h); }

std::string r16(const Samples& v, bool bigEndian)
{
    return headlessFile(v, 2, bigEndian ? ByteOrder::BIG : ByteOrder::LITTLE);
}

TEST(HeaderlessOptions, SidesAndByteOrderGiveTheGreyPngsOutput)
{
    OptionsWorkspace space;
    const Samples v = heights16(7, 5);
    writeAll(space.work + "/grey.png", pngBytes(7, 5, PNG_GREY, 16, v));
    writeAll(space.work + "/little.r16", r16(v, false));
    writeAll(space.work + "/big.raw", r16(v, true));
    const std::string png = quietRunOutput(space, "grey.png", "grey.dds");
    EXPECT_TRUE(quietRunOutput(space, "--raw-size 7x5 little.r16", "little.dds") == png);
    EXPECT_TRUE(quietRunOutput(space, "--raw-byte-order big --raw-size=7X5 big.raw", "big.dds") == png);
    // The order matters: read the other way the heights are others.
    EXPECT_FALSE(quietRunOutput(space, "--raw-size 7x5 big.raw", "swapped.dds") == png);

    // A batch reads the sides before converting, with the same layout.
    const RunResult batch = space.run("--quiet -j 2 --raw-size 7x5 --output-dir out little.r16 grey.png");
    ASSERT_EQ(batch.exitCode, 0) << batch.out << batch.err;
    EXPECT_TRUE(space.output("out/little3Dc.dds") == png);
    EXPECT_TRUE(space.output("out/grey3Dc.dds") == png);
}

TEST(HeaderlessOptions, TheOriginalFormReadsALittleEndianSquare)
{
    OptionsWorkspace space;
    const Samples v = heights16(8, 8);
    writeAll(space.work + "/grey.png", pngBytes(8, 8, PNG_GREY, 16, v));
    writeAll(space.work + "/terrain.r16", r16(v, false));
    const std::string png = originalFormOutput(space.work + "/grey.png");
    ASSERT_FALSE(png.empty());
    EXPECT_TRUE(originalFormOutput(space.work + "/terrain.r16") == png);
    EXPECT_TRUE(quietRunOutput(space, "terrain.r16", "options.dds") == png);
}

TEST(HeaderlessOptions, SizesThatFitNoPictureAreRefusedAndNothingWritten)
{
    const struct {
        const char* arguments;
        std::string file;
        std::string reason;
    } cases[] = {
        {"map.r16", std::string(2 * 7 * 5, '\1'),
         "map.r16: a headerless height file of 70 bytes is not square; give its sides with --raw-size (e.g. 7x5, "
         "35x1)"},
        {"--raw-size 8x8 map.r16", std::string(2 * 7 * 5, '\1'),
         "map.r16: a headerless height file of 70 bytes does not hold 8 x 8 samples of 2 bytes (128 bytes)"},
        {"--raw-byte-order big map.r32", std::string(4 * 10, '\1'),
         "map.r32: a headerless height file of 40 bytes is not square; give its sides with --raw-size (e.g. 5x2, "
         "10x1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        OptionsWorkspace space;
        const std::string name = std::string(c.arguments).substr(std::string(c.arguments).rfind(' ') + 1);
        writeAll(space.work + "/" + name, c.file);
        const RunResult result = space.run(c.arguments);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_NE(result.out.find("Couldn't open \"" + name + "\""), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.reason + "\n"), std::string::npos) << result.err;
        EXPECT_EQ(filesIn(space.work), std::vector<std::string>({name}));
    }
}

}  // namespace
