/*
 * Finds and deletes partial files left beside an output by processes that have ended. The first
 * call for a folder lists the partial names of other processes there and keeps them in a map
 * shared under a lock. Each call takes the names belonging to its output off that list, then, with
 * the lock released, checks each one's process and file kind before deleting.
 */
#include "system/AbandonedPartials.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "system/FileSystem.h"
#include "system/NameLength.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* PARTIAL_ENDING = ".partial";
constexpr size_t MOST_PROCESS_DIGITS = 10;

struct PartialOf {
    std::string output;  // the output's file name
    unsigned long process = 0;
};

bool allDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Whose partial file `name` is, if it has the shape this process's
// replacements give: "<output>.<process>[-<n>].partial".
bool parsePartialName(const std::string& name, PartialOf& partial)
{
    const std::string ending = PARTIAL_ENDING;
    if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return false;
    const size_t end = name.size() - ending.size();
    // For "out.png.812-3.partial" the ending starts at 13, this dot is at 7 and the dash at 11,
    // which gives output "out.png" and process 812.
    const size_t dot = name.rfind('.', end - 1);
    if (dot == std::string::npos || dot == 0) return false;
    // The search starts at the dot, so a dash in the output's own name is not taken for the one
    // before <n>. Without a dash the result is npos, and the digits run up to the ending.
    const size_t dash = name.find('-', dot);
    const size_t digitsEnd = dash < end ? dash : end;
    if (!allDigits(name, dot + 1, digitsEnd) || digitsEnd - dot - 1 > MOST_PROCESS_DIGITS || name[dot + 1] == '0')
        return false;
    if (dash < end && !allDigits(name, dash + 1, end)) return false;
    partial.output = name.substr(0, dot);
    // Where unsigned long has 32 bits, ten digits can still exceed it and stoul throws; partialsIn
    // catches that and skips the name. Names on its list have therefore parsed once already.
    partial.process = std::stoul(name.substr(dot + 1, digitsEnd - dot - 1));
    return true;
}

unsigned long thisProcess()
{
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The partial files of other processes found in each folder read so far.
std::mutex foldersLock;
std::map<std::string, std::vector<std::string>> partialsByFolder;

std::vector<std::string> partialsIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // The error_code forms report failure without throwing. A folder that cannot be opened gives
    // an empty list, which is then kept for the rest of the process.
    fs::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        try {
            const std::string name = entries->path().filename().string();
            PartialOf partial;
            if (parsePartialName(name, partial) && partial.process != thisProcess()) found.push_back(name);
        } catch (const std::exception&) {
            // A name this system's narrow names cannot spell is none of ours.
        }
    }
    return found;
}

// Whether no process of that number runs; one this process may not look
// at is taken as running.
bool processHasEnded(unsigned long process)
{
#ifdef _WIN32
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
    // This error means no process has that number. Other failures, such as denied access, count as
    // still running.
    if (!handle) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A zero timeout asks without waiting. An ended process can still be opened while someone
    // holds a handle to it.
    const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
#else
    // No process of ours had such a number: the file is someone else's.
    if (process > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 delivers nothing and only tests whether the process exists.
    return kill(pid_t(process), 0) == -1 && errno == ESRCH;
#endif
}

}  // namespace

void removeAbandonedPartials(const std::string& output)
{
    const PathParts parts = splitPath(output);
    std::vector<std::string> names;
    {
        // Held while the folder is read too, so two threads cannot both list it.
        const std::lock_guard<std::mutex> held(foldersLock);
        auto listed = partialsByFolder.find(parts.folder);
        if (listed == partialsByFolder.end())
            listed = partialsByFolder.emplace(parts.folder, partialsIn(parts.folder)).first;
        std::vector<std::string>& others = listed->second;
        for (size_t i = 0; i < others.size();) {
            PartialOf partial;
            if (parsePartialName(others[i], partial) && partial.output == parts.file) {
                // Copied before the erase, which shifts the next name into position i; i therefore
                // stays put. Once taken off the list, a name is not tried again in this process,
                // even if its owner is still running.
                names.push_back(others[i]);
                others.erase(others.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    for (const std::string& name : names) {
        PartialOf partial;
        parsePartialName(name, partial);
        // No separator is added, so parts.folder must bring its own.
        const std::string path = parts.folder + name;
        if (processHasEnded(partial.process) && entryKindOf(path.c_str()) == EntryKind::REGULAR_FILE)
            std::remove(path.c_str());
    }
}
