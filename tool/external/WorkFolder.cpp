#include "tool/external/WorkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "tool/external/AbandonedWorkFolders.h"

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const char* const WORK_FOLDER_PREFIX = "bumpweld-";
const char* const WORK_FOLDER_LOCK = "Run.lock";

namespace {

// A later run may take a folder for abandoned in the moment between its
// making and its locking; a new one is made then.
constexpr int FOLDER_ATTEMPTS = 10;

#ifdef _WIN32

constexpr char SEPARATOR = '\\';

// A new folder of a name of this process's own; a name left by an earlier
// process of the same number is passed over. Empty, with errno saying why,
// when none can be made.
std::string makeNewFolder(const std::string& base)
{
    const std::string prefix = base + "\\" + WORK_FOLDER_PREFIX + std::to_string(_getpid()) + "-";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = prefix + std::to_string(attempt);
        if (_mkdir(candidate.c_str()) == 0) return candidate;
        if (errno != EEXIST) break;
    }
    return std::string();
}

// The lock is the lock file held open without sharing its deletion: no
// other run can delete it while this one lives. Made with the handle, so a
// folder never holds an unheld lock of a live run.
void* lockNewFolder(const std::string& folder)
{
    const HANDLE handle =
        CreateFileA((folder + "\\" + WORK_FOLDER_LOCK).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool locked(void* lock) { return lock != nullptr; }

// The handle goes first: the file cannot be deleted while it is open.
void unlockAndRemove(void*& lock, const std::string& lockFile, const std::string& folder)
{
    CloseHandle(lock);
    lock = nullptr;
    DeleteFileA(lockFile.c_str());
    RemoveDirectoryA(folder.c_str());
}

#else

constexpr char SEPARATOR = '/';

// mkdtemp makes a new folder with a name no one else has, mode 0700;
// empty, with errno saying why, when it cannot.
std::string makeNewFolder(const std::string& base)
{
    const std::string pattern = base + "/" + WORK_FOLDER_PREFIX + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Makes the lock file new and locks it for the life of the run (the
// descriptor is not handed to the compressor). -1 when it cannot be made,
// or when a later run removed it as abandoned before it was locked. Where
// the file system has no locks, the folder is kept unlocked: no later run
// can lock it either, so none removes it.
int lockNewFolder(const std::string& folder)
{
    const int fd =
        open((folder + "/" + WORK_FOLDER_LOCK).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_nlink == 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool locked(int lock) { return lock >= 0; }

// The lock is held until the folder has gone, so no later run removes it meanwhile.
void unlockAndRemove(int& lock, const std::string& lockFile, const std::string& folder)
{
    unlink(lockFile.c_str());
    rmdir(folder.c_str());
    close(lock);
    lock = -1;
}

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

Status WorkFolder::create(const std::vector<std::string>& fileNames)
{
    remove();
    const std::string base = temporaryFilesFolder();
    // Once a process: the batch's other conversions wait until it is done,
    // so it never sees a folder of theirs half made.
    static std::once_flag abandonedRemoved;
    std::call_once(abandonedRemoved, [&] { removeAbandonedWorkFolders(base, fileNames); });
    int lastLockError = 0;
    for (int attempt = 0; attempt < FOLDER_ATTEMPTS; ++attempt) {
        // The folder is made new, so it holds nothing planted before.
        const std::string folder = makeNewFolder(base);
        if (folder.empty()) return Status::systemError("cannot make a folder in \"" + base + "\"", errno);
        // Watched before the lock is made: a thread that watches a name
        // during an interruption stops there, and the folder must be
        // named by then.
        path_ = folder;
        folderOnInterrupt_.watch(path_, Removal::EMPTY_FOLDER);
        lockOnInterrupt_.watch(file(WORK_FOLDER_LOCK));
        lock_ = lockNewFolder(folder);
        if (locked(lock_)) return Status();
        lastLockError = errno;
        lockOnInterrupt_.keep();
        folderOnInterrupt_.keep();
        path_.clear();
#ifdef _WIN32
        RemoveDirectoryA(folder.c_str());
#else
        rmdir(folder.c_str());
#endif
    }
    const std::string what = "cannot lock a new folder in \"" + base + "\"";
    return lastLockError ? Status::systemError(what, lastLockError) : Status::refused(what);
}

void WorkFolder::remove()
{
    if (path_.empty()) return;
    unlockAndRemove(lock_, file(WORK_FOLDER_LOCK), path_);
    lockOnInterrupt_.keep();
    folderOnInterrupt_.keep();
    path_.clear();
}

std::string WorkFolder::file(const char* name) const { return path_ + SEPARATOR + name; }
