#include "tool/external/AbandonedWorkFolders.h"

#include <cstring>

#include "tool/external/WorkFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool hasPrefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

#ifdef _WIN32

// A live run's lock file is open without sharing its deletion, so deleting
// it succeeds only once its run has gone.
void removeIfAbandoned(const std::string& folder, const std::vector<std::string>& fileNames)
{
    if (!DeleteFileA((folder + "\\" + WORK_FOLDER_LOCK).c_str())) return;
    for (const std::string& name : fileNames) DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

void removeAbandonedWorkFolders(const std::string& folder, const std::vector<std::string>& fileNames)
{
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((folder + "\\" + WORK_FOLDER_PREFIX + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // A link or junction is never entered.
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            hasPrefix(entry.cFileName, WORK_FOLDER_PREFIX))
            removeIfAbandoned(folder + "\\" + entry.cFileName, fileNames);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

#else

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What mkdtemp makes for this user: a real folder, closed to others.
bool isOwnPrivateFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 07777) == S_IRWXU;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
};

// Everything is reached through descriptors of the folders and removed by
// name within them, so no link is followed on the way. The lock is taken
// without waiting: a live run holds it.
void removeIfAbandoned(int parent, const char* name, const std::vector<std::string>& fileNames)
{
    struct stat named, opened, lock;
    if (fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnPrivateFolder(named)) return;
    const Descriptor folder{openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0 || fstat(folder.fd, &opened) != 0 || !sameEntry(named, opened)) return;
    const Descriptor lockFile{openat(folder.fd, WORK_FOLDER_LOCK, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (lockFile.fd < 0 || fstat(lockFile.fd, &lock) != 0 || !S_ISREG(lock.st_mode)) return;
    if (flock(lockFile.fd, LOCK_EX | LOCK_NB) != 0) return;
    // Still the folder's lock: not one its run removed as it ended.
    struct stat current;
    if (fstat(lockFile.fd, &lock) != 0 || lock.st_nlink == 0 ||
        fstatat(folder.fd, WORK_FOLDER_LOCK, &current, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(lock, current))
        return;
    // Without AT_REMOVEDIR a folder of one of those names is left, and the folder with it.
    for (const std::string& file : fileNames) unlinkat(folder.fd, file.c_str(), 0);
    unlinkat(folder.fd, WORK_FOLDER_LOCK, 0);
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void removeAbandonedWorkFolders(const std::string& folder, const std::vector<std::string>& fileNames)
{
    const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    // The listing has a descriptor of its own, closed with it.
    DIR* const listing = fdopendir(dup(parent));
    if (listing) {
        while (const dirent* entry = readdir(listing))
            if (hasPrefix(entry->d_name, WORK_FOLDER_PREFIX)) removeIfAbandoned(parent, entry->d_name, fileNames);
        closedir(listing);
    }
    close(parent);
}

#endif
