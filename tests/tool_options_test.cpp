// The command line with options, through the real executable: what each
// option does to messages, exit status and output bytes, and that the
// original form is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/AlphaBlockDecoding.h"
#include "testsupport/BlockQuality.h"
#include "image/Image.h"
#include "tests/ProcessRunner.h"
#include "tests/TempDir.h"
#include "tool/ToolOptions.h"
#include "tests/ToolWorkspace.h"
#include "system/WindowsCommandLine.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const std::string SUCCESS_OUTPUT =
    "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: map3Dc.dds\n";

// A workspace whose runs keep their private folders in a folder of its own,
// so a test can see that nothing is left there.
struct OptionsWorkspace : Workspace {
    std::string temporary = dir.file("tmp");

    explicit OptionsWorkspace(CompressorBeside compressor = CompressorBeside::Real) : Workspace(compressor)
    {
        fs::create_directories(temporary);
    }
    std::string setup() const { return "TMPDIR=" + shellQuote(temporary) + "; export TMPDIR; "; }
    RunResult run(const std::string& arguments) const { return Workspace::run(arguments, setup()); }
    std::string output(const std::string& name) const { return readAll(work + "/" + name); }
};

// What `bumpweld <file>` writes for a copy of `input`, in a folder of its own.
std::string originalFormOutput(const std::string& input)
{
    Workspace solo;
    const std::string name = fs::path(input).filename().string();
    fs::copy_file(input, solo.work + "/" + name);
    EXPECT_EQ(solo.run(shellQuote("./" + name)).exitCode, 0);
    return readAll(solo.work + "/" + fs::path(name).stem().string() + "3Dc.dds");
}

TEST(ToolOptions, HelpVersionAndUsageErrors)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 8, 8);
    writeHeightMap(space.work + "/other.png", 8, 8, 1.0);
    const std::string tryHelp = "Try \"bumpweld --help\".\n";
    const std::string version = std::string("bumpweld ") + BUMPWELD_VERSION + "\n";
    const struct {
        const char* arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {"--help", 0, HELP_TEXT, ""},
        {"-h map.png", 0, HELP_TEXT, ""},
        {"--version", 0, version + "compressor: " + space.bin + "/texconv.exe\n", ""},
        {"--bogus map.png", 255, "", "bumpweld: unknown option \"--bogus\"\n" + tryHelp},
        {"-o", 255, "", "bumpweld: -o needs a value\n" + tryHelp},
        {"-j 0 map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"--jobs=65 map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"-j2x map.png", 255, "", "bumpweld: -j needs a number of jobs from 1 to 64\n" + tryHelp},
        {"--threads 0 map.png", 255, "", "bumpweld: --threads needs a number from 1 to 256\n" + tryHelp},
        {"--strength nan map.png", 255, "", "bumpweld: --strength needs a number, such as 2 or 0.5\n" + tryHelp},
        {"--strength 2x map.png", 255, "", "bumpweld: --strength needs a number, such as 2 or 0.5\n" + tryHelp},
        {"--quiet", 255, "", "bumpweld: no input file given\n" + tryHelp},
        {"-o a.dds map.png other.png", 255, "",
         "bumpweld: -o names the output of one input; use --output-dir for several\n" + tryHelp},
        {"-o a.dds --output-dir out map.png", 255, "", "bumpweld: -o and --output-dir cannot be used together\n" + tryHelp},
        {"--quiet map.png map.png", 255, "",
         "bumpweld: \"map.png\" and \"map.png\" would both be written to \"map3Dc.dds\"\n" + tryHelp},
        {"--quiet --output-dir . map.png sub/map.png", 255, "",
         "bumpweld: \"map.png\" and \"sub/map.png\" would both be written to \"./map3Dc.dds\"\n" + tryHelp},
        {"--quiet -- map.png map3Dc.dds", 255, "",
         "bumpweld: \"map3Dc.dds\" is read as an input and written as the output of \"map.png\"\n" + tryHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult result = space.run(c.arguments);
        EXPECT_EQ(result.exitCode, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(filesIn(space.work), Names({"map.png", "other.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }

    OptionsWorkspace bare(CompressorBeside::None);
    EXPECT_EQ(bare.run("--version").out, version + "compressor: texconv.exe, not found beside bumpweld or on PATH\n");
}

// A first argument that does not begin with "-" is the original form: one
// file, anything after it ignored, temporary files in the current folder.
TEST(ToolOptions, TheOriginalFormIgnoresWhatFollowsTheFile)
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
// file, keeps its temporary files out of the current folder and leaves
// nothing in the temporary folder.
TEST(ToolOptions, OutputsAreTheBytesOfSingleRuns)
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
    EXPECT_EQ(result.out, "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: named.dds\n");
    EXPECT_TRUE(space.output("named.dds") == expected[4]);

    for (const std::string jobs : {"-j 1", "-j 3", "--jobs=2 --threads 1"}) {
        SCOPED_TRACE(jobs);
        result = space.run(jobs + " --output-dir 'out dir/deeper' -- maps/a.png maps/b.tga maps/c.dds maps/d.bmp maps/-dash.pcx");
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

// The X block first: each 16-byte block is the default one with its halves swapped.
TEST(ToolOptions, XFirstSwapsTheHalvesOfEveryBlock)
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
    const int w = normals.width, h = normals.height, across = (w + 3) / 4;
    double squaredError = 0;
    for (int by = 0; by < (h + 3) / 4; ++by)
        for (int bx = 0; bx < across; ++bx) {
            double decoded[2][16];
            const unsigned char* block = result.pixels + (size_t(by) * across + bx) * 16;
            decodeAlphaBlockExact(block, decoded[1]);
            decodeAlphaBlockExact(block + 8, decoded[0]);
            for (int t = 0; t < 16; ++t) {
                const int x = bx * 4 + t % 4, y = by * 4 + t / 4;
                if (x >= w || y >= h) continue;
                for (int c = 0; c < 2; ++c) {
                    const double d = decoded[c][t] - normals.pixels[(size_t(y) * w + x) * 3 + c];
                    squaredError += d * d;
                }
            }
        }
    return psnr(squaredError, 2.0 * w * h);
}

// Each convention reaches the normal map: the output is the compressed
// normal map of those settings, and far from the default one.
TEST(ToolOptions, ConventionsShapeTheNormalMap)
{
    OptionsWorkspace space;
    // A slope rising to the right with bumps: it does not tile, so the edges differ.
    writeHeightMap(space.work + "/map.png", 40, 28);
    Image heights;
    ASSERT_TRUE(heights.loadImage((space.work + "/map.png").c_str(), RGB_ORDER, MIPS_NONE));
    ASSERT_TRUE(heights.toGrayScale(RGB_ORDER, SHRINK_BUFFER));
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x) heights.pixels[y * 40 + x] = (unsigned char)(heights.pixels[y * 40 + x] / 2 + 3 * x);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Image expected;
        deriveNormals(c.settings, expected);
        for (const std::string form : {" -o out.dds map.png", " --output-dir batch map.png map.png.png"}) {
            if (form.find("batch") != std::string::npos) fs::copy_file(space.work + "/map.png", space.work + "/map.png.png");
            const RunResult result = space.run(std::string(c.options) + " --quiet" + form);
            ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
            const std::string output = form.find("batch") != std::string::npos ? "batch/map3Dc.dds" : "out.dds";
            EXPECT_GT(psnrAgainst(space.work + "/" + output, expected), 40.0);
            EXPECT_LT(psnrAgainst(space.work + "/" + output, defaults), 30.0);
            fs::remove_all(space.work + "/batch");
            fs::remove(space.work + "/map.png.png");
        }
    }
    // A strength of exactly 1 is the default rule, byte for byte.
    ASSERT_EQ(space.run("--quiet -o plain.dds map.png").exitCode, 0);
    ASSERT_EQ(space.run("--quiet --strength 1.0 -o one.dds map.png").exitCode, 0);
    EXPECT_TRUE(space.output("plain.dds") == space.output("one.dds"));
}

// One bad file does not stop the others: each failure is reported with its
// reason, a summary names them, and the run ends with -1.
TEST(ToolOptions, ABatchGoesOnPastFailuresAndSaysWhichFailed)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/good.png", 12, 8);
    writeAll(space.work + "/broken.png", "not a PNG");
    for (const std::string quiet : {"", "--quiet "}) {
        SCOPED_TRACE(quiet);
        const RunResult result = space.run(quiet + "-j 2 missing.tga good.png broken.png");
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_NE(result.out.find("Couldn't open \"missing.tga\"\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Couldn't open \"broken.png\"\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Outputting file: good3Dc.dds") != std::string::npos, quiet.empty()) << result.out;
        const std::string summary = "\nConverted 1 of 3 files; these failed:\n  missing.tga\n  broken.png\n";
        ASSERT_GE(result.out.size(), summary.size());
        EXPECT_EQ(result.out.substr(result.out.size() - summary.size()), summary);
        EXPECT_NE(result.err.find("missing.tga: the file cannot be opened\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("broken.png: "), std::string::npos) << result.err;
        EXPECT_EQ(filesIn(space.work), Names({"broken.png", "good.png", "good3Dc.dds"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
        fs::remove(space.work + "/good3Dc.dds");
    }
}

// The compressor's own failures in a private folder: reported, and nothing
// is left there or in the current folder.
TEST(ToolOptions, CompressorFailuresLeaveNothingBehind)
{
    const struct {
        const char* what;
        std::string compressor;  // empty: none
        const char* message;     // what standard output starts with
    } cases[] = {
        {"no compressor", "", "Couldn't run \"texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds\"\n"},
        {"a compressor that fails", "#!/bin/sh\nexit 3\n", "Couldn't read \""},
        {"a compressor that leaves its partial file", compressorScript("for f; do last=$f; done; : > \"$last.partial\"; exit 1"),
         "Couldn't read \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsWorkspace space(CompressorBeside::None);
        if (!c.compressor.empty()) space.setCompressorScript(c.compressor);
        writeHeightMap(space.work + "/map.png", 12, 8);
        const RunResult result = space.run("-o out.dds map.png");
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out.substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(filesIn(space.work), Names({"map.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
}

// Side-by-side runs in one folder, as a parallel build starts them, do not
// take turns: each has its own temporary files.
TEST(ToolOptions, RunsInOneFolderWorkAtTheSameTime)
{
    // Each compressor notes that it started and waits until both have.
    OptionsWorkspace space;
    const std::string marks = space.dir.file("marks");
    fs::create_directories(marks);
    space.setCompressorScript(compressorScript("touch " + shellQuote(marks) + "/$$; i=0; while [ $(ls " +
                                               shellQuote(marks) + " | wc -l) -lt 2 ] && [ $i -lt 500 ]; do sleep 0.01; "
                                               "i=$((i+1)); done"));
    writeHeightMap(space.work + "/a.png", 12, 8);
    writeHeightMap(space.work + "/b.png", 12, 8, 1.0);
    const auto start = std::chrono::steady_clock::now();
    const int first = startIn(space.work, space.command("--quiet a.png", space.setup()));
    const int second = startIn(space.work, space.command("--quiet b.png", space.setup()));
    EXPECT_EQ(waitForStatus(first), 0);
    EXPECT_EQ(waitForStatus(second), 0);
    // Taking turns would have made each wait the full five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(filesIn(space.work), Names({"a.png", "a3Dc.dds", "b.png", "b3Dc.dds"}));
}

long lineCount(const std::string& path)
{
    if (!fileExists(path)) return 0;
    const std::string text = readAll(path);
    return long(std::count(text.begin(), text.end(), '\n'));
}

// Ending a batch ends every conversion in it; what they made is removed.
TEST(ToolOptions, AnInterruptedBatchLeavesNothingBehind)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        OptionsWorkspace space(CompressorBeside::None);
        const std::string started = space.dir.file("started");
        // The compressor runs in a private folder two levels below the workspace.
        space.setCompressorScript(compressorScript("echo $$ >> " + shellQuote(started) + "; exec sleep 60"));
        for (const char* name : {"a.png", "b.png", "c.png"}) writeHeightMap(space.work + "/" + name, 12, 8);
        const int tool = startIn(space.work, space.command("-j 2 a.png b.png c.png", space.setup()));
        for (int waited = 0; waited < 500 && lineCount(started) < 2; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(lineCount(started), 2);
        kill(tool, signalNumber);
        const int status = waitForStatus(tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(filesIn(space.work), Names({"a.png", "b.png", "c.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
}

// On a terminal a batch shows its progress on standard error.
TEST(ToolOptions, AProgressLineOnATerminalOnly)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/a.png", 12, 8);
    writeHeightMap(space.work + "/b.png", 12, 8, 1.0);
    // script(1) gives the run a terminal and copies what it shows to standard output.
    const RunResult result = runIn(space.work, "script -qec " + shellQuote(space.command("-j 2 a.png b.png", space.setup()) + " 2>&1") +
                                                   " /dev/null");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("0 of 2 files done, 0 s"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("2 of 2 files done"), std::string::npos) << result.out;
}

// Stage timings go to standard error only when asked for, in both forms,
// and change nothing else.
TEST(ToolOptions, TimingsOnStandardErrorWhenAskedFor)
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup + c.arguments);
        const RunResult result = space.Workspace::run(c.arguments, space.setup() + c.setup);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.arguments == "map.png" ? SUCCESS_OUTPUT : "");
        if (c.timed) {
            EXPECT_NE(result.err.find("timing: load: "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("timing: Y compressor run: "), std::string::npos) << result.err;
            EXPECT_GE(stageLines(result.err), 10u) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(ToolOptions, ArgumentsQuotedForWindowsReadBackUnchanged)
{
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"C:\\maps\\a.png", "C:\\maps\\a.png"},
        {"C:\\my maps\\", "\"C:\\my maps\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quotedForWindows(c.word), c.quoted) << c.word;
}

}  // namespace
