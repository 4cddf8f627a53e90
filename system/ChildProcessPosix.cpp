// ChildProcess on POSIX systems: posix_spawn, and a thread per child for
// waiting on several at once.
//
// Why threads: waitForAnyChild must notice an ended child at once, without
// polling. A SIGCHLD handler with a self-pipe would do it too, but it takes
// over SIGCHLD for the whole process and makes every slow system call of
// every thread liable to EINTR; pidfds are Linux-only. A thread blocked in
// waitid costs little at the few dozen children a batch runs, touches no
// process-wide state, and wakes the waiter through a condition variable.
// The threads wait with WNOWAIT, so only the owner reaps, after taking the
// child out of the table.
#include "system/ChildProcess.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "system/ChildRegistry.h"
#include "system/InterruptionsHeld.h"

extern char** environ;

namespace {

// Wakes waitForAnyChild when a watching thread sees its child end.
std::mutex endedMutex;
std::condition_variable childEnded;

// Whether the child has ended, without reaping it. Async-signal-safe.
bool hasEnded(pid_t pid)
{
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Blocks until the child has ended, without reaping it.
void awaitEnd(pid_t pid)
{
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
}

long long nowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The ending steps of the clean-up path, where a short sleep is good enough.
void pauseBriefly()
{
    timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// Asks each child to end, gives it its grace, then ends it outright, and
// waits until all have ended; they are left to be reaped. Async-signal-safe.
void endProcesses(const pid_t* pids, const long* graceMs, int count)
{
    for (int i = 0; i < count; ++i) kill(pids[i], SIGTERM);
    const long long start = nowMs();
    bool killed[MAX_CHILDREN] = {};
    for (;;) {
        bool waiting = false;
        for (int i = 0; i < count; ++i) {
            if (killed[i] || hasEnded(pids[i])) continue;
            if (nowMs() - start >= graceMs[i]) {
                kill(pids[i], SIGKILL);
                killed[i] = true;
            } else {
                waiting = true;
            }
        }
        if (!waiting) break;
        pauseBriefly();
    }
    for (int i = 0; i < count; ++i)
        if (killed[i]) awaitEnd(pids[i]);
}

ChildEnd endOf(int status)
{
    ChildEnd end;
    end.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.abnormalEnd = "signal " + std::to_string(WTERMSIG(status));
    return end;
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = 0;
    int entry = -1;
    std::chrono::milliseconds grace{0};
    std::thread watcher;  // started by the first waitForAnyChild
    bool ended = false;   // set by the watcher, under endedMutex

    void watch()
    {
        if (watcher.joinable()) return;
        InterruptionsHeld held;  // the thread starts with them held, and keeps them so
        watcher = std::thread([this] {
            awaitEnd(pid);
            std::lock_guard<std::mutex> lock(endedMutex);
            ended = true;
            childEnded.notify_all();
        });
    }

    // Once the child has ended: out of the table, then reaped.
    ChildEnd reap()
    {
        if (watcher.joinable()) watcher.join();
        child_registry::remove(entry, pid);
        entry = -1;
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        pid = 0;
        ended = false;
        return reaped > 0 ? endOf(status) : ChildEnd{};
    }
};

ChildProcess::ChildProcess() : state_(new State) {}

ChildProcess::~ChildProcess()
{
    if (!running()) return;
    const long graceMs = long(state_->grace.count());
    endProcesses(&state_->pid, &graceMs, 1);
    state_->reap();
}

bool ChildProcess::running() const { return state_->pid > 0; }

bool ChildProcess::start(const ChildStart& start)
{
    if (running() || start.arguments.empty()) return false;
    const int entry = child_registry::reserve();
    if (entry < 0) return false;

    std::vector<char*> argv;
    for (const std::string& word : start.arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (start.workingFolder) posix_spawn_file_actions_addchdir_np(&actions, start.workingFolder);
    if (start.standardOutput != INHERITED_FILE)
        posix_spawn_file_actions_adddup2(&actions, start.standardOutput, STDOUT_FILENO);
    if (start.standardError != INHERITED_FILE)
        posix_spawn_file_actions_adddup2(&actions, start.standardError, STDERR_FILENO);

    InterruptionsHeld held;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &held.previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, start.program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        child_registry::remove(entry, -1);
        return false;
    }
    child_registry::publish(entry, pid, start.group, start.grace);
    state_->pid = pid;
    state_->entry = entry;
    state_->grace = start.grace;
    return true;
}

ChildEnd ChildProcess::wait()
{
    if (!running()) return ChildEnd{};
    awaitEnd(state_->pid);
    return state_->reap();
}

int waitForAnyChild(const std::vector<ChildProcess*>& children, std::chrono::milliseconds timeout, ChildEnd& end)
{
    bool anyRunning = false;
    for (ChildProcess* child : children) {
        if (!child->running()) continue;
        child->state_->watch();
        anyRunning = true;
    }
    if (!anyRunning) return -1;
    int ended = -1;
    {
        std::unique_lock<std::mutex> lock(endedMutex);
        childEnded.wait_for(lock, timeout, [&] {
            for (size_t i = 0; i < children.size(); ++i)
                if (children[i]->running() && children[i]->state_->ended) ended = int(i);
            return ended >= 0;
        });
    }
    if (ended >= 0) end = children[size_t(ended)]->state_->reap();
    return ended;
}

void endChildren(ChildGroup group)
{
    pid_t pids[MAX_CHILDREN];
    long graceMs[MAX_CHILDREN];
    int entries[MAX_CHILDREN];
    int count = 0;
    for (int i = 0; i < MAX_CHILDREN; ++i) {
        if (const intptr_t process = child_registry::processOf(child_registry::table[i], group)) {
            entries[count] = i;
            pids[count] = pid_t(process);
            graceMs[count++] = child_registry::table[i].graceMs;
        }
    }
    endProcesses(pids, graceMs, count);
    // Reaped here, out of the table first: the handler that calls this ends
    // the process next, and nothing of the children may outlive it.
    for (int i = 0; i < count; ++i) {
        child_registry::remove(entries[i], pids[i]);
        while (waitpid(pids[i], nullptr, 0) < 0 && errno == EINTR) {}
    }
}
