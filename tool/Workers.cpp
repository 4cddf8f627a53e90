#include "tool/Workers.h"

#include <cstdio>
#include <cstdlib>

#include "tool/Platform.h"
#include "tool/ToolOptions.h"
#include "tool/WorkFolder.h"

std::string quotedForWindows(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    // Backslashes count only before a quote: there they are doubled, and
    // the quote itself escaped.
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

#ifdef _WIN32

#include <windows.h>

namespace {

volatile HANDLE workerProcesses[MAX_JOBS];

// A file that disappears once its last handle closes, for one stream of a
// worker. Not inherited until start() lends it to the worker it is for.
HANDLE newLogFile()
{
    static unsigned counter = 0;
    const std::string base = temporaryFilesFolder() + "\\bumpweld-" + std::to_string(GetCurrentProcessId()) + "-log";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = base + std::to_string(counter++);
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

std::string readBack(HANDLE file)
{
    std::string text;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

}  // namespace

struct Workers::Running {
    int tag;
    int slot;
    HANDLE process;
    HANDLE out, err;
};

Workers::Workers() = default;

Workers::~Workers()
{
    for (Running* worker : running_) {
        TerminateProcess(worker->process, 1);
        WaitForSingleObject(worker->process, INFINITE);
        workerProcesses[worker->slot] = nullptr;
        CloseHandle(worker->process);
        CloseHandle(worker->out);
        CloseHandle(worker->err);
        delete worker;
    }
}

bool Workers::start(const std::vector<std::string>& arguments, int tag)
{
    int slot = 0;
    while (slot < MAX_JOBS && workerProcesses[slot]) ++slot;
    if (slot == MAX_JOBS) return false;
    const std::string program = thisExecutable();
    std::string commandLine = quotedForWindows(program);
    for (const std::string& argument : arguments) commandLine += " " + quotedForWindows(argument);

    HANDLE out = newLogFile(), err = newLogFile();
    bool started = false;
    PROCESS_INFORMATION process;
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        STARTUPINFOA startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process) != 0;
        // Only this worker gets these two.
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err, HANDLE_FLAG_INHERIT, 0);
    }
    if (!started) {
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return false;
    }
    CloseHandle(process.hThread);
    workerProcesses[slot] = process.hProcess;
    running_.push_back(new Running{tag, slot, process.hProcess, out, err});
    return true;
}

bool Workers::waitForOne(int milliseconds, FinishedWorker& finished)
{
    if (running_.empty()) return false;
    std::vector<HANDLE> handles;
    for (Running* worker : running_) handles.push_back(worker->process);
    const DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, DWORD(milliseconds));
    if (result >= WAIT_OBJECT_0 + handles.size()) return false;
    Running* worker = running_[result - WAIT_OBJECT_0];
    running_.erase(running_.begin() + (result - WAIT_OBJECT_0));
    DWORD status = 1;
    GetExitCodeProcess(worker->process, &status);
    workerProcesses[worker->slot] = nullptr;
    CloseHandle(worker->process);
    finished.tag = worker->tag;
    finished.succeeded = status == 0;
    finished.out = readBack(worker->out);
    finished.err = readBack(worker->err);
    // Error statuses 0xC0000000 to 0xCFFFFFFF are exceptions (access
    // violations and the like); -1 is the tool's own failure.
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%08lX", static_cast<unsigned long>(status));
    finished.abnormalEnd = status >= 0xC0000000u && status < 0xD0000000u ? text : "";
    CloseHandle(worker->out);
    CloseHandle(worker->err);
    delete worker;
    return true;
}

void endWorkers()
{
    // Ctrl+C and closing the console reach the workers too, and they clean
    // up after themselves: give them time for that before ending them.
    for (int waited = 0; waited < 500; ++waited) {
        bool anyLeft = false;
        for (HANDLE process : workerProcesses)
            if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) anyLeft = true;
        if (!anyLeft) return;
        Sleep(10);
    }
    for (HANDLE process : workerProcesses) {
        if (!process) continue;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
}

#else

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool/InterruptionsHeld.h"

extern char** environ;

namespace {

volatile pid_t workerPids[MAX_JOBS];

// A file with no name, for one stream of a worker: nothing to remove,
// whatever happens to either process. Linux makes one in memory, so a
// batch needs no temporary folder.
int newLogFile()
{
#ifdef __linux__
    const int inMemory = memfd_create("bumpweld-log", MFD_CLOEXEC);
    if (inMemory >= 0) return inMemory;
#endif
    std::string pattern = temporaryFilesFolder() + "/bumpweld-log-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.data());
    return fd;
}

std::string readBack(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    off_t offset = 0;
    while ((got = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, size_t(got));
        offset += got;
    }
    return text;
}

}  // namespace

struct Workers::Running {
    int tag;
    int slot;
    pid_t pid;
    int out, err;
};

Workers::Workers() = default;

Workers::~Workers()
{
    for (Running* worker : running_) {
        kill(worker->pid, SIGTERM);
        while (waitpid(worker->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        workerPids[worker->slot] = 0;
        close(worker->out);
        close(worker->err);
        delete worker;
    }
}

bool Workers::start(const std::vector<std::string>& arguments, int tag)
{
    int slot = 0;
    while (slot < MAX_JOBS && workerPids[slot]) ++slot;
    if (slot == MAX_JOBS) return false;
    const int out = newLogFile(), err = newLogFile();
    if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return false;
    }
    std::vector<char*> argv;
    static char programName[] = "bumpweld";
    argv.push_back(programName);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    InterruptionsHeld held;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &held.previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    std::fflush(stdout);
    std::fflush(stderr);
    // The running program itself, whatever name it was started by.
    const bool started =
        posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        close(out);
        close(err);
        return false;
    }
    workerPids[slot] = pid;
    running_.push_back(new Running{tag, slot, pid, out, err});
    return true;
}

bool Workers::waitForOne(int milliseconds, FinishedWorker& finished)
{
    for (int waited = 0;; waited += 10) {
        for (size_t i = 0; i < running_.size(); ++i) {
            Running* worker = running_[i];
            int status = 0;
            const pid_t ended = waitpid(worker->pid, &status, WNOHANG);
            if (ended == 0 || (ended < 0 && errno == EINTR)) continue;
            running_.erase(running_.begin() + long(i));
            workerPids[worker->slot] = 0;
            finished.tag = worker->tag;
            finished.succeeded = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            finished.abnormalEnd = ended > 0 && WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "";
            finished.out = readBack(worker->out);
            finished.err = readBack(worker->err);
            close(worker->out);
            close(worker->err);
            delete worker;
            return true;
        }
        if (running_.empty() || waited >= milliseconds) return false;
        pause10ms();
    }
}

void endWorkers()
{
    for (pid_t pid : workerPids)
        if (pid > 0) kill(pid, SIGTERM);
    // A worker asks its compressor to end and waits up to two seconds for
    // it; after five it is told.
    for (pid_t pid : workerPids) {
        if (pid <= 0) continue;
        int waited = 0;
        while (waitpid(pid, nullptr, WNOHANG) == 0 && waited++ < 500) pause10ms();
        if (waited > 500) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

#endif
