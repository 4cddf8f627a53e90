// --height and --heights-as-stored through the real executable: heights in
// a channel give the output of the grey map of those heights, at 8 and 16
// bits; a file without the channel is refused; samples read as stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PngBytes.h"
#include "tests/ToolWorkspace.h"

namespace {

using Names = std::vector<std::string>;
using Samples = std::vector<unsigned>;

constexpr int WIDTH = 7, HEIGHT = 5;

// Asymmetric heights, steep enough that every normal differs.
Samples heights8()
{
    Samples h;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) h.push_back(unsigned((x * 37 + y * 23 + x * y * 5) % 256));
    return h;
}

// 16-bit heights whose low bytes carry detail of their own.
Samples heights16()
{
    Samples h;
    for (unsigned v : heights8()) h.push_back(v << 8 | ((v * 7 + 3) & 0xff));
    return h;
}

Samples times257(const Samples& eight)
{
    Samples wide;
    for (unsigned v : eight) wide.push_back(v * 257);
    return wide;
}

// Colour that is not the heights: every channel its own pattern.
Samples withColour(const Samples& alpha, unsigned most)
{
    Samples rgba;
    for (size_t i = 0; i < alpha.size(); ++i)
        rgba.insert(rgba.end(), {(unsigned(i) * 41) % most, most - 1 - (unsigned(i) * 13) % most,
                                 (unsigned(i) * unsigned(i)) % most, alpha[i]});
    return rgba;
}

TEST(HeightOptions, HeightsInAlphaGiveTheOutputOfTheirGreyMap)
{
    const struct {
        const char* what;
        int depth;
        Samples heights;
        unsigned most;
    } cases[] = {{"8-bit", 8, heights8(), 256}, {"16-bit", 16, heights16(), 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsWorkspace space;
        writeAll(space.work + "/grey.png", pngBytes(WIDTH, HEIGHT, PNG_GREY, c.depth, c.heights));
        writeAll(space.work + "/diffuse.png",
                 pngBytes(WIDTH, HEIGHT, PNG_RGBA, c.depth, withColour(c.heights, c.most)));
        const std::string grey = quietRunOutput(space, "grey.png", "grey.dds");
        EXPECT_TRUE(quietRunOutput(space, "--height alpha diffuse.png", "alpha.dds") == grey);
        // The colour's grey is another map altogether.
        EXPECT_FALSE(quietRunOutput(space, "diffuse.png", "luma.dds") == grey);
    }
}

TEST(HeightOptions, HeightLumaIsTheDefault)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 12, 8);
    EXPECT_TRUE(quietRunOutput(space, "--height luma map.png", "luma.dds") == quietRunOutput(space, "map.png", "default.dds"));
    EXPECT_TRUE(quietRunOutput(space, "--height=luma map.png", "joined.dds") == quietRunOutput(space, "map.png", "default.dds"));
}

TEST(HeightOptions, FileWithoutTheChannelIsRefusedAndNothingWritten)
{
    OptionsWorkspace space;
    Samples rgb;
    for (unsigned v : heights8()) rgb.insert(rgb.end(), {v, 255 - v, v / 2});
    writeAll(space.work + "/map.png", pngBytes(WIDTH, HEIGHT, PNG_RGB, 8, rgb));
    RunResult result = space.run("--height alpha map.png");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "Couldn't open \"map.png\"\n");
    EXPECT_EQ(result.err, "map.png: has no alpha channel for --height alpha\n");
    EXPECT_EQ(filesIn(space.work), Names({"map.png"}));
    EXPECT_EQ(filesIn(space.temporary), Names());

    result = space.run("--height pink map.png");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.err.find("--height needs luma, red, green, blue, alpha or average"), std::string::npos)
        << result.err;
    EXPECT_EQ(filesIn(space.work), Names({"map.png"}));
}

TEST(HeightOptions, HeightsAsStoredReadALinearGammaMapAsItsSamples)
{
    OptionsWorkspace space;
    const std::vector<PngChunk> linear = {gammaChunk(1.0)};
    writeAll(space.work + "/plain.png", pngBytes(WIDTH, HEIGHT, PNG_GREY, 8, heights8()));
    writeAll(space.work + "/linear.png", pngBytes(WIDTH, HEIGHT, PNG_GREY, 8, heights8(), linear));
    writeAll(space.work + "/linear16.png", pngBytes(WIDTH, HEIGHT, PNG_GREY, 16, times257(heights8()), linear));
    const std::string plain = quietRunOutput(space, "plain.png", "plain.dds");

    // By default gAMA bends the heights, and 8 and 16 bits part ways.
    const std::string bent = quietRunOutput(space, "linear.png", "bent.dds");
    EXPECT_FALSE(bent == plain);
    EXPECT_FALSE(quietRunOutput(space, "linear16.png", "bent16.dds") == bent);

    EXPECT_TRUE(quietRunOutput(space, "--heights-as-stored linear.png", "stored.dds") == plain);
    EXPECT_TRUE(quietRunOutput(space, "--heights-as-stored linear16.png", "stored16.dds") == plain);
    // Taken back, the default again.
    EXPECT_TRUE(quietRunOutput(space, "--heights-as-stored --no-heights-as-stored linear.png", "back.dds") == bent);
}

}  // namespace
