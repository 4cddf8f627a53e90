// Running the compressor: the tool's own search for a program (the tool's
// private program folder and the folder of the running executable first,
// then PATH, trying the next candidate when one cannot be started) over
// system/ChildProcess.
#include "tool/external/Platform.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "system/ChildProcess.h"

namespace {

// Asked first, so the compressor removes its own partial file; told after
// two seconds.
constexpr std::chrono::milliseconds COMMAND_GRACE{2000};

// Where an install puts the compressor, from the tool's own folder
// ("../libexec/bumpweld"); empty where it goes beside the tool.
constexpr const char* PRIVATE_PROGRAM_FOLDER = BUMPWELD_PRIVATE_PROGRAMS;

std::atomic<bool> commandsOffStandardOutput{false};

bool isAbsoluteFolder(const std::string& folder)
{
#ifdef _WIN32
    const bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':' &&
                       (folder[2] == '\\' || folder[2] == '/');
    const bool network = folder.rfind("\\\\", 0) == 0 || folder.rfind("//", 0) == 0;
    return drive || network;
#else
    return !folder.empty() && folder.front() == '/';
#endif
}

// The folders of a PATH-style list, in order. Only absolute ones: an empty
// entry, "." or any other relative entry names a place in the current
// folder, which is never searched (the compressor runs in another folder,
// too, where such a name would lead somewhere else).
std::vector<std::string> pathEntries(const char* list, char separator)
{
    std::vector<std::string> entries;
    if (!list) return entries;
    std::string entry;
    for (const char* p = list;; ++p) {
        if (*p == separator || *p == '\0') {
#ifdef _WIN32
            // Windows takes an entry in quotes, as "C:\Program Files\Tools".
            if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
                entry = entry.substr(1, entry.size() - 2);
#endif
            if (isAbsoluteFolder(entry)) entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return entries;
}

// A name given with its folder, as an absolute path: the compressor starts
// in a folder of its own, where a relative one would lead nowhere.
std::string fromCurrentFolder(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.string();
}

// The install's private program folder below the executable's folder, as
// one name: the executable's folder has its links resolved, so ".." in it
// leads where it reads.
std::string privateProgramFolder(const std::string& executableFolder)
{
    if (*PRIVATE_PROGRAM_FOLDER == '\0' || executableFolder.empty()) return std::string();
    return (std::filesystem::path(executableFolder) / PRIVATE_PROGRAM_FOLDER).lexically_normal().string();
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
    if (name.find_first_of("\\/:") != std::string::npos) return {fromCurrentFolder(name)};
    std::vector<std::string> candidates;
    const std::string besideUs = folderOfThisExecutable();
    const std::string privateFolder = privateProgramFolder(besideUs);
    if (!privateFolder.empty()) candidates.push_back(privateFolder + "\\" + name);
    if (!besideUs.empty()) candidates.push_back(besideUs + "\\" + name);
    for (std::string folder : pathEntries(std::getenv("PATH"), ';')) candidates.push_back(folder + "\\" + name);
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

#include "tool/external/ExecutableFolder.h"

namespace {

// The folders the compressor is looked for in before PATH, as names the
// system takes: the install's private program folder, then the folder of
// this executable. When the executable's name is too long for a name, each
// is opened from the name the program was started by (which the system did
// take) and reached through its descriptor: /proc/self/fd/N.
const std::vector<std::string>& ownProgramFolders()
{
    static const std::vector<std::string> folders = [] {
        const char* startedAs = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        const std::string folder = executableFolder("/proc/self/exe", startedAs);
        std::vector<std::string> found;
        if (!folder.empty()) {
            for (const std::string& candidate : {privateProgramFolder(folder), folder})
                if (!candidate.empty()) found.push_back(candidate);
            return found;
        }
        if (!startedAs) return found;
        // Left open (and inherited) for as long as the tool runs: the names lead through them.
        const int fd = open(folderOf(startedAs).c_str(), O_PATH | O_DIRECTORY);
        if (fd < 0) return found;
        if (*PRIVATE_PROGRAM_FOLDER != '\0') {
            const int privateFd = openat(fd, PRIVATE_PROGRAM_FOLDER, O_PATH | O_DIRECTORY);
            if (privateFd >= 0) found.push_back("/proc/self/fd/" + std::to_string(privateFd));
        }
        found.push_back("/proc/self/fd/" + std::to_string(fd));
        return found;
    }();
    return folders;
}

bool isProgramFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> candidatesFor(const std::string& name)
{
    if (name.find('/') != std::string::npos) return {fromCurrentFolder(name)};
    std::vector<std::string> candidates;
    for (const std::string& folder : ownProgramFolders()) candidates.push_back(folder + "/" + name);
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

std::string programSearchOrder()
{
    const std::string privateFolder = *PRIVATE_PROGRAM_FOLDER == '\0'
                                          ? std::string()
                                          : std::string("in bumpweld's ") + PRIVATE_PROGRAM_FOLDER + ", then ";
    return privateFolder + "beside bumpweld, then on PATH";
}

CommandOutcome runCommand(const std::vector<std::string>& words, const char* workingFolder, Status* failure)
{
    if (words.empty()) return CommandOutcome::NOT_STARTED;
    ChildStart start;
    start.arguments = words;
    start.workingFolder = workingFolder;
    start.grace = COMMAND_GRACE;
    if (commandsOffStandardOutput.load()) start.output = ChildOutput::STANDARD_ERROR;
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

void keepCommandsOffStandardOutput() { commandsOffStandardOutput.store(true); }

void endRunningChild() { endChildren(); }
