// Child processes. Windows starts the program it found with the command line
// as it stands; elsewhere the line is split into words and the program
// started directly. Either way the search is the tool's own: the folder of
// the running executable first, then PATH, trying the next candidate when
// one cannot be started.
#include "tool/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/CommandLine.h"

namespace {

// The folders of a PATH-style list, in order, empty entries dropped.
std::vector<std::string> pathEntries(const char* list, char separator)
{
    std::vector<std::string> entries;
    if (!list) return entries;
    std::string entry;
    for (const char* p = list;; ++p) {
        if (*p == separator || *p == '\0') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return entries;
}

}  // namespace

#ifdef _WIN32

#include <windows.h>

std::string thisExecutable()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return "";
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

HANDLE runningChild = nullptr;

std::string folderOfThisExecutable()
{
    const std::string path = thisExecutable();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool isFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> candidatesFor(const std::string& name)
{
    if (name.find_first_of("\\/:") != std::string::npos) return {name};
    std::vector<std::string> candidates;
    const std::string besideUs = folderOfThisExecutable();
    if (!besideUs.empty()) candidates.push_back(besideUs + "\\" + name);
    for (std::string folder : pathEntries(std::getenv("PATH"), ';')) {
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        candidates.push_back(folder + "\\" + name);
    }
    return candidates;
}

// A job that ends its processes when the tool's handle to it closes, so the
// compressor cannot outlive a tool that was ended from outside.
HANDLE childJob()
{
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        if (!created) return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        ZeroMemory(&limits, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

}  // namespace

std::string findProgram(const char* name)
{
    for (const std::string& program : candidatesFor(name))
        if (isFile(program)) return program;
    return std::string();
}

CommandOutcome runCommand(const char* commandLine, const char* workingFolder)
{
    const std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return CommandOutcome::NOT_STARTED;
    for (const std::string& program : candidatesFor(words[0])) {
        if (!isFile(program)) continue;
        STARTUPINFOA startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        // CreateProcessA may write into the command line, so it gets a copy.
        std::string writable(commandLine);
        std::fflush(stdout);  // keep our messages ahead of the child's on a shared console
        if (!CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                            workingFolder, &startup, &process))
            continue;  // not a program Windows can start: try the next one
        if (HANDLE job = childJob()) AssignProcessToJobObject(job, process.hProcess);
        runningChild = process.hProcess;
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        runningChild = nullptr;
        CloseHandle(process.hProcess);
        return status == 0 ? CommandOutcome::SUCCEEDED : CommandOutcome::FAILED;
    }
    return CommandOutcome::NOT_STARTED;
}

void endRunningChild()
{
    if (HANDLE child = runningChild) {
        TerminateProcess(child, 1);
        WaitForSingleObject(child, INFINITE);
    }
}

bool deleteFile(const char* fileName) { return DeleteFileA(fileName) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND; }

#else

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool/InterruptionsHeld.h"

extern char** environ;

namespace {

volatile pid_t runningChild = 0;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of this executable as a name the system takes. /proc/self/exe
// names it unless its path is too long for a name; then the folder is
// opened from the name the program was started by (which the system did
// take), and reached through the descriptor: /proc/self/fd/N.
std::string folderOfThisExecutable()
{
    static const std::string folder = [] {
        std::vector<char> buffer(256);
        for (;;) {
            const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (length < 0) break;
            if (size_t(length) < buffer.size()) return folderOf(std::string(buffer.data(), size_t(length)));
            buffer.resize(buffer.size() * 2);
        }
        const char* startedAs = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (!startedAs) return std::string();
        // Left open (and inherited) for as long as the tool runs: the name leads through it.
        const int fd = open(folderOf(startedAs).c_str(), O_PATH | O_DIRECTORY);
        return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
    }();
    return folder;
}

bool isExecutableFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> candidatesFor(const std::string& name)
{
    if (name.find('/') != std::string::npos) return {name};
    std::vector<std::string> candidates;
    const std::string besideUs = folderOfThisExecutable();
    if (!besideUs.empty()) candidates.push_back(besideUs + "/" + name);
    for (const std::string& folder : pathEntries(std::getenv("PATH"), ':')) candidates.push_back(folder + "/" + name);
    return candidates;
}

bool spawn(const std::string& program, const std::vector<std::string>& words, const char* workingFolder)
{
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    InterruptionsHeld held;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &held.previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (workingFolder) posix_spawn_file_actions_addchdir_np(&actions, workingFolder);
    pid_t child = 0;
    std::fflush(stdout);  // keep our messages ahead of the child's on a shared console
    const bool started = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started) runningChild = child;
    return started;
}

}  // namespace

std::string findProgram(const char* name)
{
    for (const std::string& program : candidatesFor(name))
        if (isExecutableFile(program)) return program;
    return std::string();
}

CommandOutcome runCommand(const char* commandLine, const char* workingFolder)
{
    const std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return CommandOutcome::NOT_STARTED;
    for (const std::string& program : candidatesFor(words[0])) {
        // posix_spawn reports a program the system cannot start (no
        // interpreter line, wrong format) as an error: the next one is tried.
        if (!isExecutableFile(program) || !spawn(program, words, workingFolder)) continue;
        int status = 0;
        pid_t ended;
        while ((ended = waitpid(runningChild, &status, 0)) < 0 && errno == EINTR) {
        }
        runningChild = 0;
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CommandOutcome::SUCCEEDED
                                                                           : CommandOutcome::FAILED;
    }
    return CommandOutcome::NOT_STARTED;
}

void endRunningChild()
{
    const pid_t child = runningChild;
    if (child <= 0) return;
    // Asked first, so the compressor removes its own partial file; told
    // after two seconds.
    kill(child, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (waitpid(child, nullptr, WNOHANG) != 0) return;
        pause10ms();
    }
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool deleteFile(const char* fileName) { return unlink(fileName) == 0 || errno == ENOENT; }

#endif
