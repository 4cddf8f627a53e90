// A private folder for one conversion's temporary files: made new in the
// system's folder for temporary files, open to this user only, so runs side
// by side never see each other's files and no other user can plant a name
// in it. The run holds a lock inside it for as long as it lives, so what a
// run that was killed outright (SIGKILL, the OOM killer) left is told from
// a live run's folder and removed by a later run.
#pragma once

#include <string>
#include <vector>

#include "system/InterruptCleanup.h"
#include "system/Status.h"

// What every private folder's name begins with, and the lock file in it.
extern const char* const WORK_FOLDER_PREFIX;
extern const char* const WORK_FOLDER_LOCK;

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder() { remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the folder and takes its lock, or says why it cannot (with the
    // system's reason).
    // `fileNames` are the names the run makes in it: the first folder made
    // in a process first removes the folders of killed runs that hold
    // nothing else. An interruption removes the lock and the folder once
    // empty.
    Status create(const std::vector<std::string>& fileNames);
    // Removes the lock and the folder, which must hold nothing else by then.
    void remove();

    const std::string& path() const { return path_; }
    std::string file(const char* name) const;

private:
    std::string path_;
#ifdef _WIN32
    void* lock_ = nullptr;
#else
    int lock_ = -1;
#endif
    RemoveOnInterrupt lockOnInterrupt_, folderOnInterrupt_;
};

// The system's folder for temporary files: TMPDIR (TEMP/TMP on Windows) when set.
std::string temporaryFilesFolder();
