// Many files in one run: each converted in a process of its own, a failure
// not stopping the others, an interruption ending them all, and the
// progress line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/ToolWorkspace.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// One bad file does not stop the others: each failure is reported with its
// reason, a summary names them, and the run ends with -1.
TEST(Batch, ABatchGoesOnPastFailuresAndSaysWhichFailed)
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

long lineCount(const std::string& path)
{
    if (!fileExists(path)) return 0;
    const std::string text = readAll(path);
    return long(std::count(text.begin(), text.end(), '\n'));
}

// Ending a batch ends every conversion in it; what they made is removed,
// whichever signal that would end it ends it.
TEST(Batch, AnInterruptedBatchLeavesNothingBehind)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(signalNumber);
        OptionsWorkspace space(CompressorBeside::None);
        const std::string started = space.dir.file("started");
        // The compressor runs in a private folder two levels below the workspace.
        space.setCompressorScript(compressorScript("echo $$ >> " + shellQuote(started) + "; exec sleep 60"));
        for (const char* name : {"a.png", "b.png", "c.png"}) writeHeightMap(space.work + "/" + name, 12, 8);
        const int tool = startIn(
            space.work, space.command("--external-compressor -j 2 a.png b.png c.png", "ulimit -c 0; " + space.setup()));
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
TEST(Batch, AProgressLineOnATerminalOnly)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/a.png", 12, 8);
    writeHeightMap(space.work + "/b.png", 12, 8, 1.0);
    // script(1) gives the run a terminal and copies what it shows to standard output.
    const RunResult result =
        runIn(space.work,
              "script -qec " + shellQuote(space.command("-j 2 a.png b.png", space.setup()) + " 2>&1") + " /dev/null");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("0 of 2 files done, 0 s"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("2 of 2 files done"), std::string::npos) << result.out;
}

}  // namespace
