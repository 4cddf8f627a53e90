// --external-compressor: each channel through a DXT5 compressor program in
// a private folder, with the bytes of the option form's own encoder; the
// compressor's failures reported, and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/ToolWorkspace.h"
#include "tool/external/AbandonedWorkFolders.h"
#include "tool/external/WorkFolder.h"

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

// With the output's bytes on standard output (-o -), what the compressor
// prints goes to standard error: the bytes stay the output's own.
TEST(ExternalCompressor, WhatItPrintsStaysOutOfTheBytesOnStandardOutput)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 23, 14);
    const std::string chatty = space.dir.file("chatty");
    writeAll(chatty, compressorScript("echo compressing \"$6\""));
    fs::permissions(chatty, fs::perms::owner_all);

    ASSERT_EQ(space.run("--quiet -o in-process.dds map.png").exitCode, 0);
    const RunResult result = space.run("--external-compressor=" + shellQuote(chatty) + " -o - map.png");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out == space.output("in-process.dds"));
    EXPECT_NE(result.err.find("compressing TempChannelX.dds\ncompressing TempChannelY.dds\n"), std::string::npos)
        << result.err;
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

// The lines of a file that its writer has finished; waits up to five
// seconds for `count` of them.
std::vector<std::string> linesOnceThere(const std::string& path, size_t count)
{
    std::vector<std::string> lines;
    for (int waited = 0; waited < 500; ++waited) {
        lines.clear();
        const std::string text = fileExists(path) ? readAll(path) : "";
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// A compressor that notes its process and waits to be ended while `hold`
// exists, and otherwise compresses.
std::string heldCompressor(const std::string& hold, const std::string& started)
{
    return compressorScript("if [ -e " + shellQuote(hold) + " ]; then echo $$ >> " + shellQuote(started) +
                            "; exec sleep 60; fi");
}

// However the run is ended by a signal (asked to stop, a closed terminal,
// Ctrl+\\, a reader of its output gone), its compressor ends and its
// private folder goes; the run ends with that signal.
TEST(ExternalCompressor, EveryInterruptionRemovesThePrivateFolder)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        OptionsWorkspace space(CompressorBeside::None);
        const std::string hold = space.dir.file("hold"), started = space.dir.file("started");
        writeAll(hold, "");
        space.setCompressorScript(heldCompressor(hold, started));
        writeHeightMap(space.work + "/map.png", 12, 8);
        // No core file from SIGQUIT in the work folder.
        const int tool = startIn(
            space.work, space.command("--external-compressor -o out.dds map.png", "ulimit -c 0; " + space.setup()));
        const std::vector<std::string> compressor = linesOnceThere(started, 1);
        ASSERT_EQ(compressor.size(), 1u);
        ASSERT_EQ(filesIn(space.temporary).size(), 1u);

        kill(tool, signalNumber);
        const int status = waitForStatus(tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(kill(std::stoi(compressor[0]), 0), -1);  // the compressor has gone too
        EXPECT_EQ(filesIn(space.work), Names({"map.png"}));
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
}

// A run killed outright cannot clean up; the next run removes its private
// folder, but not the folder of a run that still works.
TEST(ExternalCompressor, AKilledRunsFolderGoesWithTheNextRunAndALiveRunsStays)
{
    OptionsWorkspace space(CompressorBeside::None);
    const std::string hold = space.dir.file("hold"), started = space.dir.file("started");
    writeAll(hold, "");
    space.setCompressorScript(heldCompressor(hold, started));
    writeHeightMap(space.work + "/map.png", 12, 8);
    const std::string command = "--external-compressor -o out.dds map.png";

    const int live = startIn(space.work, space.command(command, space.setup()));
    ASSERT_EQ(linesOnceThere(started, 1).size(), 1u);
    const Names liveFolder = filesIn(space.temporary);
    ASSERT_EQ(liveFolder.size(), 1u);
    const Names liveFiles = filesIn(space.temporary + "/" + liveFolder[0]);

    const int killed = startIn(space.work, space.command(command, space.setup()));
    const std::vector<std::string> compressors = linesOnceThere(started, 2);
    ASSERT_EQ(compressors.size(), 2u);
    kill(killed, SIGKILL);
    waitForStatus(killed);
    Names left = filesIn(space.temporary);
    left.erase(std::remove(left.begin(), left.end(), liveFolder[0]), left.end());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(filesIn(space.temporary + "/" + left[0]), Names({"Run.lock", "TempChannelX.dds"}));

    fs::remove(hold);
    const RunResult next = space.run("--external-compressor --quiet -o next.dds map.png");
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(filesIn(space.temporary), liveFolder);
    EXPECT_EQ(filesIn(space.temporary + "/" + liveFolder[0]), liveFiles);

    kill(live, SIGTERM);
    waitForStatus(live);
    for (const std::string& pid : compressors) kill(std::stoi(pid), SIGKILL);  // the killed run's, if still there
    EXPECT_EQ(filesIn(space.temporary), Names());
}

// Only a folder that a run of this user made, and only the names a run
// makes in it: a link, a folder open to others, a lock still held and a
// file of someone else's stop the removal.
TEST(ExternalCompressor, AbandonedFoldersAreRemovedOnlyWhenTheyAreSurelyARunsOwn)
{
    TempDir dir;
    const std::string temporary = dir.file("tmp"), elsewhere = dir.file("elsewhere");
    const Names runFiles = {"Run.lock", "TempChannelX.dds", "TempChannelX.dds.partial"};
    const auto plant = [&](const std::string& folder, const Names& names, fs::perms mode) {
        fs::create_directories(folder);
        for (const std::string& name : names) writeAll(folder + "/" + name, "x");
        fs::permissions(folder, mode);
    };
    fs::create_directories(temporary);
    plant(temporary + "/bumpweld-killed", runFiles, fs::perms::owner_all);
    plant(temporary + "/bumpweld-shared", runFiles, fs::perms::owner_all | fs::perms::group_read);
    plant(temporary + "/bumpweld-extra", {"Run.lock", "TempChannelY.dds", "notes.txt"}, fs::perms::owner_all);
    plant(temporary + "/bumpweld-nolock", {"TempChannelX.dds"}, fs::perms::owner_all);
    plant(temporary + "/bumpweld-live", runFiles, fs::perms::owner_all);
    plant(elsewhere, runFiles, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, temporary + "/bumpweld-link");
    // A run that lives holds its lock.
    const int liveLock = open((temporary + "/bumpweld-live/Run.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(liveLock, LOCK_EX), 0);

    removeAbandonedWorkFolders(
        temporary, {"TempChannelX.dds", "TempChannelX.dds.partial", "TempChannelY.dds", "TempChannelY.dds.partial"});
    close(liveLock);

    EXPECT_EQ(filesIn(temporary),
              Names({"bumpweld-extra", "bumpweld-link", "bumpweld-live", "bumpweld-nolock", "bumpweld-shared"}));
    EXPECT_EQ(filesIn(temporary + "/bumpweld-extra"), Names({"notes.txt"}));
    EXPECT_EQ(filesIn(temporary + "/bumpweld-live"), runFiles);
    EXPECT_EQ(filesIn(temporary + "/bumpweld-nolock"), Names({"TempChannelX.dds"}));
    EXPECT_EQ(filesIn(temporary + "/bumpweld-shared"), runFiles);
    EXPECT_EQ(filesIn(elsewhere), runFiles);
}

}  // namespace
