// Runs in one folder take turns with the temporary files there: a run holds
// this lock from before it writes its first channel file until it has
// deleted both, and the compressor it starts holds it with it, so a tool
// that is ended from outside cannot hand the names to the next run while
// its compressor still writes.
#pragma once

#include "system/InterruptCleanup.h"

// The lock file in the current directory, present while a run holds it.
extern const char* const LOCK_FILE_NAME;

class TemporaryFilesLock {
public:
    TemporaryFilesLock() = default;
    ~TemporaryFilesLock() { release(); }
    TemporaryFilesLock(const TemporaryFilesLock&) = delete;
    TemporaryFilesLock& operator=(const TemporaryFilesLock&) = delete;

    // Waits for the lock as long as another run holds it. False when the
    // lock file cannot be made or locked (for example in a read-only folder).
    // An interruption removes the lock file while it is held.
    bool acquire();
    // Removes the lock file and lets the next run go.
    void release();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    RemoveOnInterrupt removeOnInterrupt_;
};
