// Where the tool's output goes, through the real executable: an output
// that cannot be written says why on standard error and leaves everything
// as it was, a name that leads to an open descriptor (/dev/stdout) or
// through another link of a process (/proc/self/exe) is never replaced,
// "-o -" writes the bytes to standard output, and a name as long as the
// folder takes is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/ToolWorkspace.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const std::string EARLIER_LINES = "earlier lines of the build\n";

TEST(ToolOutput, AnOutputThatCannotBeWrittenSaysWhyAndChangesNothing)
{
    const bool root = geteuid() == 0;  // root writes into read-only folders
    const std::string descriptorReason =
        ": leads to an open file descriptor (as /dev/stdout does), whose file is never replaced\n";
    const std::string processReason =
        ": leads through a process's link in /proc (as /proc/self/exe does), whose file is never replaced\n";
    const struct {
        std::string output;
        std::string redirect;  // shell text after the arguments
        std::string reason;
    } cases[] = {
        {"no folder/out.dds", "", ": cannot create: No such file or directory\n"},
        {"read-only/out.dds", "", ": cannot create: Permission denied\n"},
        {"folder.dds", "", ": is a folder\n"},
        {"/dev/stdout", " >> build.log", descriptorReason},
        {"/dev/fd/1", " >> build.log", descriptorReason},
        {"/proc/self/fd/1", " >> build.log", descriptorReason},
        {"/dev/stderr", " 2>> build.log", descriptorReason},
        {"/proc/self/fd/3", " 3>> build.log", descriptorReason},
        // The tool's own file (a copy in the workspace) and its folder.
        {"/proc/self/exe", "", processReason},
        {"/proc/self/cwd/out.dds", "", processReason},
    };
    for (const auto& c : cases) {
        if (root && c.output == "read-only/out.dds") continue;
        SCOPED_TRACE(c.output + c.redirect);
        OptionsWorkspace space;
        writeHeightMap(space.work + "/map.png", 12, 8);
        writeAll(space.work + "/build.log", EARLIER_LINES);
        fs::create_directory(space.work + "/folder.dds");
        fs::create_directory(space.work + "/read-only");
        fs::permissions(space.work + "/read-only", fs::perms(0555));
        const Names before = filesIn(space.work);

        const RunResult result = space.run("-o " + shellQuote(c.output) + " -- map.png" + c.redirect);
        EXPECT_EQ(result.exitCode, 255);
        const std::string log = readAll(space.work + "/build.log");
        ASSERT_EQ(log.substr(0, EARLIER_LINES.size()), EARLIER_LINES);
        const std::string said = result.out + result.err + log.substr(EARLIER_LINES.size());
        EXPECT_NE(said.find("Couldn't write \"" + c.output + "\"\n"), std::string::npos) << said;
        EXPECT_NE(said.find(c.output + c.reason), std::string::npos) << said;
        EXPECT_EQ(filesIn(space.work), before);
        EXPECT_TRUE(readAll(space.bin + "/bumpweld") == readAll(TOOL_PATH));
        EXPECT_EQ(filesIn(space.work + "/folder.dds"), Names());
        fs::permissions(space.work + "/read-only", fs::perms::owner_all);
        EXPECT_EQ(filesIn(space.work + "/read-only"), Names());
    }
}

// The original form keeps its messages on standard output; the reason follows on standard error.
TEST(ToolOutput, TheOriginalFormSaysWhyOnStandardError)
{
    Workspace space;
    writeHeightMap(space.work + "/map.png", 8, 8);
    fs::create_symlink("/dev/stdout", space.work + "/map3Dc.dds");
    const RunResult result = space.run("map.png >> build.log");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(readAll(space.work + "/build.log"), "\nGenerating 3Dc texture\nDeleting temporary files\n"
                                                  "Outputting file: map3Dc.dds\nCouldn't write \"map3Dc.dds\"\n");
    EXPECT_EQ(result.err, "map3Dc.dds: leads to an open file descriptor (as /dev/stdout does), whose file is never "
                          "replaced\n");
    EXPECT_TRUE(fs::is_symlink(space.work + "/map3Dc.dds"));
}

// "-o -": the bytes of "-o file" on standard output, to a file or through a
// pipe, and every message on standard error.
TEST(ToolOutput, DashWritesTheOutputsBytesToStandardOutput)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 20, 12);
    ASSERT_EQ(space.run("--quiet -o file.dds map.png").exitCode, 0);
    const std::string expected = space.output("file.dds");

    RunResult result = space.run("-o - map.png");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out == expected);
    EXPECT_EQ(result.err, "\nGenerating 3Dc texture\nOutputting file: -\n");

    for (const std::string options : {"--quiet", "--quiet --external-compressor"}) {
        SCOPED_TRACE(options);
        result = runIn(space.work, "{ (" + space.command(options + " -o - map.png", space.setup()) +
                                       "); echo $? > status; } | cat > piped.dds");
        EXPECT_EQ(readAll(space.work + "/status"), "0\n");
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_TRUE(space.output("piped.dds") == expected);
    }
    EXPECT_EQ(filesIn(space.work), Names({"file.dds", "map.png", "piped.dds", "status"}));
    EXPECT_EQ(filesIn(space.temporary), Names());
}

TEST(ToolOutput, DashFailsWithAReasonNeverASignal)
{
    OptionsWorkspace space;
    writeHeightMap(space.work + "/map.png", 8, 8);
    writeHeightMap(space.work + "/large.png", 512, 512);
    const std::string tryHelp = "Try \"bumpweld --help\".\n";

    // A reader that stops early: the write fails with the system's reason.
    RunResult result = runIn(space.work, "{ (" + space.command("-o - large.png", space.setup()) +
                                             "); echo $? > status; } | head -c 100 > /dev/null");
    EXPECT_EQ(readAll(space.work + "/status"), "255\n");
    EXPECT_EQ(result.err, "\nGenerating 3Dc texture\nOutputting file: -\nCouldn't write \"-\"\n-: cannot write: Broken "
                          "pipe\n");

    result = space.run("-o - map.png large.png");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.err, "bumpweld: -o names the output of one input; use --output-dir for several\n" + tryHelp);

    // A terminal would only be garbled: refused before anything is read.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) GTEST_SKIP() << "no terminal to be had";
    const std::string terminalName = ptsname(terminal);
    result = space.run("-o - map.png > " + shellQuote(terminalName));
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.err,
              "bumpweld: -o - writes the output's bytes to standard output, which is a terminal here\n" + tryHelp);
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_EQ(read(terminal, &byte, 1), -1);  // nothing was written to it: nothing to read
    close(terminal);
    EXPECT_EQ(filesIn(space.work), Names({"large.png", "map.png", "status"}));
}

// A name as long as the folder takes: the partial file beside it is named
// to fit, in both forms.
TEST(ToolOutput, ANameAsLongAsTheFolderTakesIsWritten)
{
    OptionsWorkspace space;
    const size_t limit = size_t(pathconf(space.work.c_str(), _PC_NAME_MAX));
    const std::string stem(limit - 7, 'h');  // the default output adds "3Dc.dds"
    const std::string input = stem + ".png";
    writeHeightMap(space.work + "/" + input, 12, 8);
    const std::string expected = originalFormOutput(space.work + "/" + input);
    const std::string output = std::string(limit - 4, 'o') + ".dds";

    RunResult result = space.run("--quiet -o " + output + " " + input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(space.output(output) == expected);

    result = space.Workspace::run(input);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string defaultOutput = stem + "3Dc.dds";
    EXPECT_TRUE(space.output(defaultOutput) == expected);
    EXPECT_EQ(filesIn(space.work), Names({input, defaultOutput, output}));
}

}  // namespace
