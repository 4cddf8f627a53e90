// Running the compressor: the tool's own search for a program (the folder of
// the running executable first, then PATH, trying the next candidate when
// one cannot be started) over system/ChildProcess.
#include "tool/Platform.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Asked first, so the compressor removes its own partial file; told after
// two seconds.
constexpr std::chrono::milliseconds COMMAND_GRACE{2000};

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

std::string folderOfThisExecutable()
{
    const std::string path = thisExecutable();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool isProgramFile(const std::string& path)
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
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        candidates.push_back(folder + "\\" + name);
    }
    return candidates;
}

}  // namespace

bool deleteFile(const char* fileName) { return DeleteFileA(fileName) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND; }

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool isProgramFile(const std::string& path)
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

}  // namespace

bool deleteFile(const char* fileName) { return unlink(fileName) == 0 || errno == ENOENT; }

#endif

std::string findProgram(const char* name)
{
    for (const std::string& program : candidatesFor(name))
        if (isProgramFile(program)) return program;
    return std::string();
}

CommandOutcome runCommand(const std::vector<std::string>& words, const char* workingFolder, Status* failure)
{
    if (words.empty()) return CommandOutcome::NOT_STARTED;
    ChildStart start;
    start.arguments = words;
    start.workingFolder = workingFolder;
    start.group = COMMAND_CHILDREN;
    start.grace = COMMAND_GRACE;
    start.lifetime = ChildLifetime::ENDS_WITH_THIS_PROCESS;
    for (const std::string& program : candidatesFor(words[0])) {
        // A program the system cannot start (no interpreter line, wrong
        // format) is passed over for the next one.
        if (!isProgramFile(program)) continue;
        start.program = program;
        ChildProcess child;
        if (!child.start(start)) continue;
        const ChildEnd end = child.wait();
        if (end.succeeded) return CommandOutcome::SUCCEEDED;
        if (failure) *failure = Status::childFailed(howChildEnded(end));
        return CommandOutcome::FAILED;
    }
    return CommandOutcome::NOT_STARTED;
}

void endRunningChild() { endChildren(COMMAND_CHILDREN); }
