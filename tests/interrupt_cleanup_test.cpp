// What an interruption removes: every name still watched, files before
// their folder, after every hook has run; nothing that was kept or whose
// guard has gone.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "system/InterruptCleanup.h"
#include "tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

int hookLog = -1;  // where the hooks say they ran, in the interrupted process

void firstHook() { (void)!write(hookLog, "1", 1); }
void secondHook() { (void)!write(hookLog, "2", 1); }

// Runs `body` in a process of its own, which then interrupts itself with
// `signalNumber`; its wait status.
template <typename Body>
int interrupted(int signalNumber, Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};  // SIGQUIT and SIGXCPU would leave one after the clean-up
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        raise(signalNumber);
        _exit(99);  // the signal should have ended it
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(InterruptCleanup, RemovesWhatIsStillWatchedAfterEveryHook)
{
    // Every signal that would end the process, a CPU-time limit, a timer
    // and the user signals as much as a request to stop.
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        fs::create_directory(dir.file("folder"));
        fs::create_directory(dir.file("kept-folder"));
        for (const char* name : {"folder/partial", "output", "kept", "released", "moved", "kept-folder/file"})
            writeAll(dir.file(name), "x");

        const int status = interrupted(signalNumber, [&] {
            hookLog = open(dir.file("hooks").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            installInterruptCleanup(firstHook);
            installInterruptCleanup(secondHook);
            installInterruptCleanup(firstHook);  // a hook added again runs once
            // The folder is named before its file, and still goes after it.
            static RemoveOnInterrupt folder(dir.file("folder"), Removal::EMPTY_FOLDER);
            static RemoveOnInterrupt partial(dir.file("folder/partial"));
            static RemoveOnInterrupt output(dir.file("output"));
            static RemoveOnInterrupt kept(dir.file("kept"));
            kept.keep();
            {
                RemoveOnInterrupt released(dir.file("released"));
            }
            RemoveOnInterrupt first(dir.file("moved"));
            static RemoveOnInterrupt moved(std::move(first));
            // A folder that is not empty stays.
            static RemoveOnInterrupt keptFolder(dir.file("kept-folder"), Removal::EMPTY_FOLDER);
        });

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(readAll(dir.file("hooks")), "12");
        EXPECT_FALSE(fs::exists(dir.file("folder")));
        EXPECT_FALSE(fs::exists(dir.file("output")));
        EXPECT_FALSE(fs::exists(dir.file("moved")));
        EXPECT_TRUE(fs::exists(dir.file("kept")));
        EXPECT_TRUE(fs::exists(dir.file("released")));
        EXPECT_TRUE(fs::exists(dir.file("kept-folder/file")));
    }
}

// Slots come back when guards go: many more names than the pool holds at
// once, one after another, are each removed while watched.
TEST(InterruptCleanup, SlotsAreReturnedForLaterNames)
{
    TempDir dir;
    const int status = interrupted(SIGTERM, [&] {
        installInterruptCleanup();
        for (int i = 0; i < 1000; ++i) RemoveOnInterrupt passing(dir.file("passing"));
        static RemoveOnInterrupt last(dir.file("last"));
        writeAll(dir.file("last"), "x");
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(dir.file("last")));
}

}  // namespace
