#include "tool/external/TemporaryFilesLock.h"

#include "system/FileSystem.h"

const char* const LOCK_FILE_NAME = "TempChannels.lock";

#ifdef _WIN32

#include <windows.h>

// An open without sharing is the lock; the file goes with the last handle,
// the compressor's included, which inherits it.
bool TemporaryFilesLock::acquire()
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    int deniedTries = 0;
    for (;;) {
        const HANDLE handle = CreateFileA(LOCK_FILE_NAME, GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            return true;
        }
        const DWORD error = GetLastError();
        // Held by another run; or, briefly, deleted by the run that held it.
        if (error != ERROR_SHARING_VIOLATION && !(error == ERROR_ACCESS_DENIED && ++deniedTries < 500)) return false;
        Sleep(20);
    }
}

void TemporaryFilesLock::release()
{
    if (!handle_) return;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the lock file as it stands, never through a link: a link planted
// at the name is removed and the open tried again.
int openLockFile()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Not close-on-exec: the compressor inherits the lock.
        int fd = open(LOCK_FILE_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
        // Another user's lock file can still be locked through a read-only open.
        if (fd < 0 && errno == EACCES) fd = open(LOCK_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0) {
            struct stat status;
            if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
            close(fd);  // a FIFO or device at the name
            if (entryKindOf(LOCK_FILE_NAME) != EntryKind::OTHER || !clearForNewFile(LOCK_FILE_NAME)) return -1;
        } else if (errno != ELOOP || !clearForNewFile(LOCK_FILE_NAME)) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

bool TemporaryFilesLock::acquire()
{
    // The run that holds the lock removes the file before letting go, so a
    // run that waited on it may hold a lock on a file that is gone: it then
    // tries again on the file that now has the name.
    for (;;) {
        const int fd = openLockFile();
        if (fd < 0) return false;
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
        struct stat held, named;
        if (locked == 0 && fstat(fd, &held) == 0 && lstat(LOCK_FILE_NAME, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            removeOnInterrupt_.watch(LOCK_FILE_NAME);
            return true;
        }
        close(fd);
        if (locked != 0) return false;
    }
}

void TemporaryFilesLock::release()
{
    if (fd_ < 0) return;
    removeOnInterrupt_.keep();
    unlink(LOCK_FILE_NAME);
    close(fd_);
    fd_ = -1;
}

#endif
