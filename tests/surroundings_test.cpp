// Surroundings a daemon or a script may leave a program in: closed standard
// streams and a file-size limit. Neither damages an output nor ends a run
// without a reason, in any of the three programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Image.h"
#include "tests/ToolWorkspace.h"
#include "testsupport/ImageFromBytes.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const std::string PREVIEW_PATH = PREVIEW_BIN;

// Shell redirections that close standard streams, as a daemon may start us.
const char* const CLOSINGS[] = {">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"};

// A batch whose conversions run side by side while others print why they
// failed: with a stream closed, no message lands in an output, and each
// output holds exactly what it holds after a run with every stream open.
TEST(Surroundings, ClosedStandardStreamsReachNoOutput)
{
    OptionsWorkspace space;
    std::string inputs;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "h" + std::to_string(i) + ".png";
        writeHeightMap(space.work + "/" + name, 96, 64, i);
        inputs += " " + name + " missing" + std::to_string(i) + ".png";
    }
    ASSERT_EQ(space.run("-j 4 --output-dir expected" + inputs).exitCode, 255);
    const Names outputs = filesIn(space.work + "/expected");
    ASSERT_EQ(outputs.size(), 8u);
    for (const char* closing : CLOSINGS) {
        SCOPED_TRACE(closing);
        fs::remove_all(space.work + "/out");
        const RunResult result = space.run("-j 4 --output-dir out" + inputs + " " + closing);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(filesIn(space.work + "/out"), outputs);
        for (const std::string& output : outputs)
            EXPECT_TRUE(space.output("out/" + output) == space.output("expected/" + output)) << output;
    }
}

// The preview's help goes to the null device when standard output is closed,
// as it would with >/dev/null: a closed stream is no failure of the run.
TEST(Surroundings, ThePreviewsHelpWithStandardOutputClosed)
{
    TempDir dir;
    for (const char* closing : CLOSINGS) {
        SCOPED_TRACE(closing);
        const RunResult result = runIn(dir.path(), "exec " + shellQuote(PREVIEW_PATH) + " --help " + closing);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
}

// The file-size limit, in 512-byte blocks, for a program that the shell
// then starts.
std::string limitedTo(int blocks, const std::string& command)
{
    return "ulimit -f " + std::to_string(blocks) + " && exec " + command;
}

// Beyond a file-size limit a write fails with the system's reason: the
// file that does not fit is not made, the batch goes on, and no partial
// file is left.
TEST(Surroundings, AFileSizeLimitFailsTheFilesBeyondIt)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/small.png", 16, 16);
    writeHeightMap(space.work + "/large.png", 256, 256);
    const RunResult result =
        runIn(space.work, space.setup() + limitedTo(100, shellQuote(space.bin + "/bumpweld") +
                                                             " -j 1 --output-dir out large.png small.png"));
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_EQ(filesIn(space.work + "/out"), Names({"small3Dc.dds"}));
    EXPECT_NE(result.err.find("out/large3Dc.dds: cannot write: File too large\n"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Converted 1 of 2 files; these failed:\n  large.png\n"), std::string::npos) << result.out;

    // The compressor: its file keeps what it held.
    Image channel;
    imageFromBytes(channel, 64, 64, FORMAT_RGBA8, std::vector<unsigned char>(64 * 64 * 4, 0x80));
    const std::string channelFile = space.dir.file("channel.dds");
    ASSERT_TRUE(channel.saveImage(channelFile.c_str(), RGB_ORDER, 75));
    const std::string before = readAll(channelFile);
    const RunResult compressed =
        runIn(space.dir.path(), limitedTo(4, shellQuote(COMPRESSOR_PATH) + " -f DXT5 -mf BOX -nologo channel.dds"));
    EXPECT_EQ(compressed.exitCode, 1);
    EXPECT_NE(compressed.err.find("cannot write: File too large"), std::string::npos) << compressed.err;
    EXPECT_TRUE(readAll(channelFile) == before);

    // The preview: no picture.
    ASSERT_EQ(space.run("--quiet -o large.dds large.png").exitCode, 0);
    const RunResult previewed =
        runIn(space.work, limitedTo(20, shellQuote(PREVIEW_PATH) + " large.dds ../large-picture.png"));
    EXPECT_EQ(previewed.exitCode, 255);
    EXPECT_NE(previewed.err.find("../large-picture.png: cannot write: File too large\n"), std::string::npos)
        << previewed.err;

    fs::remove(channelFile);
    EXPECT_EQ(filesIn(space.dir.path()), Names({"bin", "tmp", "work"}));
    EXPECT_EQ(filesIn(space.work), Names({"large.dds", "large.png", "out", "small.png"}));
}

}  // namespace
