// Child processes: how they end, where their output goes, how soon an
// ended one is noticed among several, and ending a group with its grace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "system/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr ChildGroup TEST_CHILDREN{7};

ChildStart shell(const std::string& script)
{
    ChildStart start;
    start.program = "/bin/sh";
    start.arguments = {"sh", "-c", script};
    start.group = TEST_CHILDREN;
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

TEST(ChildProcess, WordsReachTheProgramAsTheyAreInItsFolderAndFiles)
{
    TempDir dir;
    const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    ChildStart start = shell("pwd; printf '[%s]' \"$@\"; echo oops >&2");
    // No shell reads these words: blanks, quotes and wildcards stay as they are.
    for (const char* word : {"_", "two words", "\"quoted\"", "*", "$HOME", ""}) start.arguments.push_back(word);
    start.workingFolder = dir.path().c_str();
    start.standardOutput = out;
    start.standardError = err;
    ChildProcess child;
    ASSERT_TRUE(child.start(start));
    EXPECT_TRUE(child.wait().succeeded);
    close(out);
    close(err);
    char real[4096];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(readAll(dir.file("out")), std::string(real) + "\n[two words][\"quoted\"][*][$HOME][]");
    EXPECT_EQ(readAll(dir.file("err")), "oops\n");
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

// Of several children, the one that ends is the one reported, and the
// others keep running.
TEST(ChildProcess, WaitingForSeveralNoticesWhichOneEnded)
{
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    ChildProcess sleeper, gated;
    ASSERT_TRUE(sleeper.start(shell("exec sleep 30")));
    ChildStart start = shell("exec cat > /dev/null");
    // The child's standard input is our pipe: it ends once the pipe closes.
    const int savedInput = dup(0);
    dup2(gate[0], 0);
    ASSERT_TRUE(gated.start(start));
    dup2(savedInput, 0);
    close(savedInput);
    close(gate[0]);

    ChildEnd end;
    EXPECT_EQ(waitForAnyChild({&sleeper, &gated}, milliseconds(50), end), -1);  // neither has ended
    close(gate[1]);
    EXPECT_EQ(waitForAnyChild({&sleeper, &gated}, milliseconds(30000), end), 1);
    EXPECT_TRUE(end.succeeded);
    EXPECT_FALSE(gated.running());
    EXPECT_TRUE(sleeper.running());
}  // the sleeper is ended as it goes out of scope

TEST(ChildProcess, WaitingForSeveralGivesUpAfterTheTimeout)
{
    ChildProcess a, b;
    ASSERT_TRUE(a.start(shell("exec sleep 30")));
    ASSERT_TRUE(b.start(shell("exec sleep 30")));
    ChildEnd end;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waitForAnyChild({&a, &b}, milliseconds(200), end), -1);
    EXPECT_GE(msSince(start), 200);
    EXPECT_LT(msSince(start), 5000);

    // With none running there is nothing to wait for.
    ChildProcess neverStarted;
    const Clock::time_point again = Clock::now();
    EXPECT_EQ(waitForAnyChild({&neverStarted}, milliseconds(10000), end), -1);
    EXPECT_LT(msSince(again), 1000);
}

// One child ends when asked, and says so in a file; one ignores the request
// and is ended outright once its grace is over; a child of another group
// is left alone.
TEST(ChildProcess, EndingAGroupAsksThenTellsAfterTheGrace)
{
    TempDir dir;
    ChildStart polite = shell("trap 'echo asked > \"$0\"; exit 0' TERM; while :; do sleep 0.01; done");
    polite.arguments.push_back(dir.file("asked"));
    polite.grace = milliseconds(5000);
    ChildStart stubborn = shell("trap '' TERM; echo > \"$0\"; while :; do sleep 0.01; done");
    stubborn.arguments.push_back(dir.file("stubborn-ready"));
    stubborn.grace = milliseconds(300);
    ChildStart other = shell("exec sleep 30");
    other.group = ChildGroup{8};

    ChildProcess a, b, c;
    ASSERT_TRUE(a.start(polite));
    ASSERT_TRUE(b.start(stubborn));
    ASSERT_TRUE(c.start(other));
    // Both shells have set their traps once the stubborn one has written its file.
    for (int tries = 0; tries < 500 && !fileExists(dir.file("stubborn-ready")); ++tries) usleep(10000);
    usleep(50000);

    const Clock::time_point start = Clock::now();
    endChildren(TEST_CHILDREN);
    const long long took = msSince(start);
    EXPECT_GE(took, 300);   // the stubborn one had its grace
    EXPECT_LT(took, 4000);  // and the polite one did not need all of its own
    EXPECT_EQ(readAll(dir.file("asked")), "asked\n");
    ChildEnd end;
    EXPECT_EQ(waitForAnyChild({&c}, milliseconds(0), end), -1);
    EXPECT_TRUE(c.running());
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
