/*
 * Puts the null device behind standard streams that are closed, with one version for Windows and
 * one for POSIX; both go through 0, 1 and 2 in order and leave usable streams alone.
 */
#include "system/ProcessStart.h"

#include <cstdio>

#ifdef _WIN32

#include <io.h>
#include <windows.h>

void prepareProcess()
{
    const struct {
        FILE* stream;
        int descriptor;
        DWORD handle;
        const char* mode;
    } standard[] = {
        {stdin, 0, STD_INPUT_HANDLE, "r"},
        {stdout, 1, STD_OUTPUT_HANDLE, "w"},
        {stderr, 2, STD_ERROR_HANDLE, "w"},
    };
    for (const auto& s : standard) {
        const HANDLE handle = GetStdHandle(s.handle);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(s.stream) >= 0) continue;
        if (!std::freopen("NUL", s.mode, s.stream)) continue;
        // freopen may land on another descriptor, so that one is copied to the expected number
        // before the system handle is taken from it.
        if (_fileno(s.stream) != s.descriptor) _dup2(_fileno(s.stream), s.descriptor);
        SetStdHandle(s.handle, reinterpret_cast<HANDLE>(_get_osfhandle(s.descriptor)));
    }
}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void prepareProcess()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // EBADF means the number is closed; one that is open, or fails for another reason, is left
        // as it is.
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so this takes the closed number.
        int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        // Without a null device, a folder holds the number: a write to it fails.
        if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif
