// The option form through the real executable: each file converted in the
// process that reads it, with the original form's bytes; the original form
// untouched; what each convention does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"
#include "tests/ToolWorkspace.h"
#include "testsupport/BlockQuality.h"
#include "testsupport/ThreeDcLevel.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const std::string SUCCESS_OUTPUT = "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: map3Dc.dds\n";

// A first argument that does not begin with "-" is the original form: one
// file, anything after it ignored, temporary files in the current folder.
TEST(OptionForm, TheOriginalFormIgnoresWhatFollowsTheFile)
{
    for (const std::string rest : {"", " --help", " -o other.dds --x-first", " other.png"}) {
        SCOPED_TRACE(rest);
        OptionsWorkspace space;
        writeHeightMap(space.work + "/map.png", 12, 8);
        const std::string expected = originalFormOutput(space.work + "/map.png");
        const RunResult result = space.run("map.png" + rest);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, SUCCESS_OUTPUT);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(filesIn(space.work), Names({"map.png", "map3Dc.dds"}));
        EXPECT_TRUE(space.output("map3Dc.dds") == expected);
    }
}

// Each option form writes the bytes the original form writes for that
// file and leaves nothing else in the current or the temporary folder.
TEST(OptionForm, OutputsAreTheBytesOfSingleRuns)
{
    OptionsWorkspace space;
    fs::create_directories(space.work + "/maps");
    const Names maps = {"a.png", "b.tga", "c.dds", "d.bmp", "-dash.pcx"};
    for (size_t i = 0; i < maps.size(); ++i) writeHeightMap(space.work + "/maps/" + maps[i], 20 + 4 * int(i), 12, i);
    std::vector<std::string> expected;
    for (const std::string& map : maps) expected.push_back(originalFormOutput(space.work + "/maps/" + map));

    RunResult result = space.run("--quiet -o out.dds maps/a.png");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(space.output("out.dds") == expected[0]);

    result = space.run("-o named.dds -- maps/-dash.pcx");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "\nGenerating 3Dc texture\nOutputting file: named.dds\n");
    EXPECT_TRUE(space.output("named.dds") == expected[4]);

    for (const std::string jobs : {"-j 1", "-j 3", "--jobs=2 --threads 1"}) {
        SCOPED_TRACE(jobs);
        result = space.run(
            jobs + " --output-dir 'out dir/deeper' -- maps/a.png maps/b.tga maps/c.dds maps/d.bmp maps/-dash.pcx");
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");  // no progress line on a pipe
        EXPECT_NE(result.out.find("Outputting file: out dir/deeper/c3Dc.dds\n"), std::string::npos) << result.out;
        const std::string summary = "\nConverted 5 of 5 files\n";
        EXPECT_EQ(result.out.substr(result.out.size() - summary.size()), summary);
        for (size_t i = 0; i < maps.size(); ++i)
            EXPECT_TRUE(space.output("out dir/deeper/" + fs::path(maps[i]).stem().string() + "3Dc.dds") == expected[i])
                << maps[i];
        fs::remove_all(space.work + "/out dir");
    }

    // Outputs beside their inputs by default.
    result = space.run("--quiet maps/a.png maps/b.tga");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(readAll(space.work + "/maps/a3Dc.dds") == expected[0]);
    EXPECT_TRUE(readAll(space.work + "/maps/b3Dc.dds") == expected[1]);
    EXPECT_EQ(filesIn(space.work), Names({"maps", "named.dds", "out.dds"}));
    EXPECT_EQ(filesIn(space.temporary), Names());
}

// No compressor beside the tool or on PATH, and a temporary folder that
// does not exist: the option form needs neither.
TEST(OptionForm, NeedsNoCompressorAndNoTemporaryFolder)
{
    OptionsWorkspace space(CompressorBeside::None);
    const std::string maps = space.dir.file("maps");
    fs::create_directories(maps);
    writeHeightMap(maps + "/a.png", 37, 9);
    writeHeightMap(maps + "/b.tga", 8, 30, 2.0);
    const std::string missingFolder = "TMPDIR=" + shellQuote(space.dir.file("no such folder")) + "; export TMPDIR; ";
    for (const std::string batch : {"", "-j 2 "}) {
        SCOPED_TRACE(batch);
        const RunResult result = space.Workspace::run(
            "--quiet " + batch + "--output-dir out " + shellQuote(maps + "/a.png") + " " + shellQuote(maps + "/b.tga"),
            missingFolder);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_TRUE(space.output("out/a3Dc.dds") == originalFormOutput(maps + "/a.png"));
        EXPECT_TRUE(space.output("out/b3Dc.dds") == originalFormOutput(maps + "/b.tga"));
        fs::remove_all(space.work + "/out");
    }
}

// The X block first: each 16-byte block is the default one with its halves swapped.
TEST(OptionForm, XFirstSwapsTheHalvesOfEveryBlock)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 20, 12);
    ASSERT_EQ(space.run("-o default.dds map.png").exitCode, 0);
    ASSERT_EQ(space.run("--x-first -o swapped.dds map.png").exitCode, 0);
    const std::string normal = space.output("default.dds"), swapped = space.output("swapped.dds");
    ASSERT_EQ(normal.size(), swapped.size());
    ASSERT_GT(normal.size(), 128u);
    EXPECT_EQ(normal.substr(0, 128), swapped.substr(0, 128));
    for (size_t block = 128; block < normal.size(); block += 16) {
        EXPECT_EQ(normal.substr(block, 8), swapped.substr(block + 8, 8)) << block;
        EXPECT_EQ(normal.substr(block + 8, 8), swapped.substr(block, 8)) << block;
    }
    EXPECT_NE(normal, swapped);
}

// PSNR of level 0 of a 3Dc file (Y block first) against the X and Y of a normal map.
double psnrAgainst(const std::string& output, const Image& normals)
{
    Image result;
    EXPECT_TRUE(result.loadImage(output.c_str(), RGB_ORDER, MIPS_ROOM));
    if (result.format != FORMAT_ATI2 || result.width != normals.width || result.height != normals.height) return 0;
    const ThreeDcLevel decoded = decodeThreeDcLevel(result.pixels, normals.width, normals.height);
    const double squaredError =
        squaredErrorAgainst(decoded.x, normals.pixels, 3) + squaredErrorAgainst(decoded.y, normals.pixels + 1, 3);
    return psnr(squaredError, 2.0 * normals.width * normals.height);
}

// Each convention reaches the normal map: the output is the compressed
// normal map of those settings, and far from the default one.
TEST(OptionForm, ConventionsShapeTheNormalMap)
{
    OptionsWorkspace space;
    // A slope rising to the right with bumps: it does not tile, so the edges differ.
    writeHeightMap(space.work + "/map.png", 40, 28);
    Image heights;
    ASSERT_TRUE(heights.loadImage((space.work + "/map.png").c_str(), RGB_ORDER, MIPS_NONE));
    ASSERT_TRUE(heights.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            heights.pixels[y * 40 + x] = (unsigned char)(heights.pixels[y * 40 + x] / 2 + 3 * x);
    ASSERT_TRUE(heights.saveImage((space.work + "/map.png").c_str(), RGB_ORDER, 75));
    const auto deriveNormals = [&](const NormalMapSettings& settings, Image& normals) {
        EXPECT_TRUE(normals.loadImage((space.work + "/map.png").c_str(), RGB_ORDER, MIPS_NONE));
        EXPECT_TRUE(normals.toNormalMap(RGB_ORDER, DROP_HEIGHT, settings));
    };
    Image defaults;
    deriveNormals(NormalMapSettings(), defaults);

    const struct {
        const char* options;
        NormalMapSettings settings;
    } cases[] = {
        {"--clamp", {CLAMP_EDGES, GREEN_DOWN, 1.0}},
        {"--flip-y", {WRAP_EDGES, GREEN_UP, 1.0}},
        {"--strength 2.5", {WRAP_EDGES, GREEN_DOWN, 2.5}},
        {"--strength=-1 --clamp --flip-y", {CLAMP_EDGES, GREEN_UP, -1.0}},
        {"--flip-x", {WRAP_EDGES, GREEN_DOWN, 1.0, SlopeFilter::SOBEL, X_LEFT}},
        {"--filter sobel5 --flip-x", {WRAP_EDGES, GREEN_DOWN, 1.0, SlopeFilter::SOBEL5, X_LEFT}},
        {"--filter=prewitt --clamp --flip-y --flip-x", {CLAMP_EDGES, GREEN_UP, 1.0, SlopeFilter::PREWITT, X_LEFT}},
        {"--filter scharr --strength -2", {WRAP_EDGES, GREEN_DOWN, -2.0, SlopeFilter::SCHARR}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Image expected;
        deriveNormals(c.settings, expected);
        for (const std::string form : {" -o out.dds map.png", " --output-dir batch map.png map.png.png"}) {
            if (form.find("batch") != std::string::npos)
                fs::copy_file(space.work + "/map.png", space.work + "/map.png.png");
            const RunResult result = space.run(std::string(c.options) + " --quiet" + form);
            ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
            const std::string output = form.find("batch") != std::string::npos ? "batch/map3Dc.dds" : "out.dds";
            EXPECT_GT(psnrAgainst(space.work + "/" + output, expected), 40.0);
            EXPECT_LT(psnrAgainst(space.work + "/" + output, defaults), 30.0);
            fs::remove_all(space.work + "/batch");
            fs::remove(space.work + "/map.png.png");
        }
    }
    // A strength of exactly 1, Sobel by name and the --no- forms are the
    // default rule, byte for byte.
    ASSERT_EQ(space.run("--quiet -o plain.dds map.png").exitCode, 0);
    for (const char* same : {"--strength 1.0", "--filter sobel", "--flip-x --no-flip-x", "--mips box"}) {
        ASSERT_EQ(space.run(std::string("--quiet -o same.dds ") + same + " map.png").exitCode, 0) << same;
        EXPECT_TRUE(space.output("plain.dds") == space.output("same.dds")) << same;
    }
    // Renormalised levels below: the header and level 0 stay, the rest changes.
    ASSERT_EQ(space.run("--quiet --mips normalize -o normalized.dds map.png").exitCode, 0);
    const std::string plain = space.output("plain.dds"), normalized = space.output("normalized.dds");
    const size_t headerAndLevelZero = 128 + size_t(40 / 4) * (28 / 4) * 16;
    ASSERT_EQ(normalized.size(), plain.size());
    EXPECT_EQ(normalized.substr(0, headerAndLevelZero), plain.substr(0, headerAndLevelZero));
    EXPECT_NE(normalized.substr(headerAndLevelZero), plain.substr(headerAndLevelZero));
}

// Stage timings go to standard error only when asked for, in both forms,
// and change nothing else.
TEST(OptionForm, TimingsOnStandardErrorWhenAskedFor)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 12, 8);
    const auto stageLines = [](const std::string& err) {
        size_t count = 0;
        for (size_t at = err.find("timing: "); at != std::string::npos; at = err.find("timing: ", at + 1)) ++count;
        return count;
    };
    const struct {
        std::string arguments;
        std::string setup;
        bool timed;
    } cases[] = {
        {"map.png", "", false},
        {"map.png", "BUMPWELD_TIMINGS=1; export BUMPWELD_TIMINGS; ", true},
        {"map.png", "BUMPWELD_TIMINGS=0; export BUMPWELD_TIMINGS; ", false},
        {"--timings --quiet map.png", "", true},
        {"--timings --quiet --external-compressor map.png", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup + c.arguments);
        const RunResult result = space.Workspace::run(c.arguments, space.setup() + c.setup);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.arguments == "map.png" ? SUCCESS_OUTPUT : "");
        if (c.timed) {
            EXPECT_NE(result.err.find("timing: load: "), std::string::npos) << result.err;
            // The original form's stages, and the option form's in one process.
            const bool inProcess = c.arguments == "--timings --quiet map.png";
            EXPECT_EQ(result.err.find("timing: Y compressor run: ") != std::string::npos, !inProcess) << result.err;
            EXPECT_EQ(result.err.find("timing: blocks encoded, output written: ") != std::string::npos, inProcess)
                << result.err;
            EXPECT_GE(stageLines(result.err), inProcess ? 3u : 10u) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

}  // namespace
