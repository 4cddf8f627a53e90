#include "WorkFolder.h"

#include <cstdlib>
#include <vector>

#include "InterruptCleanup.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

std::string temporaryFilesFolder()
{
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string folder(buffer, length);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

bool WorkFolder::create(int cleanupSlot)
{
    remove();
    const std::string base = temporaryFilesFolder() + "\\bumpweld-" + std::to_string(_getpid()) + "-";
    // A name left by an earlier process of the same number is passed over;
    // the folder must be new, so it holds nothing planted before.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = base + std::to_string(attempt);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    if (path_.empty()) return false;
    cleanupSlot_ = cleanupSlot;
    removeFolderOnInterrupt(cleanupSlot_, path_.c_str());
    return true;
}

void WorkFolder::remove()
{
    if (path_.empty()) return;
    RemoveDirectoryA(path_.c_str());
    keepOnInterrupt(cleanupSlot_);
    path_.clear();
}

std::string WorkFolder::file(const char* name) const { return path_ + "\\" + name; }

#else

std::string temporaryFilesFolder()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return "/tmp";
}

bool WorkFolder::create(int cleanupSlot)
{
    remove();
    // mkdtemp makes a new folder with a name no one else has, mode 0700.
    std::string pattern = temporaryFilesFolder() + "/bumpweld-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    path_ = name.data();
    cleanupSlot_ = cleanupSlot;
    removeFolderOnInterrupt(cleanupSlot_, path_.c_str());
    return true;
}

void WorkFolder::remove()
{
    if (path_.empty()) return;
    rmdir(path_.c_str());
    keepOnInterrupt(cleanupSlot_);
    path_.clear();
}

std::string WorkFolder::file(const char* name) const { return path_ + "/" + name; }

#endif
