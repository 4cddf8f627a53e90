// Child processes: how they end, what reaches them, and ending them all
// with their grace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "system/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

ChildStart shell(const std::string& script)
{
    ChildStart start;
    start.program = "/bin/sh";
    start.arguments = {"sh", "-c", script};
    return start;
}

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

TEST(ChildProcess, TellsHowTheChildEnded)
{
    const struct {
        const char* script;
        bool succeeded;
        const char* abnormalEnd;
        const char* how;
    } cases[] = {
        {"exit 0", true, "", "ended with status 0"},
        {"exit 3", false, "", "ended with status 3"},
        {"kill -SEGV $$", false, "signal 11", "ended by signal 11"},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        ASSERT_TRUE(child.start(shell(c.script))) << c.script;
        EXPECT_TRUE(child.running());
        const ChildEnd end = child.wait();
        EXPECT_EQ(end.succeeded, c.succeeded) << c.script;
        EXPECT_EQ(end.abnormalEnd, c.abnormalEnd) << c.script;
        EXPECT_EQ(howChildEnded(end), c.how) << c.script;
        EXPECT_FALSE(child.running());
    }
}

TEST(ChildProcess, WordsReachTheProgramAsTheyAreInItsFolder)
{
    TempDir dir;
    // The script's $0, the first word after it, names the file it writes.
    ChildStart start = shell("{ pwd; printf '[%s]' \"$@\"; } > \"$0\"");
    start.arguments.push_back(dir.file("out"));
    // No shell reads these words: blanks, quotes and wildcards stay as they are.
    for (const char* word : {"two words", "\"quoted\"", "*", "$HOME", ""}) start.arguments.push_back(word);
    start.workingFolder = dir.path().c_str();
    ChildProcess child;
    ASSERT_TRUE(child.start(start));
    EXPECT_TRUE(child.wait().succeeded);
    char real[4096];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(readAll(dir.file("out")), std::string(real) + "\n[two words][\"quoted\"][*][$HOME][]");
}

TEST(ChildProcess, AProgramThatCannotStartIsRefused)
{
    TempDir dir;
    writeAll(dir.file("no-interpreter-line"), "exit 0\n");
    chmod(dir.file("no-interpreter-line").c_str(), 0700);
    for (const std::string& program : {dir.file("missing"), dir.path(), dir.file("no-interpreter-line")}) {
        ChildStart start;
        start.program = program;
        start.arguments = {"x"};
        ChildProcess child;
        EXPECT_FALSE(child.start(start)) << program;
        EXPECT_FALSE(child.running());
    }
}

// One child ends when asked, and says so in a file; one ignores the request
// and is ended outright once its grace is over.
TEST(ChildProcess, EndingThemAsksThenTellsAfterTheGrace)
{
    TempDir dir;
    ChildStart polite = shell("trap 'echo asked > \"$0\"; exit 0' TERM; while :; do sleep 0.01; done");
    polite.arguments.push_back(dir.file("asked"));
    polite.grace = milliseconds(5000);
    ChildStart stubborn = shell("trap '' TERM; echo > \"$0\"; while :; do sleep 0.01; done");
    stubborn.arguments.push_back(dir.file("stubborn-ready"));
    stubborn.grace = milliseconds(300);

    ChildProcess a, b;
    ASSERT_TRUE(a.start(polite));
    ASSERT_TRUE(b.start(stubborn));
    // Both shells have set their traps once the stubborn one has written its file.
    for (int tries = 0; tries < 500 && !fileExists(dir.file("stubborn-ready")); ++tries) usleep(10000);
    usleep(50000);

    const Clock::time_point start = Clock::now();
    endChildren();
    const long long took = msSince(start);
    EXPECT_GE(took, 300);   // the stubborn one had its grace
    EXPECT_LT(took, 4000);  // and the polite one did not need all of its own
    EXPECT_EQ(readAll(dir.file("asked")), "asked\n");
}

TEST(ChildProcess, OneGoingOutOfScopeIsEndedAndReaped)
{
    TempDir dir;
    const Clock::time_point start = Clock::now();
    {
        ChildStart sleeper = shell("echo $$ > \"$0\"; exec sleep 30");
        sleeper.arguments.push_back(dir.file("pid"));
        ChildProcess child;
        ASSERT_TRUE(child.start(sleeper));
        for (int tries = 0; tries < 500 && readAll(dir.file("pid")).empty(); ++tries) usleep(10000);
    }
    EXPECT_LT(msSince(start), 5000);
    const pid_t pid = pid_t(std::stol(readAll(dir.file("pid"))));
    EXPECT_EQ(kill(pid, 0), -1);  // not even a zombie is left
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
