#include "tool/WorkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

constexpr char SEPARATOR = '\\';

// A new folder of a name of this process's own; a name left by an earlier
// process of the same number is passed over. Empty, with errno saying why,
// when none can be made.
std::string makeNewFolder(const std::string& base)
{
    const std::string prefix = base + "\\bumpweld-" + std::to_string(_getpid()) + "-";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = prefix + std::to_string(attempt);
        if (_mkdir(candidate.c_str()) == 0) return candidate;
        if (errno != EEXIST) break;
    }
    return std::string();
}

void removeEmptyFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

#else

constexpr char SEPARATOR = '/';

// mkdtemp makes a new folder with a name no one else has, mode 0700;
// empty, with errno saying why, when it cannot.
std::string makeNewFolder(const std::string& base)
{
    const std::string pattern = base + "/bumpweld-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void removeEmptyFolder(const std::string& path) { rmdir(path.c_str()); }

#endif

}  // namespace

std::string temporaryFilesFolder()
{
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string folder(buffer, length);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
#else
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return "/tmp";
#endif
}

Status WorkFolder::create()
{
    remove();
    // The folder is made new, so it holds nothing planted before.
    const std::string base = temporaryFilesFolder();
    path_ = makeNewFolder(base);
    if (path_.empty()) return Status::systemError("cannot make a folder in \"" + base + "\"", errno);
    removeOnInterrupt_.watch(path_, Removal::EMPTY_FOLDER);
    return Status();
}

void WorkFolder::remove()
{
    if (path_.empty()) return;
    removeEmptyFolder(path_);
    removeOnInterrupt_.keep();
    path_.clear();
}

std::string WorkFolder::file(const char* name) const { return path_ + SEPARATOR + name; }
