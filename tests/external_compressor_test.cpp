// --external-compressor: each channel through a DXT5 compressor program in
// a private folder, with the bytes of the option form's own encoder; the
// compressor's failures reported, and nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ToolWorkspace.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// The default compressor, one named by its path (spaces and all) and one
// that runs the real one after a look at its arguments: the same bytes.
TEST(ExternalCompressor, GivesTheBytesOfTheOptionForm)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 23, 14);
    const std::string named = space.dir.file("my tools");
    fs::create_directories(named);
    fs::copy_file(COMPRESSOR_PATH, named + "/dxt5 packer");
    const std::string arguments = space.dir.file("arguments");
    writeAll(named + "/logging", compressorScript("echo \"$@\" >> " + shellQuote(arguments)));
    fs::permissions(named + "/logging", fs::perms::owner_all);

    ASSERT_EQ(space.run("--quiet -o in-process.dds map.png").exitCode, 0);
    const std::string expected = space.output("in-process.dds");
    for (const std::string& option :
         {std::string("--external-compressor"), "--external-compressor=" + shellQuote(named + "/dxt5 packer"),
          std::string("--external-compressor='../my tools/dxt5 packer'"),
          "--external-compressor=" + shellQuote(named + "/logging") + " --threads 2"}) {
        SCOPED_TRACE(option);
        const RunResult result = space.run(option + " -o out.dds map.png");
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.out, "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: out.dds\n");
        EXPECT_TRUE(space.output("out.dds") == expected);
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
    EXPECT_EQ(readAll(arguments),
              "-f DXT5 -mf BOX -nologo -j 2 TempChannelX.dds\n-f DXT5 -mf BOX -nologo -j 2 TempChannelY.dds\n");

    const RunResult missing = space.run("--external-compressor=no-such-program -o out2.dds map.png");
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(missing.out, "Couldn't run \"no-such-program -f DXT5 -mf BOX -nologo TempChannelX.dds\"\n");
    EXPECT_FALSE(fileExists(space.work + "/out2.dds"));
}

// The compressor's own failures in a private folder: reported, and nothing
// is left there or in the current folder.
TEST(ExternalCompressor, CompressorFailuresLeaveNothingBehind)
{
    const struct {
        const char* what;
        std::string compressor;  // empty: none
        const char* message;     // what standard output starts with
    } cases[] = {
        {"no compressor", "", "Couldn't run \"texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds\"\n"},
        {"a compressor that fails", "#!/bin/sh\nexit 3\n", "Couldn't read \""},
        {"a compressor that leaves its partial file",
         compressorScript("for f; do last=$f; done; : > \"$last.partial\"; exit 1"), "Couldn't read \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsWorkspace space(CompressorBeside::None);
        if (!c.compressor.empty()) space.setCompressorScript(c.compressor);
        writeHeightMap(space.work + "/map.png", 12, 8);
        const RunResult result = space.run("--external-compressor -o out.dds map.png");
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out.substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(filesIn(space.work), Names({"map.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
}

// No private folder in TMPDIR: each file of a batch fails with the
// system's reason, and nothing is written.
TEST(ExternalCompressor, EachFileSaysWhyNoPrivateFolderCanBeMade)
{
    const struct {
        const char* what;
        const char* reason;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"a file", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsWorkspace space;
        const std::string temporary = space.dir.file("not-a-folder");
        if (std::string(c.what) == "a file") writeAll(temporary, "");
        writeHeightMap(space.work + "/a.png", 12, 8);
        writeHeightMap(space.work + "/b.png", 8, 12);
        const RunResult result = space.Workspace::run("-j 1 --external-compressor --output-dir out a.png b.png",
                                                      "TMPDIR=" + shellQuote(temporary) + "; export TMPDIR; ");
        EXPECT_EQ(result.exitCode, 255);
        for (const char* input : {"a.png", "b.png"}) {
            const std::string line =
                std::string(input) + ": cannot make a folder in \"" + temporary + "\": " + c.reason;
            EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
        }
        EXPECT_EQ(filesIn(space.work + "/out"), Names());
    }
}

// Side-by-side runs in one folder, as a parallel build starts them, do not
// take turns: each has its own temporary files.
TEST(ExternalCompressor, RunsInOneFolderWorkAtTheSameTime)
{
    // Each compressor notes that it started and waits until both have.
    OptionsWorkspace space;
    const std::string marks = space.dir.file("marks");
    fs::create_directories(marks);
    space.setCompressorScript(compressorScript("touch " + shellQuote(marks) + "/$$; i=0; while [ $(ls " +
                                               shellQuote(marks) +
                                               " | wc -l) -lt 2 ] && [ $i -lt 500 ]; do sleep 0.01; "
                                               "i=$((i+1)); done"));
    writeHeightMap(space.work + "/a.png", 12, 8);
    writeHeightMap(space.work + "/b.png", 12, 8, 1.0);
    const auto start = std::chrono::steady_clock::now();
    const int first = startIn(space.work, space.command("--external-compressor --quiet a.png", space.setup()));
    const int second = startIn(space.work, space.command("--external-compressor --quiet b.png", space.setup()));
    EXPECT_EQ(waitForStatus(first), 0);
    EXPECT_EQ(waitForStatus(second), 0);
    // Taking turns would have made each wait the full five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(filesIn(space.work), Names({"a.png", "a3Dc.dds", "b.png", "b3Dc.dds"}));
}

}  // namespace
