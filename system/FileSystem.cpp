#include "system/FileSystem.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Another program may hold a file open for a moment (a virus scanner, an
// indexer, a run beside this one telling whether a name is its input), and
// Windows refuses to replace or delete an open file. Such a refusal is
// tried again for up to a second; any other failure is final.
template <typename Step>
bool whenLetGo(Step step)
{
    constexpr int TRIES = 100;
    constexpr DWORD PAUSE_MS = 10;
    for (int attempt = 1;; ++attempt) {
        if (step()) return true;
        const DWORD error = GetLastError();
        const bool held =
            error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == TRIES) return false;
        Sleep(PAUSE_MS);
    }
}

}  // namespace

EntryKind entryKindOf(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::MISSING;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::OTHER;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::DIRECTORY : EntryKind::REGULAR_FILE;
}

bool isRegularFile(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Device names (CON, NUL, COM1, ...) pass the attribute test under any extension.
    const HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return disk;
}

bool existsThroughLinks(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool clearForNewFile(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // A link to a directory is removed as a directory entry, which leaves its target alone.
    if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return RemoveDirectoryA(name) != 0;
    return !directory && whenLetGo([name] { return DeleteFileA(name) != 0; });
}

FILE* createNewFile(const char* name)
{
    const int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

bool renameOver(const char* from, const char* to)
{
    return whenLetGo([from, to] { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; });
}

namespace {

bool fileIdentity(const char* name, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

}  // namespace

// Sizes and times are read without opening either file, and files only
// opened when those agree: an open, however short, would stop another
// process replacing the file at that moment.
bool sameFile(const char* a, const char* b)
{
    WIN32_FILE_ATTRIBUTE_DATA aData, bData;
    if (!GetFileAttributesExA(a, GetFileExInfoStandard, &aData) ||
        !GetFileAttributesExA(b, GetFileExInfoStandard, &bData))
        return false;
    const auto sameTime = [](FILETIME x, FILETIME y) {
        return x.dwLowDateTime == y.dwLowDateTime && x.dwHighDateTime == y.dwHighDateTime;
    };
    if (aData.nFileSizeLow != bData.nFileSizeLow || aData.nFileSizeHigh != bData.nFileSizeHigh ||
        !sameTime(aData.ftLastWriteTime, bData.ftLastWriteTime))
        return false;
    BY_HANDLE_FILE_INFORMATION first, second;
    return fileIdentity(a, first) && fileIdentity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

EntryKind entryKindOf(const char* name)
{
    struct stat status;
    if (lstat(name, &status) != 0) return EntryKind::MISSING;
    if (S_ISREG(status.st_mode)) return EntryKind::REGULAR_FILE;
    return S_ISDIR(status.st_mode) ? EntryKind::DIRECTORY : EntryKind::OTHER;
}

bool isRegularFile(const char* name)
{
    struct stat status;
    return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

bool existsThroughLinks(const char* name)
{
    struct stat status;
    return stat(name, &status) == 0;
}

bool clearForNewFile(const char* name)
{
    if (unlink(name) == 0 || errno == ENOENT) return true;
    return false;  // a directory (EISDIR or EPERM), or not ours to remove
}

FILE* createNewFile(const char* name)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

bool renameOver(const char* from, const char* to) { return rename(from, to) == 0; }

bool sameFile(const char* a, const char* b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

#endif
