// Child processes. Windows starts the command line as it stands; elsewhere
// the line is split into words and the program started directly, found the
// way Windows would find it: beside the running executable first, then
// along PATH.
#include "Platform.h"

#include <cstdio>
#include <string>

#ifdef _WIN32

#include <windows.h>

bool runCommand(const char* commandLine)
{
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // CreateProcessA may write into the command line, so it gets a copy.
    std::string writable(commandLine);
    std::fflush(stdout);  // keep our messages ahead of the child's on a shared console
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("Couldn't run \"%s\"\n", commandLine);
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

bool deleteFile(const char* fileName) { return DeleteFileA(fileName) != 0; }

#else

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CommandLine.h"

extern char** environ;

namespace {

bool isExecutableFile(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string directoryOfThisExecutable()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "";
    const std::string path(buffer.data(), size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A name with a slash is a path; a bare name is looked up beside this
// executable, then along PATH. The current directory is not searched.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
    const std::string besideUs = directoryOfThisExecutable();
    if (!besideUs.empty() && isExecutableFile(besideUs + "/" + name)) return besideUs + "/" + name;
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string entries(path);
    for (size_t start = 0; start <= entries.size();) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        const std::string directory = entries.substr(start, end - start);
        if (!directory.empty() && isExecutableFile(directory + "/" + name)) return directory + "/" + name;
        start = end + 1;
    }
    return "";
}

}  // namespace

bool runCommand(const char* commandLine)
{
    const std::vector<std::string> words = splitCommandLine(commandLine);
    const std::string program = words.empty() ? "" : findProgram(words[0]);
    pid_t child = 0;
    bool started = !program.empty();
    if (started) {
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        std::fflush(stdout);  // keep our messages ahead of the child's on a shared console
        started = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }
    if (!started) {
        std::printf("Couldn't run \"%s\"\n", commandLine);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool deleteFile(const char* fileName) { return std::remove(fileName) == 0; }

#endif
