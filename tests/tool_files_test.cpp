// The tool and the files around a run, through the real executables: an
// output that replaces the old one only when whole, temporary files that are
// the run's own, runs side by side in one folder, interruptions, inputs that
// must not be destroyed, and the search for the compressor.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/ProcessRunner.h"
#include "tests/TempDir.h"
#include "tests/ToolWorkspace.h"
#include "tool/external/ExecutableFolder.h"

namespace fs = std::filesystem;

namespace {

// Standard output of a good run, compared byte for byte. It holds the output's name, so the tests
// that use it must call their input map.dds.
const std::string PROGRESS_OUTPUT = "\nGenerating 3Dc texture\nDeleting temporary files\nOutputting file: map3Dc.dds\n";
using Names = std::vector<std::string>;

// What a run makes of a height map on its own, in a folder of its own.
std::string soloOutput(const std::string& input)
{
    // A fresh workspace gives bytes that no neighbouring run or planted file can have touched,
    // which makes them the reference for the tests below. The input is copied, so the caller's
    // folder stays as it was.
    Workspace solo;
    const std::string name = fs::path(input).filename().string();
    fs::copy_file(input, solo.work + "/" + name);
    EXPECT_EQ(solo.run(shellQuote(name)).exitCode, 0);
    // The output takes the input's stem: b.png gives b3Dc.dds.
    return readAll(solo.work + "/" + fs::path(name).stem().string() + "3Dc.dds");
}

TEST(ToolOutput, ANameThatCannotTakeTheOutputEndsWithMinusOneAndKeepsWhatWasThere)
{
    const struct {
        const char* what;
        // Plain function pointers are enough because the lambdas capture nothing. The intact
        // checks look at the name itself and do not follow a link, so a link replaced by a file
        // would be noticed.
        void (*plant)(const std::string& output);
        bool (*intact)(const std::string& output);
        const char* reason;  // on standard error
    } cases[] = {
        {"a directory", [](const std::string& o) { fs::create_directory(o); },
         [](const std::string& o) { return fs::is_directory(fs::symlink_status(o)); }, "map3Dc.dds: is a folder\n"},
        {"a dangling link", [](const std::string& o) { fs::create_symlink("missing/map3Dc.dds", o); },
         [](const std::string& o) { return fs::read_symlink(o) == "missing/map3Dc.dds"; },
         "map3Dc.dds: is a link that leads nowhere\n"},
        {"a link to a full device", [](const std::string& o) { fs::create_symlink("/dev/full", o); },
         [](const std::string& o) { return fs::read_symlink(o) == "/dev/full"; },
         "map3Dc.dds: is a device, FIFO or socket, not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace space;
        writeHeightMap(space.work + "/map.dds", 8, 8);
        c.plant(space.work + "/map3Dc.dds");
        const RunResult result = space.run("map.dds");
        // The tool ends with -1, of which the system keeps the low 8 bits: 255.
        EXPECT_EQ(result.exitCode, 255);
        // The progress lines come first, so the refusal is reported only after the texture has
        // been generated and the temporary files deleted.
        EXPECT_EQ(result.out, PROGRESS_OUTPUT + "Couldn't write \"map3Dc.dds\"\n");
        EXPECT_EQ(result.err, c.reason);
        // Beside the input and the planted name nothing may be left, neither a channel file nor a
        // partly written output.
        EXPECT_EQ(filesIn(space.work), Names({"map.dds", "map3Dc.dds"}));
        EXPECT_TRUE(c.intact(space.work + "/map3Dc.dds"));
    }
}

TEST(ToolOutput, ReplacesAnEarlierOutputWholeKeepingItsPermissionsAndLinks)
{
    Workspace space;
    writeHeightMap(space.work + "/map.dds", 12, 8);
    const std::string expected = soloOutput(space.work + "/map.dds");

    writeAll(space.work + "/map3Dc.dds", "an earlier output");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so an output
    // created afresh without taking over the old permissions would be noticed.
    fs::permissions(space.work + "/map3Dc.dds", fs::perms(0640));
    EXPECT_EQ(space.run("map.dds").exitCode, 0);
    EXPECT_EQ(readAll(space.work + "/map3Dc.dds"), expected);
    EXPECT_EQ(fs::status(space.work + "/map3Dc.dds").permissions(), fs::perms(0640));

    // A link to a file: the file gets the output, the link stays.
    fs::create_directory(space.dir.file("assets"));
    writeAll(space.dir.file("assets/rock.dds"), "an earlier output");
    // The name must be free first, because create_symlink fails on one that exists.
    fs::remove(space.work + "/map3Dc.dds");
    // A relative link is resolved from the folder it lies in, so ../assets leads from the work
    // folder to the assets folder beside it.
    fs::create_symlink("../assets/rock.dds", space.work + "/map3Dc.dds");
    EXPECT_EQ(space.run("map.dds").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(space.work + "/map3Dc.dds"));
    EXPECT_EQ(readAll(space.dir.file("assets/rock.dds")), expected);
    // Nothing may be left beside the link's target either, in case the new output was first
    // written there under another name.
    EXPECT_EQ(filesIn(space.dir.file("assets")), Names({"rock.dds"}));
}

TEST(ToolConcurrency, RunsSideBySideInOneFolderEachMakeTheirOwnOutput)
{
    Workspace space;
    // Same sizes and different ones, several kinds, and one input twice.
    const std::vector<std::pair<std::string, std::vector<int>>> maps = {
        {"a.png", {64, 64, 0}}, {"b.png", {64, 64, 1}}, {"c.tga", {40, 24, 2}},
        {"d.bmp", {96, 32, 3}}, {"e.dds", {64, 64, 4}}, {"f.pcx", {20, 52, 5}},
    };
    std::vector<std::string> expected;
    Names names;
    // The third number goes to writeHeightMap as its last argument and differs from map to map.
    // a.png, b.png and e.dds share a size, so the file size alone would not show an output made
    // from another run's channels.
    for (const auto& map : maps) {
        writeHeightMap(space.work + "/" + map.first, map.second[0], map.second[1], map.second[2]);
        expected.push_back(soloOutput(space.work + "/" + map.first));
        names.push_back(map.first);
        names.push_back(fs::path(map.first).stem().string() + "3Dc.dds");
    }
    // The names are compared with a sorted folder listing. In byte order "a.png" comes before
    // "a3Dc.dds", because '.' sorts before '3'.
    std::sort(names.begin(), names.end());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> runs;
        // The runs are all started before the first is waited for, so that they overlap in the one
        // folder.
        for (const auto& map : maps) runs.push_back(startIn(space.work, space.command(map.first)));
        // A second run on a.png competes for the same output name. Both make the same bytes, so
        // whichever finishes last, the result must match.
        runs.push_back(startIn(space.work, space.command(maps[0].first)));
        for (int pid : runs) {
            const int status = waitForStatus(pid);
            // The raw wait status also tells a run ended by a signal from one that exited with a
            // code.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (size_t i = 0; i < maps.size(); ++i)
            EXPECT_TRUE(readAll(space.work + "/" + fs::path(maps[i].first).stem().string() + "3Dc.dds") == expected[i])
                << maps[i].first;
        EXPECT_EQ(filesIn(space.work), names);
        // Removing the outputs forces the next round to make them again. Otherwise leftovers from
        // this round could pass its checks.
        for (const auto& map : maps) fs::remove(space.work + "/" + fs::path(map.first).stem().string() + "3Dc.dds");
    }
}

TEST(ToolTemporaryFiles, WhatStandsAtATemporaryNameIsRemovedNeverWrittenThrough)
{
    // Five names times three kinds of planted entry make 15 cases, each in a workspace of its own.
    // They cover the channel files, their partial forms and the lock.
    for (const std::string name : {"TempChannelX.dds", "TempChannelY.dds", "TempChannelX.dds.partial",
                                   "TempChannelY.dds.partial", "TempChannels.lock"}) {
        for (const std::string planted : {"link", "fifo", "stale file"}) {
            SCOPED_TRACE(name + ": " + planted);
            Workspace space;
            writeHeightMap(space.work + "/map.dds", 12, 8);
            const std::string expected = soloOutput(space.work + "/map.dds");
            // The victim lies outside the work folder, so only a write through the planted link
            // could change it.
            const std::string victim = space.dir.file("victim.dds");
            writeAll(victim, "another user's file");
            const std::string at = space.work + "/" + name;
            if (planted == "link") fs::create_symlink(victim, at);
            if (planted == "fifo") {
                // Opening a FIFO for writing waits for a reader, and there is none here, so a run
                // that opened it instead of removing it would hang.
                ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
            }
            // The stale file is a readable height map, not junk, so using it by mistake would show
            // in the output bytes and not as an error.
            if (planted == "stale file") fs::copy_file(space.work + "/map.dds", at);

            const RunResult result = space.run("map.dds");
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, PROGRESS_OUTPUT);
            EXPECT_EQ(readAll(victim), "another user's file");
            EXPECT_TRUE(readAll(space.work + "/map3Dc.dds") == expected);
            // The planted entry is gone too, also where the run used that name for a file of its
            // own.
            EXPECT_EQ(filesIn(space.work), Names({"map.dds", "map3Dc.dds"}));
        }
    }
}

TEST(ToolTemporaryFiles, ADirectoryAtATemporaryNameStopsTheRunAndStays)
{
    const struct {
        const char* name;
        const char* message;
        std::string reason;  // on standard error
    } cases[] = {
        {"TempChannelX.dds", "Couldn't write \"TempChannelX.dds\"\n", "TempChannelX.dds: is a folder\n"},
        {"TempChannelY.dds", "Couldn't write \"TempChannelY.dds\"\n", "TempChannelY.dds: is a folder\n"},
        {"TempChannelX.dds.partial", "Couldn't write \"TempChannelX.dds\"\n",
         "TempChannelX.dds: a folder has the name \"TempChannelX.dds.partial\"\n"},
        {"TempChannels.lock", "Couldn't lock \"TempChannels.lock\"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace space;
        writeHeightMap(space.work + "/map.dds", 12, 8);
        fs::create_directory(space.work + "/" + c.name);
        // The file inside shows that the folder was not emptied, and a folder with contents cannot
        // be removed by a plain remove.
        writeAll(space.work + "/" + c.name + "/inside", "kept");
        const RunResult result = space.run("map.dds");
        EXPECT_EQ(result.exitCode, 255);
        // The message is the whole output. The run stops before the first progress line.
        EXPECT_EQ(result.out, c.message);
        EXPECT_EQ(result.err, c.reason);
        // With the folder at the Y name, the X channel file may already have been written, and it
        // must be gone again. Capitals sort before small letters, so the folder's name comes
        // first.
        EXPECT_EQ(filesIn(space.work), Names({c.name, "map.dds"}));
        EXPECT_EQ(readAll(space.work + "/" + c.name + "/inside"), "kept");
    }
}

TEST(ToolInput, AnInputTheRunWouldOverwriteIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char* input;
        const char* message;
        // Turns the workspace's map.dds into the clash. The "./" spelling, the symbolic link and
        // the hard link show that comparing the two names as text is not enough: what counts is
        // whether they lead to the same file.
        void (*prepare)(const std::string& work);
    } cases[] = {
        {"TempChannelX.dds", "Couldn't use \"TempChannelX.dds\": it is the temporary file \"TempChannelX.dds\"\n",
         [](const std::string& w) { fs::rename(w + "/map.dds", w + "/TempChannelX.dds"); }},
        {"./TempChannelY.dds", "Couldn't use \"./TempChannelY.dds\": it is the temporary file \"TempChannelY.dds\"\n",
         [](const std::string& w) { fs::rename(w + "/map.dds", w + "/TempChannelY.dds"); }},
        {"map.dds", "Couldn't use \"map.dds\": it is the output file \"map3Dc.dds\"\n",
         [](const std::string& w) { fs::create_symlink("map.dds", w + "/map3Dc.dds"); }},
        {"map.dds", "Couldn't use \"map.dds\": it is the output file \"map3Dc.dds\"\n",
         [](const std::string& w) { fs::create_hard_link(w + "/map.dds", w + "/map3Dc.dds"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Workspace space;
        writeHeightMap(space.work + "/map.dds", 12, 8);
        // Read before prepare, which in two of the cases renames map.dds.
        const std::string before = readAll(space.work + "/map.dds");
        c.prepare(space.work);
        // Taken after prepare, so the planted link or new name counts as part of the folder and
        // only the run's own changes would show.
        const Names names = filesIn(space.work);
        const RunResult result = space.run(c.input);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, c.message);
        EXPECT_EQ(filesIn(space.work), names);
        EXPECT_EQ(readAll(space.work + "/" + c.input), before);
    }
}

TEST(ToolInput, InputsThatAreNotRegularFilesAreRefused)
{
    Workspace space;
    fs::create_directory(space.work + "/d.tga");
    // The names have image extensions, so the refusal cannot come from an unknown file type.
    ASSERT_EQ(mkfifo((space.work + "/f.png").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", space.work + "/z.dds");
    for (const std::string name : {"d.tga", "f.png", "z.dds"}) {
        // A run that blocked on the FIFO or read /dev/zero for ever would be ended by the time limit.
        const RunResult result = space.run(name, "ulimit -t 20; ");
        EXPECT_EQ(result.exitCode, 255) << name;
        EXPECT_EQ(result.out, "Couldn't open \"" + name + "\"\n");
    }
    // Only the three planted names remain, so the run was refused without leaving a lock or
    // channel file.
    EXPECT_EQ(filesIn(space.work), Names({"d.tga", "f.png", "z.dds"}));
}

// Waits for a file to hold a line; empty after 30 seconds.
std::string waitForLine(const std::string& path)
{
    // 3000 waits of 10 milliseconds make the 30 seconds.
    for (int waited = 0; waited < 3000; ++waited) {
        const std::string text = readAll(path);
        // The shell creates the file before it writes to it, so an empty text or one without its
        // newline may still be growing. Taking it early could give only the first digits of a
        // process number.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

TEST(ToolInterrupt, EndsTheCompressorAndRemovesEverythingTheRunMade)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // The X file is compressed; on the Y file the compressor says who it
        // is and waits to be ended.
        Workspace space(compressorScript("case \"$6\" in *Y*) echo $$ > ../compressor.pid; exec sleep 60;; esac"));
        // The compressor is called with -f DXT5 -mf BOX -nologo and then the file, which makes the
        // file its sixth argument, the $6 that the script looks at.
        writeHeightMap(space.work + "/map.dds", 12, 8);
        writeAll(space.work + "/map3Dc.dds", "an earlier output");
        const int tool = startIn(space.work, space.command("map.dds"));
        // Once the line is there, the X file is done and the compressor is busy with Y, so the
        // signal arrives at a known point. exec keeps the process number, so the number written
        // belongs to the sleep itself.
        const std::string compressor = waitForLine(space.dir.file("compressor.pid"));
        ASSERT_FALSE(compressor.empty());
        // Confirms that there is something to clean up: both channel files and the lock exist when
        // the signal is sent.
        EXPECT_EQ(filesIn(space.work),
                  Names({"TempChannelX.dds", "TempChannelY.dds", "TempChannels.lock", "map.dds", "map3Dc.dds"}));

        kill(tool, signalNumber);
        const int status = waitForStatus(tool);
        // The tool must die by the signal itself and not exit with a code, so that a shell or make
        // that started it sees the interruption.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        // Signal 0 sends nothing and only asks whether the process exists. An ended process that
        // nobody has waited for still counts as existing, so this also needs the compressor to
        // have been reaped.
        EXPECT_EQ(kill(std::stoi(compressor), 0), -1);  // the compressor has gone too
        EXPECT_EQ(errno, ESRCH);
        EXPECT_EQ(filesIn(space.work), Names({"map.dds", "map3Dc.dds"}));
        EXPECT_EQ(readAll(space.work + "/map3Dc.dds"), "an earlier output");
    }
}

TEST(ToolCompressorSearch, ACandidateThatCannotStartDoesNotHideTheOneOnPath)
{
    const struct {
        const char* what;
        void (*plant)(const std::string& path);
    } cases[] = {
        {"a directory", [](const std::string& p) { fs::create_directory(p); }},
        {"a file without permission to run", [](const std::string& p) { writeAll(p, "#!/bin/sh\nexit 0\n"); }},
        {"a script without an interpreter line",
         [](const std::string& p) {
             // Without a "#!" line the system refuses to execute the file, though a shell would
             // run it. It would then exit with 0 and compress nothing, so falling back to a shell
             // would show here.
             writeAll(p, "exit 0\n");
             // Permission to run is given so that the missing interpreter line is the only reason
             // why the start fails.
             fs::permissions(p, fs::perms::owner_all);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the place beside the tool empty, so that the candidate that cannot start is
        // planted there, ahead of the good compressor on PATH.
        Workspace space(CompressorBeside::None);
        c.plant(space.bin + "/texconv.exe");
        fs::create_directory(space.dir.file("path"));
        fs::copy_file(COMPRESSOR_PATH, space.dir.file("path/texconv.exe"));
        writeHeightMap(space.work + "/map.dds", 12, 8);
        // The folder with the good compressor stands first. The system folders stay on PATH for
        // the shell and for what a compressor script may call.
        const RunResult result = runIn(space.work, "PATH=" + shellQuote(space.dir.file("path")) + ":/usr/bin:/bin " +
                                                       shellQuote(space.bin + "/bumpweld") + " map.dds");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, PROGRESS_OUTPUT);
        EXPECT_TRUE(readAll(space.work + "/map3Dc.dds") == soloOutput(space.work + "/map.dds"));
    }
}

TEST(ToolCompressorSearch, FindsTheCompressorBesideAToolDeeperThanPathMax)
{
    TempDir dir;
    writeHeightMap(dir.file("map.dds"), 12, 8);
    // Folders are made and entered one at a time (by bash, whose cd takes
    // that): no path of more than PATH_MAX bytes is ever handed to the system.
    const std::string folder(200, 'f');
    // Exit code 9 marks a folder that could not be made or entered. The test of ${#PWD} fails the
    // run if the path is not longer than 4096 after all, so the test cannot pass on a short one.
    // The tool is started as ../bumpweld from a work folder one level below it.
    const std::string script = "for i in $(seq 25); do mkdir " + folder + " && cd " + folder + " || exit 9; done; cp " +
                               shellQuote(TOOL_PATH) + " " + shellQuote(COMPRESSOR_PATH) + " . && mkdir work && cp " +
                               shellQuote(dir.file("map.dds")) + " work/ && cd work && [ ${#PWD} -gt 4096 ] && " +
                               "PATH=/usr/bin:/bin ../bumpweld map.dds";
    const RunResult result = runIn(dir.path(), "bash -c " + shellQuote(script));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, PROGRESS_OUTPUT);
    runIn(dir.path(), "rm -rf " + folder);  // a tree too deep for std::filesystem to remove
}

// An empty, "." or other relative PATH entry names a place in the current
// folder, which is never searched: neither form runs a compressor found
// there, and --version does not name it. The same folder named absolutely
// is searched, also by the option form, whose compressor starts elsewhere.
TEST(ToolCompressorSearch, OnlyAbsolutePathEntriesAreSearched)
{
    // These texts end in a colon because /usr/bin:/bin is joined straight on. ":" alone therefore
    // gives ":/usr/bin:/bin", whose first entry is empty and by convention means the current
    // folder.
    const struct {
        const char* path;    // before /usr/bin:/bin; "WORK" stands for the work folder
        const char* folder;  // where texconv.exe lies, in the work folder
        bool found;
    } cases[] = {
        {"tools:", "tools", false},
        {".:", ".", false},
        {":", ".", false},
        {"WORK/tools:", "tools", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OptionsWorkspace space(CompressorBeside::None);
        const std::string folder = space.work + "/" + c.folder;
        fs::create_directories(folder);
        fs::copy_file(COMPRESSOR_PATH, folder + "/texconv.exe");
        writeHeightMap(space.work + "/map.dds", 12, 8);
        std::string path = c.path;
        // Only the four letters of WORK are replaced, so "WORK/tools:" becomes the absolute path
        // of the same folder that the first case names as "tools".
        if (path.rfind("WORK", 0) == 0) path.replace(0, 4, space.work);
        // The quoted path and /usr/bin:/bin touch, so the shell takes them as one word.
        const std::string setup = space.setup() + "PATH=" + shellQuote(path) + "/usr/bin:/bin exec ";
        const auto run = [&](const std::string& arguments) {
            return runIn(space.work, setup + shellQuote(space.bin + "/bumpweld") + " " + arguments);
        };

        const std::string expectedVersion =
            c.found ? "compressor: " + fs::path(folder + "/texconv.exe").lexically_normal().string() + "\n"
                    : "compressor: texconv.exe, not found beside bumpweld or on PATH\n";
        const std::string version = run("--version").out;
        // The first line of --version is cut off, and what follows must be the compressor line and
        // nothing more.
        EXPECT_EQ(version.substr(version.find('\n') + 1), expectedVersion);
        // The same search is tried through both forms of the command line: here with options and a
        // named output, below with just the input.
        EXPECT_EQ(run("--external-compressor --quiet -o options.dds map.dds").exitCode, c.found ? 0 : 255);
        const RunResult original = run("map.dds");
        EXPECT_EQ(original.exitCode, c.found ? 0 : 255);
        if (!c.found) {
            EXPECT_EQ(original.out, "Couldn't run \"texconv.exe -f DXT5 -mf BOX -nologo TempChannelX.dds\"\n");
        }
        // Whether the compressor was found or not, the runs must leave nothing in the temporary
        // folder.
        EXPECT_EQ(filesIn(space.temporary), Names());
    }
}

// Installed, the compressor lies in a folder of the package's own
// (<prefix>/libexec/bumpweld), which comes before the tool's own folder.
TEST(ToolCompressorSearch, TheInstallsProgramFolderComesFirst)
{
    // The compressor beside the tool does nothing but exit with 3, so choosing it over the one in
    // the package's folder would make the run fail.
    Workspace space("#!/bin/sh\nexit 3\n");
    // BUMPWELD_PRIVATE_PROGRAMS is taken relative to the tool's folder. The path is made canonical
    // and normalised so that it can be compared as text with what --version prints.
    const std::string privateFolder =
        (fs::canonical(space.bin) / BUMPWELD_PRIVATE_PROGRAMS).lexically_normal().string();
    fs::create_directories(privateFolder);
    fs::copy_file(COMPRESSOR_PATH, privateFolder + "/texconv.exe");
    writeHeightMap(space.work + "/map.dds", 12, 8);
    const RunResult result = space.run("map.dds");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, PROGRESS_OUTPUT);
    const std::string version = space.run("--version").out;
    EXPECT_EQ(version.substr(version.find('\n') + 1), "compressor: " + privateFolder + "/texconv.exe\n");
    // --help names the folders in the order they are searched.
    std::string help;
    // Runs of white space become one space, so the place where the help text is wrapped does not
    // matter: "then\n    on PATH" reads as "then on PATH".
    for (const char c : space.run("--help").out) {
        // isspace is undefined for negative values, which a plain char may hold, so the cast is
        // needed.
        if (!std::isspace(static_cast<unsigned char>(c))) help += c;
        else if (!help.empty() && help.back() != ' ') help += ' ';
    }
    EXPECT_NE(help.find(std::string("(default: texconv.exe, looked for in bumpweld's ") + BUMPWELD_PRIVATE_PROGRAMS +
                        ", then beside bumpweld, then on PATH)"),
              std::string::npos)
        << help;
}

// Without /proc the tool's folder comes from the name it was started by,
// taken from the current folder, links resolved as /proc/self/exe has them.
TEST(ToolCompressorSearch, WithoutProcTheFolderComesFromTheStartName)
{
    TempDir dir;
    // The temporary folder's own path may go through links. The canonical form is what a fully
    // resolved result has to equal.
    const std::string real = fs::canonical(dir.path()).string() + "/real";
    fs::create_directories(real);
    // The contents do not matter because it is never started. It only has to exist for its name to
    // be resolved.
    writeAll(real + "/bumpweld", "");
    fs::create_directory_symlink(real, dir.file("linked"));
    // Stands in for the link /proc/self/exe in the last check.
    fs::create_symlink(real + "/bumpweld", dir.file("exe"));
    const std::string relative = fs::relative(dir.file("linked/bumpweld")).string();
    // Makes sure that the start name really is relative, since otherwise the first check below
    // would repeat the second.
    ASSERT_NE(relative.front(), '/');

    const char* const noProc = "/no-such-proc/self/exe";
    EXPECT_EQ(executableFolder(noProc, relative.c_str()), real);
    EXPECT_EQ(executableFolder(noProc, dir.file("linked/bumpweld").c_str()), real);
    // Without a start name, or with one that leads to no file, the answer is an empty folder name
    // and not a guess.
    EXPECT_EQ(executableFolder(noProc, nullptr), "");
    EXPECT_EQ(executableFolder(noProc, dir.file("missing").c_str()), "");
    // With /proc its link wins over the start name.
    EXPECT_EQ(executableFolder(dir.file("exe").c_str(), "/elsewhere/bumpweld"), real);
}

}  // namespace
