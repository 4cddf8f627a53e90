// ChildProcess on POSIX systems: posix_spawn. A child is waited for with
// WNOWAIT and reaped only after it is out of the table, so the interruption
// handler never signals a process number that has been handed on.
#include "system/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/ChildRegistry.h"
#include "system/InterruptionsHeld.h"

extern char** environ;

namespace {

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

    // Once the child has ended: out of the table, then reaped.
    ChildEnd reap()
    {
        child_registry::remove(entry, pid);
        entry = -1;
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        pid = 0;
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
    if (start.output == ChildOutput::STANDARD_ERROR) posix_spawn_file_actions_adddup2(&actions, 2, 1);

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
    child_registry::publish(entry, pid, start.grace);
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

void endChildren()
{
    pid_t pids[MAX_CHILDREN];
    long graceMs[MAX_CHILDREN];
    int entries[MAX_CHILDREN];
    int count = 0;
    for (int i = 0; i < MAX_CHILDREN; ++i) {
        if (const intptr_t process = child_registry::processOf(child_registry::table[i])) {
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
